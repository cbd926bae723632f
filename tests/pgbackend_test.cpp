// The server back end on a real PostgreSQL cluster (scripts/pgcluster.sh):
// values keep their types, transactions nest, the migration runs once under
// its lock, and a schema newer than the program is refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "common/inifile.h"
#include "common/money.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/serversettings.h"
#include "support/pgtest.h"

using namespace xm;

namespace {

// A fresh database on the cluster, dropped afterwards.
class ServerDb : public ::testing::Test {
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

TEST_F(ServerDb, ValuesComeBackWithTheFileEnginesTypes) {
    Database db;
    db.openServer(server());
    db.exec(QStringLiteral("create table t (id INTEGER primary key,n INTEGER,s TEXT,m INTEGER,b BLOB,r REAL,d TEXT)"));
    const QByteArray photo("\x00\x01\xff\x00zp\\x", 8);
    db.exec(QStringLiteral("insert into t(n,s,m,b,r,d) values(?,?,?,?,?,?)"),
            {qlonglong(1) << 40, QStringLiteral("张三's \"name\""), QVariant::fromValue(Money::fromRaw(1250000)), photo, 2.5,
             QDate(2015, 3, 7)});
    EXPECT_EQ(db.lastInsertId(), 1);
    db.exec(QStringLiteral("insert into t(n,s) values(?,?)"), {QVariant(), QString()});
    EXPECT_EQ(db.lastInsertId(), 2);

    const auto r = db.queryOne(QStringLiteral("select * from t where id=?"), {1});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("n").typeId(), QMetaType::LongLong);
    EXPECT_EQ(r->integer("n"), qlonglong(1) << 40);
    EXPECT_EQ(r->value("s").typeId(), QMetaType::QString);
    EXPECT_EQ(r->text("s"), QStringLiteral("张三's \"name\""));
    EXPECT_EQ(r->money("m"), Money::fromRaw(1250000));
    EXPECT_EQ(r->value("b").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(r->blob("b"), photo);
    EXPECT_DOUBLE_EQ(r->real("r"), 2.5);
    EXPECT_EQ(r->text("d"), QStringLiteral("2015-03-07"));
    const auto empty = db.queryOne(QStringLiteral("select n,s from t where id=?"), {2});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull("n"));
    EXPECT_EQ(empty->text("s"), QString());
    EXPECT_FALSE(empty->isNull("s"));

    // Sums and counts are whole numbers, as on the file.
    EXPECT_EQ(db.scalar(QStringLiteral("select sum(m) from t")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t")).toLongLong(), 2);
}

TEST_F(ServerDb, NamedParametersAndQuotedTextsAreKeptApart) {
    Database db;
    db.openServer(server());
    db.exec(QStringLiteral("create table t (id INTEGER primary key,a TEXT,b TEXT)"));
    Statement st = db.prepare(QStringLiteral("insert into t(a,b) values(:a, ':a?' || :a)"));
    st.bind(QStringLiteral(":a"), QStringLiteral("x"));
    EXPECT_EQ(st.run(), 1);
    const auto r = db.queryOne(QStringLiteral("select a,b,'?' as q from t where a=? and id::text<>':no'"), {QStringLiteral("x")});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text("b"), QStringLiteral(":a?x"));
    EXPECT_EQ(r->text("q"), QStringLiteral("?"));
}

TEST_F(ServerDb, NestedTransactionsBecomeSavepoints) {
    Database db;
    db.openServer(server());
    db.exec(QStringLiteral("create table t (id INTEGER primary key,a TEXT)"));
    {
        Transaction outer(db);
        db.exec(QStringLiteral("insert into t(a) values('outer')"));
        {
            Transaction inner(db);
            db.exec(QStringLiteral("insert into t(a) values('inner, undone')"));
        }  // rolled back
        {
            Transaction inner(db);
            db.exec(QStringLiteral("insert into t(a) values('inner, kept')"));
            inner.commit();
        }
        outer.commit();
    }
    {
        Transaction dropped(db);
        db.exec(QStringLiteral("insert into t(a) values('never')"));
    }
    QStringList got;
    for (const Row& r : db.query(QStringLiteral("select a from t order by id"))) got << r.text("a");
    EXPECT_EQ(got, QStringList({"outer", "inner, kept"}));
    EXPECT_EQ(db.transactionDepth(), 0);
}

TEST_F(ServerDb, AFailedStatementIsReportedInChinese) {
    Database db;
    db.openServer(server());
    db.exec(QStringLiteral("create table t (id INTEGER primary key,a TEXT unique)"));
    db.exec(QStringLiteral("insert into t(a) values('x')"));
    try {
        db.exec(QStringLiteral("insert into t(a) values('x')"));
        FAIL() << "a duplicate was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), dbcode::Constraint);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据不符合数据库的要求"))) << qPrintable(e.message());
    }
}

TEST_F(ServerDb, TwoSeatsStartingTogetherMigrateOnce) {
    std::vector<std::thread> seats;
    std::vector<QString> errors(2);
    for (int i = 0; i < 2; ++i)
        seats.emplace_back([&, i] {
            try {
                Database db;
                openServerDatabase(db, server());
            } catch (const DbError& e) {
                errors[i] = e.message();
            }
        });
    for (auto& t : seats) t.join();
    EXPECT_TRUE(errors[0].isEmpty()) << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].isEmpty()) << qPrintable(errors[1]);

    Database db;
    openServerDatabase(db, server());  // a third start finds nothing to do
    EXPECT_EQ(migrate(db), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from yfb where yfm='admin'")).toLongLong(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from mzb")).toLongLong(), 56);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from nj where njmc=?"), {QStringLiteral("新生年级")}).toLongLong(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from xm_schema")).toLongLong(), 1);
    for (const MigrationStep& s : migrationSteps()) {
        if (s.column.isEmpty()) EXPECT_TRUE(db.hasTable(s.table)) << qPrintable(s.table);
        else EXPECT_TRUE(db.hasColumn(s.table, s.column)) << qPrintable(s.table + "." + s.column);
    }
    EXPECT_TRUE(db.dialect().indexExists(QStringLiteral("ux_jfjl_lsh")));
    // The date functions the statements use.
    EXPECT_EQ(db.scalar(QStringLiteral("select month(?)"), {QStringLiteral("2015-03-07 09:05:02")}).toLongLong(), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("select year(?)"), {QStringLiteral("2015-3-7")}).toLongLong(), 2015);
    EXPECT_EQ(db.scalar(QStringLiteral("select day(?)"), {QStringLiteral("2015-03-07")}).toLongLong(), 7);
    EXPECT_TRUE(db.scalar(QStringLiteral("select day(?)"), {QStringLiteral("soon")}).isNull());
}

TEST_F(ServerDb, AnOlderProgramRefusesANewerSchema) {
    {
        Database db;
        openServerDatabase(db, server());
        db.exec(QStringLiteral("update xm_schema set version=version+1"));
    }
    Database db;
    try {
        openServerDatabase(db, server());
        FAIL() << "a newer schema was used";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("更新版本的软件"))) << qPrintable(e.message());
    }
}

TEST(ServerSettingsFile, ThePasswordIsStoredScrambledAndTheSslModeFollowsTheHost) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    ServerSettings s;
    s.enabled = true;
    s.host = QStringLiteral("db.example.org");
    s.dbname = QStringLiteral("kg");
    s.user = QStringLiteral("office");
    s.password = QStringLiteral("s3cret-密码");
    writeServerSettings(ini, s);
    ini.save();
    QFile f(ini.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains("backend=postgresql"));

    const ServerSettings back = readServerSettings(IniFile(ini.fileName()));
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.password, s.password);
    EXPECT_EQ(back.port, 5432);
    EXPECT_EQ(back.effectiveSslmode(), QStringLiteral("verify-full"));
    back.describe().contains(QStringLiteral("s3cret")) ? ADD_FAILURE() : void();

    ServerSettings local = back;
    for (const char* h : {"127.0.0.1", "/var/run/postgresql"}) {
        local.host = QString::fromLatin1(h);
        EXPECT_EQ(local.effectiveSslmode(), QStringLiteral("disable")) << h;
    }
    // No section: the file.
    EXPECT_FALSE(readServerSettings(IniFile(dir.filePath(QStringLiteral("none.ini")))).enabled);
}

}  // namespace

namespace {

TEST_F(ServerDb, ScratchTablesArePrivateToEachSeat) {
    Database a, b;
    openServerDatabase(a, server());
    openServerDatabase(b, server());
    a.exec(QStringLiteral("insert into printxp(jfxm,sfje,wz) values(?,?,?)"), {QStringLiteral("保育费"), 1, QStringLiteral("1")});
    b.exec(QStringLiteral("delete from printxp"));
    EXPECT_EQ(a.scalar(QStringLiteral("select count(*) from printxp")).toLongLong(), 1);
    EXPECT_EQ(b.scalar(QStringLiteral("select count(*) from printxp")).toLongLong(), 0);
}

}  // namespace
