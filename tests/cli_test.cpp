#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "common/scramble.h"
#include "db/database.h"
#include "db/serversettings.h"
#include "support/pgtest.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

struct CliRun {
    int code;
    QString out, err;
};

CliRun cli(const QStringList& args) {
    CliRun r;
    r.code = test::runCli(args, &r.out, &r.err);
    return r;
}

}  // namespace

TEST(Cli, Rmb) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "整"}, {"1200.05", "壹仟贰佰元零伍分"}, {"-20", "负贰拾元整"}, {"1234567.89", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"}};
    for (const auto& [amount, text] : cases) {
        const CliRun r = cli({"rmb", amount});
        EXPECT_EQ(r.code, 0) << amount;
        EXPECT_EQ(r.out, QString::fromUtf8(text) + "\n") << amount;
    }
    for (const char* bad : {"abc", "1.2.3", "", "10000000000000"}) {
        const CliRun r = cli({"rmb", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(bad))) << qPrintable(r.err);
    }
    EXPECT_EQ(cli({"rmb"}).code, 2);
    EXPECT_EQ(cli({"rmb", "1", "2"}).code, 2);
}

TEST(Cli, ScrambleAndUnscramble) {
    CliRun r = cli({"scramble", "abc"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("57416A364D79646C744373424B734D7A4E68765363513D3D\n"));
    r = cli({"unscramble", "57416A364D79646C744373424B734D7A4E68765363513D3D"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("abc\n"));

    r = cli({"scramble", "张三@163.com"});
    EXPECT_EQ(r.out, QStringLiteral("3367464F35494C5969486234763637543633734961413D3D\n"));
    r = cli({"unscramble", r.out.trimmed()});
    EXPECT_EQ(r.out, QStringLiteral("张三@163.com\n"));

    r = cli({"unscramble", StrToHex(QStringLiteral("QUJD"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("密文流与加密时的流,大小不对")));
    EXPECT_EQ(cli({"unscramble", "XYZ1"}).code, 1);
    EXPECT_EQ(cli({"scramble"}).code, 2);
    EXPECT_EQ(cli({"unscramble"}).code, 2);

    // The passphrase of the program folder's settings.
    QTemporaryDir home;
    QDir(home.path()).mkpath("config");
    QFile f(home.filePath("config/Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[crypt]\r\npassphrase=other\r\n");
    f.close();
    r = cli({"--home", home.path(), "scramble", "abc"});
    EXPECT_EQ(r.out.trimmed(), Elah("abc", "other"));
}

TEST(Cli, Pinyin) {
    CliRun r = cli({"pinyin", "张三丰"});  // the build's program folder
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("zsf\n"));
    r = cli({"pinyin", "王A小明"});
    EXPECT_EQ(r.out, QStringLiteral("wxm\n"));
    QTemporaryDir empty;
    r = cli({"--home", empty.path(), "pinyin", "张三"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("hzpy.ini"));
    EXPECT_EQ(cli({"pinyin"}).code, 2);
}

TEST(Cli, NextNumbers) {
    test::TempProgram prog;
    const QString home = prog.path();
    prog.db().exec("insert into kcb(hwbm) values('00010009')");
    prog.db().exec("insert into yeda(xh,xm) values(?,'a')", {QDate::currentDate().toString("yyyy") + "0041"});
    prog.close();

    const QString month = QDate::currentDate().toString("yyyyMM");
    CliRun r = cli({"--home", home, "next", "lsh"});
    EXPECT_EQ(r.code, 0);
    const QString monthAfter = QDate::currentDate().toString("yyyyMM");
    EXPECT_TRUE(r.out == month + "00001\n" || r.out == monthAfter + "00001\n") << qPrintable(r.out);
    r = cli({"--home", home, "next", "yjlsh"});
    EXPECT_EQ(r.out, QDate::currentDate().toString("yyyy") + "0001\n");
    r = cli({"--home", home, "next", "xh"});
    EXPECT_EQ(r.out, QDate::currentDate().toString("yyyy") + "0042\n");
    r = cli({"--home", home, "next", "spid", "0001"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("00010010\n"));
    r = cli({"--home", home, "next", "spid", "0007"});
    EXPECT_EQ(r.out, QStringLiteral("00070001\n"));

    EXPECT_EQ(cli({"--home", home, "next"}).code, 2);
    EXPECT_EQ(cli({"--home", home, "next", "foo"}).code, 2);
    EXPECT_EQ(cli({"--home", home, "next", "spid"}).code, 2);
    EXPECT_EQ(cli({"--home", home, "next", "lsh", "x"}).code, 2);

    // A database with another key cannot be opened; on a server, a database
    // the settings name that is not there.
    QFile::rename(home + "config/Config.ini", home + "config/old.ini");
    if (test::serverBackendChosen()) {
        IniFile old(home + "config/old.ini");
        ServerSettings s = readServerSettings(old);
        s.dbname += QStringLiteral("_missing");
        IniFile ini(home + "config/Config.ini");
        writeServerSettings(ini, s);
        ini.save();
    } else {
        QFile f(home + "config/Config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[db]\r\npassword=wrong\r\n");
        f.close();
    }
    r = cli({"--home", home, "next", "lsh"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("打开文件失败！")));
}

// The commands that need only the database start without the drawing, sound
// and spreadsheet libraries; receipts and imports are handed to
// xinmiao-cli-full with the command line unchanged, and a missing
// xinmiao-cli-full is said plainly.
TEST(Cli, LightProgramHandsDrawingAndSpreadsheetsOver) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QDir(test::binDir()).filePath(QStringLiteral("xinmiao-cli"))});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libs = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(libs.contains(QStringLiteral("libsqlcipher"))) << qPrintable(libs);
    for (const char* heavy : {"libQt6Gui", "libQt6Multimedia", "libQt6Network", "libfreexl", "libquazip"})
        EXPECT_FALSE(libs.contains(QLatin1String(heavy))) << heavy;

    // A usage error of a handed-over command comes from xinmiao-cli-full.
    CliRun r = cli({"receipt", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("usage: xinmiao-cli receipt LSH"))) << qPrintable(r.err);

    // A program folder holding xinmiao-cli alone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString alone = dir.filePath(QStringLiteral("xinmiao-cli"));
    ASSERT_TRUE(QFile::copy(QDir(test::binDir()).filePath(QStringLiteral("xinmiao-cli")), alone));
    QProcess p;
    p.start(alone, {QStringLiteral("import-children"), QStringLiteral("x.xls")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("无法启动")));
}

// An empty database password in the settings is named as such, not as a
// file that cannot be opened with the engine's "not an error".
TEST(Cli, AnEmptyDatabasePasswordIsNamed) {
    test::TempProgram prog;
    const QString home = prog.path();
    prog.close();
    QFile f(home + "config/Config.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[db]\r\npassword=\r\n");
    f.close();
    const CliRun r = cli({"--home", home, "next", "lsh"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("数据库密码是空的"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("not an error"))) << r.err.toStdString();
}
