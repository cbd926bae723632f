// A server installation's data as a whole: its backup is the file
// installation's encrypted backup (and restores into either), a restore
// replaces the server's rows in one transaction or leaves them as they were,
// and compaction does its work on the server.
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/clock.h"
#include "common/config.h"
#include "common/inifile.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/serverdata.h"
#include "db/tablecopy.h"
#include "services/backup.h"
#include "services/head.h"
#include "services/session.h"
#include "support/kindergarten.h"
#include "support/pgtest.h"
#include "support/scriptedmessenger.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

// A program folder of the back end asked for, whatever the run's own is.
std::unique_ptr<test::TempProgram> programOn(bool server) {
    const QByteArray was = qgetenv("XM_TEST_BACKEND");
    if (server)
        qputenv("XM_TEST_BACKEND", "postgresql");
    else
        qunsetenv("XM_TEST_BACKEND");
    auto p = std::make_unique<test::TempProgram>();
    if (was.isEmpty())
        qunsetenv("XM_TEST_BACKEND");
    else
        qputenv("XM_TEST_BACKEND", was);
    return p;
}

#define REQUIRE_CLUSTER() \
    if (!test::testServer()) GTEST_SKIP() << test::noServerMessage().toStdString()

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// Every copied table of a and b holds the same rows.
void expectSameRows(Database& a, Database& b) {
    const QStringList tables = copiedTables(a, b);
    EXPECT_TRUE(tables.contains(QStringLiteral("yeda")) && tables.contains(QStringLiteral("jfjl")));
    for (const QString& t : tables) EXPECT_EQ(test::rowsOf(a, t), test::rowsOf(b, t)) << t.toStdString();
    EXPECT_EQ(test::moneySums(a), test::moneySums(b));
}

}  // namespace

TEST(ServerData, ABackupIsTheFileInstallationsBackupAndRestoresIntoEither) {
    REQUIRE_CLUSTER();
    auto server = programOn(true);
    ASSERT_TRUE(server->db().isServer());
    test::fillKindergarten(server->db(), 60);
    ScriptedMessenger msg{server->session()};
    server->session().clock.fix(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    QString why;
    const QString bak = Fileback(server->session(), &why);
    ASSERT_EQ(bak, server->file(QStringLiteral("bakpath/202534050607.bak"))) << why.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("数据库备份成功")));
    EXPECT_TRUE(server->db().isOpen());  // the seat's connection stayed
    QString problem;
    EXPECT_TRUE(isDatabaseOfOurs(bak, QStringLiteral("wqte"), &problem)) << problem.toStdString();
    {
        Database file;
        file.openReadOnly(bak, QStringLiteral("wqte"));
        expectSameRows(server->db(), file);
    }
    // The command line writes the same.
    QTemporaryDir dir;
    const QString cliBak = dir.filePath(QStringLiteral("nightly.bak"));
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), server->path(), QStringLiteral("backup"), cliBak}, nullptr, &err), 0)
        << err.toStdString();
    {
        Database file;
        file.openReadOnly(cliBak, QStringLiteral("wqte"));
        expectSameRows(server->db(), file);
    }
    // Restored into a file installation: the same rows there.
    auto onFile = programOn(false);
    ASSERT_FALSE(onFile->db().isServer());
    onFile->close();
    ASSERT_TRUE(filehy(onFile->session(), bak, &why)) << why.toStdString();
    onFile->open();
    expectSameRows(server->db(), onFile->db());
}

TEST(ServerData, ARestoreReplacesTheServersRowsOrLeavesThemAsTheyWere) {
    REQUIRE_CLUSTER();
    auto server = programOn(true);
    Database& db = server->db();
    test::fillKindergarten(db, 30);
    const QStringList original = test::rowsOf(db, QStringLiteral("yeda"));
    QTemporaryDir dir;
    const QString bak = dir.filePath(QStringLiteral("good.bak"));
    writeServerBackup(db, QStringLiteral("wqte"), bak, false);
    db.exec(QStringLiteral("delete from yeda where xh<='20240005'"));
    db.exec(QStringLiteral("insert into yeda(xh,xm) values('20259001','后来的')"));
    const QStringList before = test::rowsOf(db, QStringLiteral("yeda"));
    const QStringList paymentsBefore = test::rowsOf(db, QStringLiteral("jfjl"));
    ASSERT_NE(before, original);
    const QString kept = server->file(QStringLiteral("bakpath"));

    // Files that are no backup of ours, and a backup the server refuses half
    // way (an empty text in a number column, which the file took): nothing
    // changes on the server.
    QFile text(dir.filePath(QStringLiteral("notes.bak")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'n'));
    text.close();
    QString refused;
    {
        auto onFile = programOn(false);
        test::fillKindergarten(onFile->db(), 12);
        onFile->db().exec(QStringLiteral("update yeda set a2='' where xh='20240012'"));
        onFile->close();
        refused = dir.filePath(QStringLiteral("refused.bak"));
        copyDatabaseFile(onFile->file(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), refused, false);
    }
    for (const QString& bad : {text.fileName(), dir.filePath(QStringLiteral("missing.bak")), refused}) {
        SCOPED_TRACE(bad.toStdString());
        QString why;
        EXPECT_FALSE(filehy(server->session(), bad, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(test::rowsOf(db, QStringLiteral("yeda")), before);
        EXPECT_EQ(test::rowsOf(db, QStringLiteral("jfjl")), paymentsBefore);
        QString err;
        EXPECT_EQ(test::runCli({QStringLiteral("--home"), server->path(), QStringLiteral("restore"), bad}, nullptr, &err), 1);
        EXPECT_TRUE(err.startsWith(QStringLiteral("数据恢复失败！"))) << err.toStdString();
        EXPECT_EQ(test::rowsOf(db, QStringLiteral("yeda")), before);
    }
    // Only the refused backup got as far as keeping the server's data (twice
    // in one second: the second copy is numbered).
    static const QRegularExpression keptName(QStringLiteral("-还原前(-\\d+)?\\.bak$"));
    for (const QString& f : filesIn(kept)) EXPECT_TRUE(keptName.match(f).hasMatch()) << f.toStdString();

    server->session().clock.fix(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    QString why, keptCopy;
    ASSERT_TRUE(filehy(server->session(), bak, &why, &keptCopy)) << why.toStdString();
    EXPECT_TRUE(keptCopy.startsWith(server->file(QStringLiteral("bakpath/202534050607-还原前")))) << keptCopy.toStdString();
    {
        Database file;
        file.openReadOnly(keptCopy, QStringLiteral("wqte"));
        EXPECT_EQ(test::rowsOf(file, QStringLiteral("yeda")), before);
    }
    EXPECT_EQ(test::rowsOf(db, QStringLiteral("yeda")), original);
    // New rows are numbered after the restored ones.
    const int64_t highest = db.scalar(QStringLiteral("select max(id) from nj")).toLongLong();
    db.exec(QStringLiteral("insert into nj(njmc) values('托班')"));
    EXPECT_GT(db.scalar(QStringLiteral("select id from nj where njmc='托班'")).toLongLong(), highest);

    // The command line does the same, with the seat's program closed.
    server->close();
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), server->path(), QStringLiteral("restore"), bak}, nullptr, &err), 0)
        << err.toStdString();
    server->open();
    EXPECT_EQ(test::rowsOf(server->db(), QStringLiteral("yeda")), original);
}

TEST(ServerData, CompactionWorksOnTheServer) {
    REQUIRE_CLUSTER();
    auto server = programOn(true);
    Database& db = server->db();
    test::fillKindergarten(db, 40);
    db.exec(QStringLiteral("delete from yeda where xh>'20240020'"));
    // VACUUM (ANALYZE) counts the table's rows for the planner.
    EXPECT_TRUE(CompactDatabase(server->session(), QString(), QString()));
    EXPECT_EQ(db.scalar(QStringLiteral("select reltuples::bigint from pg_class where relname='yeda' and relkind='r'")).toLongLong(), 20);
    // With the seat's connection closed, as when the program ends.
    server->db().close();
    EXPECT_TRUE(CompactDatabase(server->session(), server->file(QStringLiteral("data/yey.db")), QStringLiteral("wqte")));
    EXPECT_FALSE(QFileInfo::exists(server->file(QStringLiteral("data/yey.db"))));
}

// The backup of a seat whose settings copy still holds what belongs to that
// PC (as a server seat wrote it before the copy kept only the kindergarten's
// settings): [server] and a database key. Restored into a file installation,
// in the program and by the command line, it fills the file with its data;
// the installation stays on its file, with its key and its own settings.
TEST(ServerData, ARestoreIntoAFileInstallationKeepsItsBackEndItsKeyAndItsOwnSettings) {
    test::TempProgram source;  // the run's own back end: the server on a server run
    test::fillKindergarten(source.db(), 20);
    QByteArray oldCopy = test::readAll(source.file(QStringLiteral("config/Config.ini")));
    if (!oldCopy.contains("[server]"))
        oldCopy += "[server]\r\nbackend=postgresql\r\nhost=/run/xinmiao-elsewhere\r\ndbname=kindergarten\r\nuser=seat1\r\n";
    oldCopy += "[db]\r\npassword=ANOTHERKEY\r\nscrambled=0\r\n[print]\r\nprint_xp=座位的小票机\r\nprint_zs=2\r\n"
               "[Registration]\r\nBindDomain=备份里的幼儿园\r\n";
    source.db().exec(QStringLiteral("delete from backconfig"));
    source.db().exec(QStringLiteral("insert into backconfig(fini) values(?)"), {oldCopy});
    QString why;
    QString bak;
    {
        ScriptedMessenger quiet{source.session()};
        bak = Fileback(source.session(), &why);
    }
    ASSERT_FALSE(bak.isEmpty()) << why.toStdString();

    for (const bool byCommandLine : {false, true}) {
        SCOPED_TRACE(byCommandLine ? "xinmiao-cli restore" : "filehy");
        auto target = programOn(false);
        ASSERT_FALSE(target->db().isServer());
        const QString iniFile = target->file(QStringLiteral("config/Config.ini"));
        {
            IniFile own(iniFile);
            IniFile::Batch batch(own);
            cfg::setPrintXp(own, QStringLiteral("本机小票机"));
            cfg::setBakpath(own, target->file(QStringLiteral("own-backups")));
            cfg::setDwmc(own, QStringLiteral("本机的名字"));
            batch.commit();
        }
        const IniFile before(iniFile);
        target->close();
        if (byCommandLine) {
            QString err;
            ASSERT_EQ(test::runCli({QStringLiteral("--home"), target->path(), QStringLiteral("restore"), bak}, nullptr, &err), 0)
                << err.toStdString();
        } else {
            ASSERT_TRUE(filehy(target->session(), bak, &why)) << why.toStdString();
        }
        for (int start = 0; start < 2; ++start) {  // as restored, then at the start after it
            SCOPED_TRACE(start);
            if (start == 1) target->open();
            const IniFile now(iniFile);
            EXPECT_FALSE(now.sectionExists(QStringLiteral("server")));
            EXPECT_EQ(now.readString(QStringLiteral("db"), QStringLiteral("password")),
                      before.readString(QStringLiteral("db"), QStringLiteral("password")));
            EXPECT_EQ(storedDatabaseKey(now), QStringLiteral("wqte"));
            EXPECT_EQ(cfg::printXp(now), QStringLiteral("本机小票机"));
            EXPECT_EQ(cfg::bakpathStored(now), cfg::bakpathStored(before));
        }
        EXPECT_FALSE(target->db().isServer());
        EXPECT_EQ(cfg::printZs(target->session().settings()), 2);  // the kindergarten's settings come with the backup
        EXPECT_EQ(cfg::dwmc(target->session().settings()), QStringLiteral("备份里的幼儿园"));
        // The file holds the backup's data; its copy of the settings no longer
        // holds the other PC's.
        for (const QString& t : copiedTables(source.db(), target->db()))
            if (t != QLatin1String("backconfig"))
                EXPECT_EQ(test::rowsOf(source.db(), t), test::rowsOf(target->db(), t)) << t.toStdString();
        EXPECT_EQ(test::moneySums(source.db()), test::moneySums(target->db()));
        const QByteArray copy = target->db().queryOne(QStringLiteral("select fini from backconfig"))->blob(QStringLiteral("fini"));
        EXPECT_FALSE(copy.contains("[server]") || copy.contains("ANOTHERKEY") || copy.contains("座位的小票机")) << copy.toStdString();
        EXPECT_TRUE(copy.contains("备份里的幼儿园")) << copy.toStdString();
    }
}
