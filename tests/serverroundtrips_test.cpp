// Round trips to the server: a cache checked against the content stamp reads
// nothing again while nobody changed anything, and reads again after a commit
// of another seat or of this one.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/inifile.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/tablecopy.h"
#include "fees/feeengine.h"
#include "reports/overview.h"
#include "support/kindergarten.h"
#include "support/pgtest.h"

using namespace xm;

namespace {

class ServerTrips : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = test::createTestDatabase();
        if (!server_) GTEST_SKIP() << qPrintable(test::noServerMessage());
    }
    void TearDown() override {
        if (server_) test::dropTestDatabase(*server_);
    }
    ServerSettings server() const { return *server_; }
    std::optional<ServerSettings> server_;
};

// The statements one call of f sends over db's connection.
template <typename F>
int64_t statementsOf(Database& db, F&& f) {
    const int64_t before = db.statementsSent();
    f();
    return db.statementsSent() - before;
}

Database::ContentStamp stampOf(Database& db) {
    ReadTransaction read(db);
    db.scalar(QStringLiteral("select 1"));
    return db.contentStamp();
}

TEST_F(ServerTrips, TheContentStampMovesOnlyWithCommits) {
    Database a, b;
    openServerDatabase(a, server());
    openServerDatabase(b, server());
    const auto first = stampOf(a);
    EXPECT_EQ(stampOf(a), first) << "nothing changed";
    // Another seat reading, or writing and rolling back, changes nothing.
    b.scalar(QStringLiteral("select count(*) from yeda"));
    {
        Transaction tx(b);
        b.exec(QStringLiteral("insert into nj(njmc) values(?)"), {QStringLiteral("托班")});
    }
    EXPECT_EQ(stampOf(a), first);
    // Its commit does, in a transaction or on its own.
    {
        Transaction tx(b);
        b.exec(QStringLiteral("insert into nj(njmc) values(?)"), {QStringLiteral("小班")});
        tx.commit();
    }
    const auto second = stampOf(a);
    EXPECT_NE(second, first);
    EXPECT_EQ(stampOf(a), second);
    b.exec(QStringLiteral("delete from nj where njmc=?"), {QStringLiteral("小班")});
    const auto third = stampOf(a);
    EXPECT_NE(third, second);
    // And so does this seat's own change.
    a.exec(QStringLiteral("insert into nj(njmc) values(?)"), {QStringLiteral("中班")});
    EXPECT_NE(stampOf(a), third);
    // The writing seat's own stamp does not move with its own announcements.
    const auto own = stampOf(b);
    EXPECT_EQ(stampOf(b), own);
}

TEST_F(ServerTrips, TheFeeItemsAreReadAgainOnlyAfterACommit) {
    Database a, b;
    openServerDatabase(a, server());
    openServerDatabase(b, server());
    test::fillKindergarten(a, 3);
    const fees::FeeSettings settings;
    const QString xh = QStringLiteral("20240001");
    const QDate date(2025, 3, 15);
    auto compute = [&] { fees::compute_month_fees(a, settings, xh, date); };
    compute();
    const int64_t again = statementsOf(a, compute);
    EXPECT_EQ(statementsOf(a, compute), again) << "the cache holds";
    b.exec(QStringLiteral("update sfxm set bz=? where sfbm=?"), {QStringLiteral("改"), QStringLiteral("01")});
    EXPECT_GT(statementsOf(a, compute), again) << "another seat's commit is read";
    EXPECT_EQ(statementsOf(a, compute), again);
}

// A start on a database brought up to date before reads one row of it (its
// statement prepared, then run) after setting the connection up in one
// statement, whatever the number of tables; a mark left by a program with other steps has the schema checked
// again, and marked anew.
TEST_F(ServerTrips, AStartReadsOneRowOfTheSchema) {
    int64_t first = 0;
    {
        Database db;
        openServerDatabase(db, server());
        first = db.statementsSent();
    }
    {
        Database db;
        openServerDatabase(db, server());
        EXPECT_LE(db.statementsSent(), 3);
        // The scratch tables are there, the connection's own.
        db.exec(QStringLiteral("insert into sftemp(xh,je) values(?,?)"), {QStringLiteral("1"), 5});
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from public.sftemp")).toLongLong(), 0);
        db.exec(QStringLiteral("update xm_schemamark set mark=?"), {QStringLiteral("older")});
    }
    Database db;
    openServerDatabase(db, server());
    EXPECT_GT(db.statementsSent(), 10) << "checked again";
    EXPECT_LT(db.statementsSent(), first);
    EXPECT_NE(db.scalar(QStringLiteral("select mark from xm_schemamark")).toString(), QStringLiteral("older"));
    Database again;
    openServerDatabase(again, server());
    EXPECT_LE(again.statementsSent(), 3);
}

// The overview's scratch rows, one per enrolled child, go in one statement:
// filling them costs the same few statements as the report without them.
TEST_F(ServerTrips, TheOverviewFillsItsScratchRowsInOneStatement) {
    Database db;
    openServerDatabase(db, server());
    test::fillKindergarten(db, 30);
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    reports::Overview o;
    const int64_t without = statementsOf(db, [&] { o = reports::computeOverview(db, ini, 2025, 3, {}, reports::Scratch::None); });
    reports::Overview filled;
    const int64_t with = statementsOf(db, [&] { filled = reports::computeOverview(db, ini, 2025, 3); });
    EXPECT_EQ(reports::overviewLines(filled), reports::overviewLines(o));
    EXPECT_LE(with - without, 4);  // begin, delete, insert, commit
    const auto sums = db.queryOne(QStringLiteral("select count(*) as n, sum(je) as je from sftemp"));
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->integer(QStringLiteral("n")), db.scalar(QStringLiteral("select count(*) from yeda where isly=0")).toLongLong());
    EXPECT_EQ(sums->money(QStringLiteral("je")), o.total);
}

// Tables go to the server in one stream each: copying a kindergarten of a
// few children and one of many sends the same statements, and the copies
// hold the same rows and money.
TEST_F(ServerTrips, TablesGoToTheServerInOneStreamEach) {
    QVector<int64_t> sent;
    for (const int children : {4, 90}) {
        QTemporaryDir dir;
        Database file;
        openProgramDatabase(file, dir.path(), QStringLiteral("wqte"));
        test::fillKindergarten(file, children);
        std::optional<ServerSettings> target = children == 4 ? server_ : test::createTestDatabase();
        ASSERT_TRUE(target);
        {
            Database db;
            openServerDatabase(db, *target);
            sent << statementsOf(db, [&] { replaceAllTables(file, db, 25); });
            EXPECT_EQ(test::moneySums(db), test::moneySums(file));
            for (const QString& table : {QStringLiteral("yeda"), QStringLiteral("jfjl"), QStringLiteral("jflsb")})
                EXPECT_EQ(test::rowsOf(db, table), test::rowsOf(file, table)) << table.toStdString();
            // Rows stored later are numbered after the copied ones.
            db.exec(QStringLiteral("insert into nj(njmc) values(?)"), {QStringLiteral("托班")});
            EXPECT_EQ(db.lastInsertId(), db.scalar(QStringLiteral("select max(id) from nj")).toLongLong());
        }
        if (children != 4) test::dropTestDatabase(*target);
    }
    EXPECT_EQ(sent[0], sent[1]);
}

}  // namespace
