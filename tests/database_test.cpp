#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

#include "db/database.h"
#include "common/inifile.h"
#include "db/schema.h"
#include "support/testsupport.h"

using namespace xm;

// The date texts an older database or a spreadsheet import may hold, as the
// date functions (on either back end) and parseDbDate read them.
TEST(Database, DateTextsInTheirForms) {
    struct Case {
        const char* text;
        QDate date;
    };
    const Case cases[] = {
        {"2015-03-07", QDate(2015, 3, 7)},
        {"  2015/3/7", QDate(2015, 3, 7)},
        {"2015.12.31 08:30:00", QDate(2015, 12, 31)},
        {"2015-3-17T10:00", QDate(2015, 3, 17)},
        {"2015-03-123", QDate(2015, 3, 12)},  // two digits of the day are read
        {"15-03-07", {}},
        {"20150307", {}},
        {"2015-03", {}},
        {"2015--07", {}},
        {"2015_03_07", {}},
        {"x2015-03-07", {}},
        {"", {}},
    };
    test::TempProgram prog;
    Database& db = prog.db();
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(parseDbDate(text), c.date) << c.text;
        const QVariant month = db.scalar("select month(?)", {text});
        if (c.date.isValid())
            EXPECT_EQ(month.toInt(), c.date.month()) << c.text;
        else
            EXPECT_TRUE(month.isNull()) << c.text;
        // The indexed month key agrees wherever there is a month.
        const QVariant key = db.scalar("select " + db.dialect().monthKeyOf("?"), {text});
        if (c.date.isValid()) EXPECT_EQ(key.toInt(), c.date.month()) << c.text;
    }
}

// A long list repeats short texts row after row; each row still reads back
// exactly what was stored.
TEST(Database, RepeatedTextsReadBackAsStored) {
    const QString longText = QString(30, QChar(0x957F));  // 90 bytes
    const QVariantList stored = {"是", "否", "是", "是", "", QVariant(), "否", longText, longText,
                                 "汉族", "汉族x", "汉族", QVariant(), ""};
    test::TempProgram prog;
    Database& db = prog.db();
    for (const QVariant& v : stored) db.exec("insert into bj(bjmc,bz) values('t',?)", {v});
    for (int pass = 0; pass < 2; ++pass) {  // the second from the kept statement
        Statement st = db.prepare("select bz from bj where bjmc='t' order by id");
        int i = 0;
        while (st.step()) {
            ASSERT_LT(i, stored.size());
            const QVariant v = pass == 0 ? st.row().value(0) : st.value(0);
            EXPECT_EQ(v.isNull(), stored[i].isNull()) << i;
            EXPECT_EQ(v.toString(), stored[i].toString()) << i;
            EXPECT_EQ(st.text(0), stored[i].toString()) << i;
            ++i;
        }
        EXPECT_EQ(i, stored.size());
    }
}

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
    Clock clock;
    clock.fix(QDateTime(QDate(2020, 2, 29), QTime(8, 0)));
    db.readClock(&clock);
    EXPECT_EQ(db.scalar("select date()").toString(), "2020-02-29");
    db.readClock(nullptr);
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

// A commit that cannot be made (another program keeps reading the file past
// the wait) fails, undoes the transaction and leaves the connection free for
// the next one.
TEST(Database, ACommitThatFailsLeavesNothingAndTheConnectionFree) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER)");
    Database reader;
    reader.open(dir.filePath("t.db"), "k", false);
    {
        ReadTransaction read(reader);
        reader.scalar("select count(*) from t");  // holds the file for reading
        Transaction tx(db);
        db.exec("insert into t values(1)");
        EXPECT_THROW(tx.commit(), DbError);  // after the five seconds' wait
        EXPECT_EQ(db.transactionDepth(), 0);
    }
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 0);
    Transaction next(db);
    db.exec("insert into t values(2)");
    next.commit();
    EXPECT_EQ(reader.scalar("select sum(n) from t").toInt(), 2);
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

TEST(Database, StatementsAreReusedWithoutMixingTheirRowsOrColumns) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER, s TEXT)");
    for (int i = 1; i <= 3; ++i) db.exec("insert into t values(?,?)", {i, QString::number(i * 10)});
    const QString sql = "select n, s from t where n>=? order by n";
    EXPECT_EQ(db.query(sql, {2}).size(), 2);
    const int kept = db.cachedStatements();
    // Run again with another value: the kept statement starts afresh, unbound.
    const QVector<Row> all = db.query(sql, {1});
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].text("s"), "10");
    EXPECT_EQ(db.cachedStatements(), kept);
    // The same text while a statement of it is still stepping.
    Statement outer = db.prepare(sql);
    outer.bindAll({1});
    int outerRows = 0;
    while (outer.step()) {
        ++outerRows;
        EXPECT_EQ(db.query(sql, {3}).size(), 1);
    }
    EXPECT_EQ(outerRows, 3);
    // A column added later shows in "select *" (kept statements and their
    // column lists belong to the old schema).
    EXPECT_EQ(db.query("select * from t").first().size(), 2);
    db.exec("alter table t add column extra TEXT default 'x'");
    const Row r = db.query("select * from t").first();
    EXPECT_EQ(r.size(), 3);
    EXPECT_EQ(r.text("extra"), "x");
    // Closing finalises everything it kept; the file opens again.
    db.close();
    db.open(dir.filePath("t.db"), "k");
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 3);
    EXPECT_EQ(db.scalar("pragma cache_size").toInt(), -16384);
}

TEST(Database, AReadTransactionSeesOneStateAndReleasesTheFile) {
    QTemporaryDir dir;
    Database db, other;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER)");
    db.exec("insert into t values(1)");
    other.open(dir.filePath("t.db"), "k");
    {
        ReadTransaction read(db);
        EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 1);
        // Inside another transaction it changes nothing.
        {
            ReadTransaction inner(db);
            EXPECT_EQ(db.transactionDepth(), 1);
        }
        EXPECT_EQ(db.transactionDepth(), 1);
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    // The read lock is gone: another connection writes at once.
    other.exec("insert into t values(2)");
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 2);
    // Writes inside one are kept, and a transaction nests in it.
    {
        ReadTransaction read(db);
        Transaction tx(db);
        db.exec("insert into t values(3)");
        tx.commit();
    }
    EXPECT_EQ(other.scalar("select count(*) from t").toInt(), 3);
}

// The size of the file is taken once per read (another connection cannot change
// it while this one reads): a file another connection grew, shrank or grew
// again since is read whole at the next read, and this connection's own writes
// after such a read land in a sound file.
TEST(Database, AFileGrownOrShrunkByAnotherConnectionIsReadWholeAtTheNextRead) {
    QTemporaryDir dir;
    Database db, other;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER, b BLOB)");
    db.exec("insert into t values(0, zeroblob(10))");
    other.open(dir.filePath("t.db"), "k");
    const auto size = [&] { return QFileInfo(dir.filePath("t.db")).size(); };
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 1);

    const qint64 small = size();
    {
        Transaction tx(other);
        for (int i = 1; i <= 300; ++i) other.exec("insert into t values(?, randomblob(3000))", {i});
        tx.commit();
    }
    ASSERT_GT(size(), small + 300 * 3000);
    {
        ReadTransaction read(db);
        EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 301);
        EXPECT_EQ(db.scalar("select sum(length(b)) from t").toLongLong(), 10 + 300 * 3000);
        EXPECT_EQ(db.scalar("select max(n) from t").toInt(), 300);
    }

    other.exec("delete from t where n > 0");
    other.exec("vacuum");
    ASSERT_LT(size(), small + 3000);
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 1);
    EXPECT_EQ(db.scalar("select sum(length(b)) from t").toLongLong(), 10);

    {
        Transaction tx(other);
        for (int i = 1; i <= 100; ++i) other.exec("insert into t values(?, randomblob(2000))", {i});
        tx.commit();
    }
    EXPECT_EQ(db.scalar("select count(*) from t").toInt(), 101);
    {
        Transaction tx(db);
        for (int i = 101; i <= 200; ++i) db.exec("insert into t values(?, randomblob(2000))", {i});
        tx.commit();
    }
    EXPECT_EQ(other.scalar("select count(*) from t").toInt(), 201);
    EXPECT_EQ(other.scalar("select sum(length(b)) from t").toLongLong(), 10 + 200 * 2000);
    EXPECT_EQ(db.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(other.scalar("pragma integrity_check").toString(), "ok");
}

// The stamp a cache of values read from the file is checked against: the same
// throughout one transaction, moved by another connection's commit and by this
// connection's own changes, and read afresh by the next transaction.
TEST(Database, TheContentStampFollowsEveryChange) {
    QTemporaryDir dir;
    Database db, other;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER)");
    other.open(dir.filePath("t.db"), "k");
    Database::ContentStamp before;
    {
        ReadTransaction read(db);
        db.scalar("select count(*) from t");
        before = db.contentStamp();
        EXPECT_EQ(db.contentStamp(), before);
    }
    other.exec("insert into t values(1)");
    Database::ContentStamp afterOther;
    {
        ReadTransaction read(db);
        db.scalar("select count(*) from t");
        afterOther = db.contentStamp();
        EXPECT_NE(afterOther, before);
        EXPECT_EQ(db.contentStamp(), afterOther);
    }
    EXPECT_EQ(db.contentStamp(), afterOther);  // outside a transaction too
    {
        Transaction tx(db);
        db.exec("insert into t values(2)");
        EXPECT_NE(db.contentStamp(), afterOther);
    }  // rolled back: still not the stamp of before
    EXPECT_NE(db.contentStamp(), afterOther);
}

TEST(Database, AStatementOutlivingItsConnectionIsNotKeptForTheNextOne) {
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath("t.db"), "k");
    db.exec("create table t (n INTEGER)");
    db.exec("insert into t values(7)");
    {
        Statement st = db.prepare("select n from t");
        ASSERT_TRUE(st.step());
        db.close();
        db.open(dir.filePath("t.db"), "k");
    }  // st ends after the file was opened again
    EXPECT_EQ(db.cachedStatements(), 0);
    EXPECT_EQ(db.scalar("select n from t").toInt(), 7);
}

// What the engine reports reaches the user in Chinese, its own words in
// brackets after it; a closed connection (after a restore, before the
// restart) says so in Chinese.
TEST(Database, FailuresAreToldInChineseWithTheEnginesWordsBeneath) {
    QTemporaryDir dir;
    const QString f = dir.filePath("t.db");
    Database db;
    db.open(f, "k");
    db.exec("create table t (n INTEGER unique)");
    db.exec("insert into t(n) values(1)");
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* chinese;
        const char* engine;  // nullptr: no engine text
    };
    const std::vector<Case> cases = {
        {"a duplicate", [&] { db.exec("insert into t(n) values(1)"); }, "数据不符合数据库的要求", "UNIQUE constraint failed"},
        {"a missing table", [&] { db.query("select * from missing_table"); }, "数据库操作失败", "no such table"},
        {"a closed connection",
         [&] {
             db.close();
             db.query("select * from t");
         },
         "数据库没有打开", nullptr},
        {"an empty key", [&] { db.open(f, QString()); }, "数据库密码是空的", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no failure";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.chinese))) << e.message().toStdString();
            if (c.engine) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.engine))) << e.message().toStdString();
            }
            EXPECT_FALSE(e.message().contains("not open")) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("not an error")) << e.message().toStdString();
        }
    }
}

