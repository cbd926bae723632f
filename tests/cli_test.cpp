#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "common/scramble.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/serversettings.h"
#include "support/pgtest.h"
#include "support/testsupport.h"
#include "support/printing.h"
#include "services/backup.h"
#include "common/money.h"
#include "upgrade/version.h"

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
    ASSERT_EQ(cli({"--home", home.path(), "init"}).code, 0);
    QDir(home.path()).mkpath("config");
    QFile f(home.filePath("config/Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("\r\n[crypt]\r\npassphrase=other\r\n");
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
    // A folder without a database is refused, as for every command but init.
    r = cli({"--home", empty.path(), "pinyin", "张三"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("没有本软件的数据库")) << r.err.toStdString();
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
    // A server names what is missing there, in one line.
    if (test::serverBackendChosen())
        EXPECT_TRUE(r.err.contains(QStringLiteral("_missing”的数据库。请检查数据库名称"))) << r.err.toStdString();
    else
        EXPECT_TRUE(r.err.contains(QStringLiteral("打开文件失败！")));
}

// --version names the program file's version, the one the version check and
// the installed package go by.
TEST(Cli, VersionIsTheProgramFilesVersion) {
    const CliRun r = cli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("xinmiao-cli %1\n").arg(programVersion()));
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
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
    EXPECT_TRUE(r.err.contains(QStringLiteral("用法：xinmiao-cli receipt LSH"))) << qPrintable(r.err);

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

// ---------------------------------------------------------------- programs beside each other

namespace {

// Kindergarten of `children` children in 大班 with one monthly fee item, each
// with something to pay for 2015-03, for payments from the command line.
void payableChildren(test::TempProgram& prog, int children) {
    Database& db = prog.db();
    for (int i = 1; i <= children; ++i)
        db.exec("insert into yeda(xh,xm,nj,bj,sfgl,zkl,a2) values(?,?,?,?,?,?,?)",
                {QStringLiteral("2015%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("幼儿%1").arg(i), "大班", "大一班", "BY", 8.5, 3});
    IniFile& ini = prog.session().settings();
    ini.writeInteger("byf", "type", 1);
    ini.writeInteger("byf", "values1", 5);
    test::addFeeItem(db, "BY", "保育费", Money::fromYuan(400), "大班");
}

// A shell loop running beside the test until it is told to stop (the file
// `stop` in its folder); what failed goes into `failed`.
class Loop {
public:
    explicit Loop(const QString& script) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("CLI", QDir(test::binDir()).filePath("xinmiao-cli"));
        env_.insert("STOP", dir_.filePath("stop"));
        env_.insert("FAILED", dir_.filePath("failed"));
        p_.setProcessEnvironment(env_);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start("sh", {"-c", script});
        p_.waitForStarted();
    }
    ~Loop() { stop(); }
    void stop() {
        if (p_.state() == QProcess::NotRunning) return;
        test::writeAll(dir_.filePath("stop"), "1");
        if (!p_.waitForFinished(120000)) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    QString failures() const { return QString::fromUtf8(test::readAll(dir_.filePath("failed"))); }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QProcess p_;
};

// Payments whose lines are not all there, or do not add up to the header.
int brokenPayments(Database& db) {
    return db.scalar("select count(*) from jfjl j where djlb='1' and (not exists(select 1 from jflsb l where l.lsh=j.lsh) "
                     "or j.jfje <> (select sum(l.jfje) from jflsb l where l.lsh=j.lsh))").toInt() +
           db.scalar("select count(*) from jflsb l where not exists(select 1 from jfjl j where j.lsh=l.lsh)").toInt();
}

const QString kFolderBusy = QStringLiteral("程序正在使用这份数据");

}  // namespace

// Backups taken while another program pays in a loop all succeed, each holds
// whole payments only (every payment with its lines, the header the sum of
// them) and passes the checks of a backup.
TEST(CliBesideOthers, BackupsWhileAnotherProgramPaysHoldWholePaymentsOnly) {
    test::TempProgram prog;
    payableChildren(prog, 300);
    const QString home = prog.path();
    Loop payer(QStringLiteral("for m in 03; do for i in $(seq -f %04g 1 300); do "
                              "[ -e \"$STOP\" ] && exit 0; "
                              "\"$CLI\" --home '%1' pay 2015$i 2015-$m >/dev/null 2>>\"$FAILED\" || echo \"pay $i $m\" >>\"$FAILED\"; "
                              "done; done").arg(home));
    const auto paid = [&] { return prog.db().scalar("select count(*) from jfjl").toInt(); };
    for (int i = 0; i < 600 && paid() == 0; ++i) QThread::msleep(50);
    ASSERT_GT(paid(), 0) << payer.failures().toStdString();

    QSet<int> seen;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QString why;
        const QString bak = Fileback(prog.session(), &why);
        ASSERT_FALSE(bak.isEmpty()) << why.toStdString();
        Database copy;
        copy.openReadOnly(bak, "wqte");
        EXPECT_EQ(brokenPayments(copy), 0);
        seen.insert(copy.scalar("select count(*) from jfjl").toInt());
    }
    payer.stop();
    EXPECT_TRUE(payer.failures().isEmpty()) << payer.failures().toStdString();
    EXPECT_GT(seen.size(), 1) << "the payments went on during the backups";
    EXPECT_EQ(brokenPayments(prog.db()), 0);
}

// A new key and compaction while other programs start and read in a loop:
// each either works or is refused at once with the folder's message, the
// readers never fail, and the installation opens afterwards with the key of
// its settings.
TEST(CliBesideOthers, RekeyAndCompactionWhileOtherProgramsStartAndRead) {
    if (test::serverBackendChosen()) GTEST_SKIP() << "the file's own key and compaction";
    test::TempProgram prog;
    payableChildren(prog, 5);
    const QString home = prog.path(), file = prog.file("data/yey.db");
    prog.close();
    Loop readers(QStringLiteral("while [ ! -e \"$STOP\" ]; do "
                                "\"$CLI\" --home '%1' fees 20150001 2015-03-01 >/dev/null 2>>\"$FAILED\" || echo read >>\"$FAILED\"; "
                                "sleep 0.02; done").arg(home));
    int rekeyed = 0, compacted = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 0) {
            const CliRun r = cli({"--home", home, "rekey"});
            if (r.code == 0)
                ++rekeyed;
            else
                EXPECT_TRUE(r.code == 1 && r.err.contains(kFolderBusy)) << r.code << qPrintable(r.err);
        } else {
            const QString key = databaseKey(IniFile(home + "config/Config.ini"));
            if (CompactDatabase(prog.session(), file, key)) ++compacted;
        }
    }
    readers.stop();
    EXPECT_TRUE(readers.failures().isEmpty()) << readers.failures().toStdString();
    std::printf("new keys %d of 10, compactions %d of 10\n", rekeyed, compacted);
    EXPECT_GT(rekeyed + compacted, 0);
    ASSERT_NO_THROW(prog.open());
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 5);
    EXPECT_EQ(prog.db().key(), databaseKey(prog.session().settings()));
    for (const QString& f : QDir(home + "data").entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f.contains(".~xm-")) << f.toStdString();
}

// While the window program (here the test's own session) has the folder's
// data open, the command line's restore, new key and move to a server are
// refused, changing nothing; a backup is taken all the same.
TEST(CliBesideOthers, RestoreRekeyAndMoveAreRefusedWhileTheWindowProgramHasTheData) {
    test::TempProgram prog;
    payableChildren(prog, 3);
    const QString home = prog.path();
    const QString bak = QDir(home).filePath("before.bak");
    CliRun r = cli({"--home", home, "backup", bak});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    prog.db().exec("delete from yeda where xh='20150003'");

    QList<QStringList> refused = {{"restore", bak}, {"rekey"}};
    if (!test::serverBackendChosen()) refused << QStringList{"move-to-server"};
    if (!test::serverBackendChosen()) {
        // A server named but not switched to: the move would start.
        IniFile& ini = prog.session().settings();
        ini.writeString("server", "host", "/nonexistent");
        ini.writeString("server", "dbname", "xm");
        ini.writeString("server", "user", "xm");
        ini.save();
    }
    for (const QStringList& command : refused) {
        SCOPED_TRACE(command.join(' ').toStdString());
        QStringList args{"--home", home};
        args << command;
        r = cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(kFolderBusy)) << qPrintable(r.err);
        EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 2);
    }
    if (!test::serverBackendChosen()) EXPECT_EQ(prog.db().key(), databaseKey(IniFile(home + "config/Config.ini")));
    // The window program goes on saving.
    EXPECT_NO_THROW(prog.db().exec("update yeda set xm='王小明' where xh='20150001'"));

    prog.close();
    r = cli({"--home", home, "restore", bak});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    prog.open();
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 3);
}
