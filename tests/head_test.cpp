/*
 * Tests for the head helpers: amounts in capital Chinese numerals, date parsing, small text
 * helpers, temporary names, pinyin initials from a table in the program folder, running numbers,
 * and backup, restore and compaction of the database file. The running-number tests fix the
 * session clock and then insert rows into jfjl, yjgl, yeda, kcb and wplqlsb, so the next number is
 * derived from both the clock and the rows present. The backup tests catch the messages shown
 * through ScriptedMessenger and then open the backup files as databases to see what each one
 * holds.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "services/backup.h"
#include "services/head.h"
#include "common/messages.h"
#include "db/database.h"
#include "db/numbers.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

// Builds a local date and time, 10:00:00 unless given.
QDateTime at(int y, int m, int d, int hh = 10, int mm = 0, int ss = 0) { return QDateTime(QDate(y, m, d), QTime(hh, mm, ss)); }

}  // namespace

// ---------------------------------------------------------------- ToBigRMB

TEST(ToBigRMB, AmountsAsPrintedOnReceipts) {
    // The expected text collapses a run of zeros into one 零, as in 1001 → 壹仟零壹元整. A bare zero
    // gives only 整, and a negative amount starts with 负.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "整"},
        {"0.05", "伍分"},
        {"0.5", "伍角"},
        {"1", "壹元整"},
        {"10", "壹拾元整"},
        {"105", "壹佰零伍元整"},
        {"1001", "壹仟零壹元整"},
        {"1010", "壹仟零壹拾元整"},
        {"10000", "壹万元整"},
        {"20500", "贰万零伍佰元整"},
        {"120000", "壹拾贰万元整"},
        {"1000000", "壹佰零万元整"},
        {"100000000", "壹亿零万元整"},
        {"1234567.89", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
        {"1200.5", "壹仟贰佰元伍角"},
        {"1200.05", "壹仟贰佰元零伍分"},
        {"300.07", "叁佰元零柒分"},
        {"-12.5", "负壹拾贰元伍角"},
        {"-20", "负贰拾元整"},
        // two decimals, rounded half away from zero
        {"0.005", "壹分"},
        {"-0.015", "负贰分"},
        {"9999999999999.99", "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
    };
    for (const auto& [amount, text] : cases) {
        const auto m = Money::parse(QString::fromUtf8(amount));
        // ASSERT ends the test on a string that fails to parse, so the following EXPECT never sees
        // an empty Money.
        ASSERT_TRUE(m) << amount;
        EXPECT_EQ(ToBigRMB(*m), QString::fromUtf8(text)) << amount;
    }
    // 10^13 yuan is one step past the largest case above, 9999999999999.99, and is refused with
    // invalid_argument.
    EXPECT_THROW(ToBigRMB(Money::fromYuan(10000000000000LL)), std::invalid_argument);
}

// ---------------------------------------------------------------- text and date helpers

TEST(Helpers, StringToDatetime) {
    // Single-digit fields are accepted as well as padded ones, and a date alone means midnight.
    EXPECT_EQ(StringToDatetime(QStringLiteral("2015-3-7 9:05:02")), at(2015, 3, 7, 9, 5, 2));
    EXPECT_EQ(StringToDatetime(QStringLiteral("2015-03-07 09:05:02")), at(2015, 3, 7, 9, 5, 2));
    EXPECT_EQ(StringToDatetime(QStringLiteral("2015-12-31")), at(2015, 12, 31, 0, 0, 0));
    // An empty string, text, an impossible day, month or hour, and slashes all throw rather than
    // give an invalid QDateTime.
    for (const char* bad : {"", "abc", "2015-2-30 10:00:00", "2015-13-1", "2015-1-1 25:00:00", "2015/1/1"})
        EXPECT_THROW(StringToDatetime(QString::fromLatin1(bad)), std::invalid_argument) << bad;
}

TEST(Helpers, SmallHelpers) {
    // get_yf gives the month before: January gives 12 and March gives 2.
    EXPECT_EQ(get_yf(QDate(2024, 1, 31)), 12);
    EXPECT_EQ(get_yf(QDate(2024, 1, 1)), 12);
    EXPECT_EQ(get_yf(QDate(2024, 3, 15)), 2);
    // Lengths count characters, not bytes, and asking for more than the string holds returns it
    // whole.
    EXPECT_EQ(var_LeftStr(QStringLiteral("幼儿园"), 2), QStringLiteral("幼儿"));
    EXPECT_EQ(var_LeftStr(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_EQ(var_RightStr(QStringLiteral("幼儿园"), 1), QStringLiteral("园"));
    // var_IIF returns a QVariant, so the two branches may have different types.
    EXPECT_EQ(var_IIF(true, 1, QStringLiteral("b")).toInt(), 1);
    EXPECT_EQ(var_IIF(false, 1, QStringLiteral("b")).toString(), QStringLiteral("b"));
}

TEST(Helpers, TempFileNames) {
    // Two calls in a row give different names, and neither file is created.
    const QString a = GetTempPathFileName(), b = GetTempPathFileName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("~SM")));
    // Both sides go through QFileInfo, so the two paths are compared in the same form.
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_FALSE(QFile::exists(a));
}

// ---------------------------------------------------------------- pinyin initials

TEST(Pinyin, InitialsFromTheTable) {
    test::TempProgram prog(false);
    setProgramFolder(app(), prog.path());
    ASSERT_TRUE(QFile::exists(prog.file("config/hzpy.ini")));
    EXPECT_EQ(get_namepy(QStringLiteral("张三丰"), app().path), QStringLiteral("zsf"));
    EXPECT_EQ(get_namepy(QStringLiteral("王小明"), app().path), QStringLiteral("wxm"));
    EXPECT_EQ(get_namepy(QStringLiteral("欧阳娜娜"), app().path), QStringLiteral("oynn"));
    // 𠀀 is a surrogate pair in a QString, yet it still gives one initial, h.
    EXPECT_EQ(get_namepy(QStringLiteral("李𠀀"), app().path), QStringLiteral("lh"));  // an Extension B character
    // Characters without an entry add nothing.
    EXPECT_EQ(get_namepy(QStringLiteral("张A三·丰 1"), app().path), QStringLiteral("zsf"));
    EXPECT_EQ(get_namepy(QString(), app().path), QString());
}

TEST(Pinyin, ReadsTheTableOfTheProgramFolder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Config"));
    // The file holds an [other] section and an [hzpy] section. The expected "zhs" has no q and no
    // spaces, so only [hzpy] is read and values are trimmed.
    test::writeAll(dir.filePath(QStringLiteral("Config/HZPY.ini")), "[other]\n\xe5\xbc\xa0=q\n[hzpy]\n\xe5\xbc\xa0=zh\n\xe4\xb8\x89 = s \n");
    setProgramFolder(app(), dir.path());
    // The third character has no entry here, so it adds nothing.
    EXPECT_EQ(get_namepy(QStringLiteral("张三丰"), app().path), QStringLiteral("zhs"));
    QDir(dir.path()).removeRecursively();
    // Once the folder is gone the result is empty, so the table from the earlier call is not
    // reused.
    EXPECT_EQ(get_namepy(QStringLiteral("张三丰"), app().path), QString());
}

// ---------------------------------------------------------------- running numbers

TEST(RunningNumbers, ReceiptNumbersFollowTheMonthOfTheClock) {
    test::TempProgram prog;
    Database& db = prog.db();
    prog.session().clock.fix(at(2024, 3, 15));
    // Receipt numbers are yyyyMM followed by five digits, counted from 00001 in a month with no
    // receipts.
    EXPECT_EQ(getlsh(db), QStringLiteral("20240300001"));
    for (const char* l : {"20240300041", "20240300007", "20240200099", "20240400003"})
        db.exec(QStringLiteral("insert into jfjl(xh,lsh) values('x',?)"), {QString::fromLatin1(l)});
    // Rows of other months are ignored. March's highest is 00041, so the next is 00042.
    EXPECT_EQ(getlsh(db), QStringLiteral("20240300042"));
    prog.session().clock.fix(at(2024, 4, 1, 0, 0, 0));
    // The clock now reads April, whose only row is 00003, so the next is 00004.
    EXPECT_EQ(getlsh(db), QStringLiteral("20240400004"));
    prog.session().clock.fix(at(2024, 5, 31, 23, 59, 59));
    EXPECT_EQ(getlsh(db), QStringLiteral("20240500001"));
    prog.session().clock.fix(at(2025, 3, 1));
    EXPECT_EQ(getlsh(db), QStringLiteral("20250300001"));
}

TEST(RunningNumbers, FiveDigitBoundary) {
    test::TempProgram prog;
    Database& db = prog.db();
    prog.session().clock.fix(at(2024, 3, 15));
    db.exec(QStringLiteral("insert into jfjl(xh,lsh) values('x','20240399998')"));
    EXPECT_EQ(getlsh(db), QStringLiteral("20240399999"));
    db.exec(QStringLiteral("insert into jfjl(xh,lsh) values('x','20240399999')"));
    // The next number would be April's: refused rather than handed out again and again.
    EXPECT_THROW(getlsh(db), std::runtime_error);
    prog.session().clock.fix(at(2024, 4, 1));
    // A new month starts again from 00001.
    EXPECT_EQ(getlsh(db), QStringLiteral("20240400001"));
}

TEST(RunningNumbers, DepositAndStudentNumbersFollowTheYear) {
    test::TempProgram prog;
    Database& db = prog.db();
    // Deposit and student numbers are yyyy followed by four digits. At 23:00 on 31 December the
    // year is still 2024.
    prog.session().clock.fix(at(2024, 12, 31, 23, 0, 0));
    EXPECT_EQ(getyjlsh(db), QStringLiteral("20240001"));
    EXPECT_EQ(getxh(db), QStringLiteral("20240001"));
    db.exec(QStringLiteral("insert into yjgl(lsh) values('20240017')"));
    db.exec(QStringLiteral("insert into yjgl(lsh) values('20230099')"));
    db.exec(QStringLiteral("insert into yeda(xh,xm) values('20240009','a')"));
    db.exec(QStringLiteral("insert into yeda(xh,xm) values('20230120','b')"));
    EXPECT_EQ(getyjlsh(db), QStringLiteral("20240018"));
    EXPECT_EQ(getxh(db), QStringLiteral("20240010"));
    prog.session().clock.fix(at(2025, 1, 1, 8, 0, 0));
    EXPECT_EQ(getyjlsh(db), QStringLiteral("20250001"));
    EXPECT_EQ(getxh(db), QStringLiteral("20250001"));
    db.exec(QStringLiteral("insert into yeda(xh,xm) values('20259999','c')"));
    // 9999 is the last four-digit student number of 2025, so a further draw throws.
    EXPECT_THROW(getxh(db), std::runtime_error);
}

TEST(RunningNumbers, GoodsCodesPerCategory) {
    test::TempProgram prog;
    Database& db = prog.db();
    // A goods code is the category followed by four digits, counted per category from its own
    // highest code.
    EXPECT_EQ(getspid(db, QStringLiteral("0001")), QStringLiteral("00010001"));
    db.exec(QStringLiteral("insert into kcb(hwbm) values('00010002')"));
    db.exec(QStringLiteral("insert into kcb(hwbm) values('00010009')"));
    db.exec(QStringLiteral("insert into kcb(hwbm) values('00020005')"));
    EXPECT_EQ(getspid(db, QStringLiteral("0001")), QStringLiteral("00010010"));
    EXPECT_EQ(getspid(db, QStringLiteral("0002")), QStringLiteral("00020006"));
    EXPECT_EQ(getspid(db, QStringLiteral("0003")), QStringLiteral("00030001"));
    EXPECT_EQ(getspid(db, QStringLiteral("1200")), QStringLiteral("12000001"));
    db.exec(QStringLiteral("insert into kcb(hwbm) values('00039999')"));
    // 9999 ends category 0003, so a further draw throws.
    EXPECT_THROW(getspid(db, QStringLiteral("0003")), std::runtime_error);
}

// A number once handed out is never handed out again, whatever is deleted
// afterwards; a number only shown (peek) is not reserved.
TEST(RunningNumbers, DeletingRowsNeverFreesANumber) {
    test::TempProgram prog;
    Database& db = prog.db();
    prog.session().clock.fix(at(2024, 3, 15));
    struct Case {
        const char* what;
        std::function<QString()> draw, peek;
        const char* insert;
        const char* remove;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"receipt", [&] { return getlsh(db); }, [&] { return peeklsh(db); }, "insert into jfjl(xh,lsh) values('x',?)",
         "delete from jfjl", "20240300001", "20240300002"},
        {"deposit", [&] { return getyjlsh(db); }, [&] { return peekyjlsh(db); }, "insert into yjgl(lsh) values(?)",
         "delete from yjgl", "20240001", "20240002"},
        {"student", [&] { return getxh(db); }, [&] { return peekxh(db); }, "insert into yeda(xh,xm) values(?,'a')",
         "delete from yeda", "20240001", "20240002"},
        {"goods", [&] { return getspid(db, "0001"); }, [&] { return peekspid(db, "0001"); },
         "insert into kcb(hwbm) values(?)", "delete from kcb", "00010001", "00010002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Peeking twice gives the same number, so a peek reserves nothing.
        EXPECT_EQ(c.peek(), QString::fromLatin1(c.first));
        EXPECT_EQ(c.peek(), QString::fromLatin1(c.first));
        const QString n = c.draw();
        EXPECT_EQ(n, QString::fromLatin1(c.first));
        db.exec(QString::fromLatin1(c.insert), {n});
        // All rows are deleted, yet the second number still follows the first.
        db.exec(QString::fromLatin1(c.remove));
        EXPECT_EQ(c.peek(), QString::fromLatin1(c.second));
        EXPECT_EQ(c.draw(), QString::fromLatin1(c.second));
    }
    // A student number saved as shown counts as handed out; a number drawn in
    // a transaction that is rolled back is free again.
    db.exec("insert into yeda(xh,xm) values('20240007','b')");
    // notexh marks the number as handed out, so after the delete the next is 0008, not 0007.
    notexh(db, "20240007");
    db.exec("delete from yeda");
    {
        // The transaction is never committed, and leaving the scope rolls back the draw, so 0008
        // is given again below.
        Transaction tx(db);
        EXPECT_EQ(getxh(db), "20240008");
    }
    EXPECT_EQ(getxh(db), "20240008");
    // Vouchers: the moment of issuing, after every voucher number given before
    // (a clock set back, the vouchers cleared).
    const QDateTime noon = drawVoucherMoment(db, at(2024, 3, 15, 12));
    EXPECT_EQ(noon, at(2024, 3, 15, 12));
    db.exec("insert into wplqlsb(bm,lsh) values('00010001',?)", {noon.toString("yyyyMMddHHmmsszzz")});
    db.exec("delete from wplqlsb");
    // 10:00 is before the 12:00 moment already issued, so the result is 1 ms after it. The deleted
    // voucher row does not free that moment.
    EXPECT_EQ(drawVoucherMoment(db, at(2024, 3, 15)), QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0, 1)));
    // 13:00 is after every moment given before, so it is returned unchanged.
    EXPECT_EQ(drawVoucherMoment(db, at(2024, 3, 15, 13)), at(2024, 3, 15, 13));
}

TEST(RunningNumbers, UseTheIndex) {
    test::TempProgram prog;
    Database& db = prog.db();
    // The look-up is a range search on the index, not a scan of the table.
    for (const auto& [table, column] : {std::pair{"jfjl", "lsh"}, {"yjgl", "lsh"}, {"yeda", "xh"}, {"kcb", "hwbm"}}) {
        QString plan;
        // The same range query the running numbers need, run through explain query plan. Either
        // index wording in the plan's detail counts.
        for (const Row& r : db.query(QStringLiteral("explain query plan select %2 from %1 where %2>=? and %2<? order by %2 desc limit 1")
                                         .arg(QLatin1String(table), QLatin1String(column)),
                                     {QStringLiteral("2024"), QStringLiteral("2025")}))
            plan += r.text(QStringLiteral("detail")) + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("USING COVERING INDEX")) || plan.contains(QStringLiteral("USING INDEX")))
            << table << ": " << qPrintable(plan);
    }
}

// ---------------------------------------------------------------- files

TEST(Files, FileCopy) {
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.db")), dest = dir.filePath(QStringLiteral("b.bak"));
    QByteArray data;
    // 10×2 + 90×3 + 900×4 + 4000×5 = 23890 bytes, which fills eleven 2048-byte chunks and part of
    // a twelfth.
    for (int i = 0; i < 5000; ++i) data += QByteArray::number(i) + ',';  // several 2 048-byte chunks, last one partial
    test::writeAll(src, data);
    const QDateTime old = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

    EXPECT_TRUE(FileCopy(src, dest));
    EXPECT_EQ(test::readAll(dest), data);
    EXPECT_EQ(QFileInfo(dest).lastModified(), old);
    // Both sides go through the same mask, so only permission bits are compared.
    EXPECT_EQ(QFileInfo(dest).permissions() & 0x0FFF, QFileInfo(src).permissions() & 0x0FFF);

    // A longer file already at the destination must be replaced entirely, leaving no tail behind.
    test::writeAll(dest, "older and longer content that must go entirely ..............................");
    EXPECT_TRUE(FileCopy(src, dest));
    EXPECT_EQ(test::readAll(dest), data);

    // Copying a file onto itself fails and leaves it intact.
    EXPECT_FALSE(FileCopy(src, src));
    EXPECT_EQ(test::readAll(src), data);
    // A missing source fails and leaves the earlier destination as it was.
    EXPECT_FALSE(FileCopy(dir.filePath(QStringLiteral("missing")), dest));
    EXPECT_EQ(test::readAll(dest), data);
    EXPECT_FALSE(FileCopy(src, dir.filePath(QStringLiteral("no/such/folder/x.bak"))));
}

TEST(Files, BackupNeverOverwritesAnOlderBackup) {
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    prog.db().exec(QStringLiteral("insert into nj(njmc) values('大班')"));

    prog.session().clock.fix(at(2024, 1, 11, 10, 0, 0));
    const QString first = Fileback(app());
    // The name is yyyy M d HH mm ss: 2024-1-11 10:00:00 gives 2024 1 11 10 00 00.
    EXPECT_EQ(first, prog.path() + QStringLiteral("bakpath/2024111100000.bak"));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral("数据库备份成功"));
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("操作提示"));
    // The connection is open again.
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from nj where njmc='大班'")).toInt(), 1);

    prog.db().exec(QStringLiteral("insert into nj(njmc) values('中班')"));
    const QString second = Fileback(app());  // the same second
    // A name already taken gets -2, then -3, so no backup is written over.
    EXPECT_EQ(second, prog.path() + QStringLiteral("bakpath/2024111100000-2.bak"));
    prog.session().clock.fix(at(2024, 11, 1, 10, 0, 0));  // 11/1 reads like 1/11
    const QString third = Fileback(app());
    // 1 November 10:00 gives the same digits as 11 January, 2024 11 1 10 00 00, and so takes the
    // next suffix.
    EXPECT_EQ(third, prog.path() + QStringLiteral("bakpath/2024111100000-3.bak"));
    prog.session().clock.fix(at(2024, 3, 3, 9, 5, 2));
    // The hour keeps two digits, 09, while month and day do not.
    EXPECT_EQ(Fileback(app()), prog.path() + QStringLiteral("bakpath/202433090502.bak"));
    EXPECT_EQ(msg.texts().count(QStringLiteral("数据库备份成功")), 4);

    // Each backup is a whole database of its moment.
    Database b1, b2;
    // The backups open with the same key the compaction test below uses for the live file.
    b1.open(first, QStringLiteral("wqte"), false);
    b2.open(second, QStringLiteral("wqte"), false);
    EXPECT_EQ(b1.scalar(QStringLiteral("select count(*) from nj where njmc='中班'")).toInt(), 0);
    EXPECT_EQ(b2.scalar(QStringLiteral("select count(*) from nj where njmc='中班'")).toInt(), 1);
}

TEST(Files, BackupIntoTheFolderOfTheSetting) {
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    QTemporaryDir other;
    prog.session().clock.fix(at(2024, 6, 1, 12, 30, 45));
    cfg::setBakpath(app().settings(), other.filePath(QStringLiteral("backups")));
    // The setting is stored with a trailing slash.
    EXPECT_EQ(app().settings().readString("bakdb", "bakpath"), other.filePath(QStringLiteral("backups/")));
    EXPECT_EQ(Fileback(app()), other.filePath(QStringLiteral("backups/202461123045.bak")));

    // A missing parent folder: the copy fails and says so, the connection is back.
    msg.clear();
    cfg::setBakpath(app().settings(), other.filePath(QStringLiteral("no/such")));
    // A missing parent folder gives an empty name and one failure message. No folder is created,
    // and the count on yfb shows the connection works again.
    EXPECT_EQ(Fileback(app()), QString());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据库备份失败！")));
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("no"))));
    EXPECT_GT(prog.db().scalar(QStringLiteral("select count(*) from yfb")).toInt(), 0);
}

TEST(Files, RestoreABackup) {
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    prog.session().clock.fix(at(2024, 6, 1, 12, 0, 0));
    const QString bak = Fileback(app());
    ASSERT_FALSE(bak.isEmpty());
    prog.db().exec(QStringLiteral("insert into nj(njmc) values('后来的年级')"));
    // The connection is closed before filehy, and the row added after the backup is gone once the
    // program opens again.
    prog.close();
    EXPECT_TRUE(filehy(app(), bak));
    prog.open();
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from nj where njmc='后来的年级'")).toInt(), 0);
}

TEST(Files, CompactDatabaseKeepsTheKeyAndTheData) {
    test::TempProgram prog;
    Database& db = prog.db();
    {
        Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("insert into sftemp(xh,xm,nj,bj,je) values(?,?,?,?,?)"),
                    {QString::number(i), QStringLiteral("名字%1").arg(i), QStringLiteral("大班"), QStringLiteral("一班"), i});
        tx.commit();
    }
    // Thousands of rows are inserted and all but one deleted, leaving free space for compaction to
    // give back.
    db.exec(QStringLiteral("delete from sftemp where xh<>'7'"));
    const QString file = db.fileName();
    // Compaction is refused while the connection is open.
    EXPECT_FALSE(CompactDatabase(app(), file, QStringLiteral("wqte")));  // the connection is still open
    prog.close();
    const qint64 before = QFileInfo(file).size();

    // A wrong key fails and leaves the file size unchanged.
    EXPECT_FALSE(CompactDatabase(app(), file, QStringLiteral("wrong")));
    EXPECT_EQ(QFileInfo(file).size(), before);

    EXPECT_TRUE(CompactDatabase(app(), file, QStringLiteral("wqte")));
    EXPECT_LT(QFileInfo(file).size(), before);
    // The compacted file has no plain SQLite header, so it is still encrypted.
    EXPECT_FALSE(test::readAll(file).startsWith("SQLite format 3"));
    Database again;
    again.open(file, QStringLiteral("wqte"), false);
    EXPECT_EQ(again.scalar(QStringLiteral("select xm from sftemp")).toString(), QStringLiteral("名字7"));
    // Other tables and the v_flxm view come through compaction, not just sftemp.
    EXPECT_EQ(again.scalar(QStringLiteral("select count(*) from mzb")).toInt(), 56);
    EXPECT_EQ(again.scalar(QStringLiteral("select count(*) from sqlite_master where type='view' and name='v_flxm'")).toInt(), 1);
    again.close();
    // Any key but the one it was compacted with is refused with DbError.
    EXPECT_THROW(again.open(file, QStringLiteral("other"), false), DbError);

    // A missing file fails, and nothing is created in its place.
    EXPECT_FALSE(CompactDatabase(app(), file + QStringLiteral(".missing"), QStringLiteral("wqte")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".missing")));
}
