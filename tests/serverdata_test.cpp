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
#include "db/serverdata.h"
#include "db/tablecopy.h"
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
