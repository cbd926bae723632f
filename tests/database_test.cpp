#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/database.h"
#include "db/schema.h"
#include "support/testsupport.h"

using namespace xm;

TEST(Database, BoundValuesRoundTripAndDateFunctions) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (s TEXT, n INTEGER, m INTEGER, d TEXT, b BLOB)");
    const QString evil = "O'Brien\"; drop table t; --";
    db.exec("insert into t values(?,?,?,?,?)",
            {evil, 42, QVariant::fromValue(Money::fromCents(1250)), QDate(2015, 3, 7), QByteArray("\0\1x", 3)});
    const auto r = db.queryOne("select s, n, m, d, b, year(d) y, month(d) mo, day(d) dd from t");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text("S"), evil);
    EXPECT_EQ(r->integer("n"), 42);
    EXPECT_EQ(r->money("m"), Money::parse("12.5"));
    EXPECT_EQ(r->text("d"), "2015-03-07");
    EXPECT_EQ(r->blob("b"), QByteArray("\0\1x", 3));
    EXPECT_EQ(r->integer("y"), 2015);
    EXPECT_EQ(r->integer("mo"), 3);
    EXPECT_EQ(r->integer("dd"), 7);
    EXPECT_EQ(db.scalar("select month('2015-3-17 10:00:00')").toInt(), 3);
    Database::setToday(QDate(2020, 2, 29));
    EXPECT_EQ(db.scalar("select date()").toString(), "2020-02-29");
    Database::setToday(std::nullopt);
}

TEST(Database, TransactionRollsBackUnlessCommittedAndNests) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER)");
    {
        Transaction tx(db);
        db.exec("insert into t values(1)");
    }
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 0);
    {
        Transaction outer(db);
        db.exec("insert into t values(1)");
        {
            Transaction inner(db);
            db.exec("insert into t values(2)");
        }
        outer.commit();
    }
    EXPECT_EQ(db.scalar("select sum(n) from t").toInt(), 1);
    EXPECT_THROW(db.exec("insert into nosuch values(1)"), DbError);
}

TEST(Database, WrongKeyAndForeignFileFailWithoutWriting) {
    QTemporaryDir dir;
    const QString f = dir.filePath("t.db");
    {
        Database db;
        db.open(f, "right");
        db.exec("create table t (n INTEGER)");
    }
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    Database db;
    try {
        db.open(f, "wrong");
        FAIL() << "opened with the wrong key";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("not a database")) << e.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
