// Payments written and removed as a whole, the open months of a child and its
// payment history, on a real encrypted database.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "db/database.h"
#include "db/numbers.h"
#include "fees/history.h"
#include "fees/payments.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

void addItem(Database& db, const QString& code, const QString& name, Money je, const QString& yybj,
             const QString& months = QStringLiteral("111111111111")) {
    test::addFeeItem(db, code, name, je, yybj, months);
}

void addChild(Database& db, const QString& xh, const QString& xm, const QString& sfgl, const QVariant& rysj) {
    test::ChildRow c;
    c.xh = xh;
    c.xm = xm;
    c.sfgl = sfgl;
    c.rysj = rysj;
    for (int m = 1; m <= 12; ++m) c.days[m] = 21;  // present every day: the full childcare fee
    test::addChild(db, c);
}

class PaymentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2015, 5, 20), QTime(9, 30)));
        addItem(db(), QStringLiteral("001"), QStringLiteral("保育费"), Money::fromYuan(400), QStringLiteral("小班"));
        addItem(db(), QStringLiteral("002"), QStringLiteral("伙食费"), Money::fromYuan(10), QStringLiteral("全部年级"));
        addItem(db(), QStringLiteral("003"), QStringLiteral("书本费"), Money::fromYuan(120), QStringLiteral("全部年级"),
                QStringLiteral("101010101010"));
        addItem(db(), QStringLiteral("009"), QStringLiteral("校车费"), Money::fromYuan(80), QStringLiteral("大班"));
        addChild(db(), QStringLiteral("20140001"), QStringLiteral("李四"), QStringLiteral("001,002,003,009"),
                 QDate(2014, 9, 1));
    }
    Database& db() { return prog.db(); }
    // The fee settings in 出勤 (true) or 缺勤 mode, without a start month.
    static fees::FeeSettings mode(bool presence) {
        fees::FeeSettings s;
        s.presenceMode = presence;
        return s;
    }
    int count(const QString& sql, const Params& p = {}) { return db().scalar(sql, p).toInt(); }
    // A line as the fee list shows it: code, name, amount text ("" for none).
    struct Line {
        const char* sfbm;
        const char* jfxm;
        const char* amount;
    };
    Payment payment(int month, std::initializer_list<Line> lines) {
        Payment p;
        for (const Line& l : lines) {
            const QString a = QString::fromUtf8(l.amount);
            p.lines.push_back({QString::fromUtf8(l.sfbm), QString::fromUtf8(l.jfxm),
                               a.isEmpty() ? std::nullopt : std::optional<Money>(Money::parse(a).value())});
        }
        p.xh = QStringLiteral("20140001");
        p.year = 2015;
        p.month = month;
        p.due = Money::fromYuan(120);
        p.received = Money::fromYuan(100);
        p.refund = Money::fromYuan(45);
        return p;
    }
    test::TempProgram prog;
};

TEST_F(PaymentsTest, PaymentRowAndLinesAreWrittenTogether) {
    const QString lsh = recordPayment(db(), payment(3, {{"001", "保育费", "400"}, {"005", "伙食退费", "-45"}, {"004", "其它", ""}}));
    EXPECT_EQ(lsh, "20150500001");
    const auto row = db().queryOne(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("xh"), "20140001");
    EXPECT_EQ(row->integer("jfje"), 1200000);
    EXPECT_EQ(row->integer("ssje"), 1000000);
    EXPECT_EQ(row->integer("jmje"), 450000);
    EXPECT_EQ(row->text("jfsj"), "2015-05-20");
    EXPECT_EQ(row->text("jffs"), "现金");
    EXPECT_EQ(row->text("jfy"), "2015");
    EXPECT_EQ(row->text("jfm"), "3");
    EXPECT_EQ(row->text("jsf"), "否");
    EXPECT_EQ(row->text("djlb"), "1");
    const auto lines = db().query(QStringLiteral("select sfbm,jfxm,jfje,xh,jfy,jfm from jflsb where lsh=? order by id"), {lsh});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].integer("jfje"), 4000000);
    EXPECT_EQ(lines[1].integer("jfje"), -450000);
    EXPECT_TRUE(lines[2].isNull("jfje"));  // an empty amount stays empty
    EXPECT_EQ(lines[1].text("jfxm"), "伙食退费");
    EXPECT_EQ(lines[2].text("jfm"), "3");
    // The next payment takes the next number; card payments are "刷卡".
    Payment p = payment(4, {{"001", "保育费", "400"}});
    p.way = QStringLiteral("刷卡");
    const QString next = recordPayment(db(), p);
    EXPECT_EQ(next, "20150500002");
    EXPECT_EQ(db().scalar(QStringLiteral("select jffs from jfjl where lsh=?"), {next}).toString(), "刷卡");
}

TEST_F(PaymentsTest, ALineThatCannotBeWrittenLeavesNothing) {
    test::refuseWrites(db(), "fail_line", "jflsb", "new.sfbm='002'", "disk full");
    EXPECT_THROW(recordPayment(db(), payment(3, {{"001", "保育费", "400"}, {"002", "伙食费", "200"}, {"003", "书本费", "120"}})),
                 DbError);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jflsb")), 0);
    test::dropRefusal(db(), "fail_line", "jflsb");
    EXPECT_EQ(recordPayment(db(), payment(3, {{"002", "伙食费", "200"}})), "20150500001");
    EXPECT_EQ(count(QStringLiteral("select count(*) from jflsb")), 1);
}

// A child's item is paid once a month: a payment holding any item of the
// month paid already, or a month marked not charged, is refused whole before
// a number is drawn; other months, other children and temporary receipt lines
// are no hindrance.
TEST_F(PaymentsTest, AnItemOfAMonthIsPaidOnce) {
    test::ChildRow other;
    other.xh = "20140002";
    other.xm = "王五";
    other.sfgl = "001,002";
    test::addChild(db(), other);
    recordPayment(db(), payment(3, {{"001", "保育费", "400"}}));
    db().exec("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm,jflb) values('20150400009','校服',1000000,'lssj','20140001','2015','4','1')");
    markMonthFree(db(), "20140001", 2015, 6, "admin");
    struct Case {
        const char* what;
        const char* xh;
        int month;
        std::initializer_list<Line> lines;
        const char* refusedNaming;  // empty: recorded
    };
    const Case cases[] = {
        {"the same item again", "20140001", 3, {{"001", "保育费", "400"}}, "保育费（小票号20150500001"},
        {"paid item among new ones", "20140001", 3, {{"002", "伙食费", "200"}, {"001", "保育费", "400"}}, "李四2015年3月的保育费"},
        {"a month marked not charged", "20140001", 6, {{"002", "伙食费", "200"}}, "已标记为本月不收费（admin设置该幼儿本月不收费"},
        {"the item in another month", "20140001", 4, {{"001", "保育费", "400"}}, ""},
        {"another item of the month", "20140001", 3, {{"002", "伙食费", "200"}}, ""},
        {"the item for another child", "20140002", 3, {{"001", "保育费", "400"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Payment p = payment(c.month, c.lines);
        p.xh = QString::fromUtf8(c.xh);
        const int rows = count("select count(*) from jfjl"), lines = count("select count(*) from jflsb");
        const QString next = peeklsh(db());
        const QString expected = QString::fromUtf8(c.refusedNaming);
        if (expected.isEmpty()) {
            EXPECT_EQ(recordPayment(db(), p), next);
            continue;
        }
        try {
            recordPayment(db(), p);
            ADD_FAILURE() << "recorded";
        } catch (const AlreadySettled& e) {
            EXPECT_TRUE(e.message().contains(expected)) << qPrintable(e.message());
        }
        EXPECT_EQ(count("select count(*) from jfjl"), rows);
        EXPECT_EQ(count("select count(*) from jflsb"), lines);
        EXPECT_EQ(peeklsh(db()), next) << "no number drawn";
    }
    // A month is marked not charged once.
    EXPECT_THROW(markMonthFree(db(), "20140001", 2015, 6, "admin"), AlreadySettled);
    EXPECT_EQ(count("select count(*) from jfjl where djlb='0'"), 1);
}

TEST_F(PaymentsTest, DeletingAPaymentRemovesItsLinesAndReopensTheMonth) {
    const QString keep = recordPayment(db(), payment(1, {{"001", "保育费", "400"}, {"002", "伙食费", "0"}, {"003", "书本费", "120"}}));
    const QString gone = recordPayment(db(), payment(2, {{"001", "保育费", "400"}, {"002", "伙食费", "0"}}));
    EXPECT_EQ(openMonths(db(), mode(true), "20140001", prog.session().today()), (QVector<int>{3, 4}));
    EXPECT_EQ(deletePayment(db(), gone, app().yfm), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jflsb where lsh=?"), {gone}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jflsb where lsh=?"), {keep}), 3);
    EXPECT_EQ(openMonths(db(), mode(true), "20140001", prog.session().today()), (QVector<int>{2, 3, 4}));
    EXPECT_EQ(deletePayment(db(), QStringLiteral("nosuch"), app().yfm), 0);
}

TEST_F(PaymentsTest, FreeMonthMarkerClosesTheMonthButIsNoPayment) {
    const QString lsh = markMonthFree(db(), "20140001", 2015, 2, QStringLiteral("admin"));
    EXPECT_EQ(lsh, "20150500001");
    const auto row = db().queryOne(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("bz"), "admin设置该幼儿本月不收费");
    EXPECT_EQ(row->text("djlb"), "0");
    EXPECT_EQ(row->text("jfm"), "2");
    EXPECT_TRUE(row->isNull("jffs"));
    EXPECT_EQ(openMonths(db(), mode(true), "20140001", prog.session().today()), (QVector<int>{1, 3, 4}));
    EXPECT_TRUE(paymentHistory(db(), "20140001", 2015).isEmpty());
}

TEST_F(PaymentsTest, OpenMonthsFollowTheItemsLeftUnpaid) {
    // March: 保育费 and 书本费 paid, 伙食费 (named exactly so) left: closed.
    recordPayment(db(), payment(3, {{"001", "保育费", "400"}, {"003", "书本费", "120"}}));
    // April: 书本费 is not charged in April (a4 否); 保育费 unpaid: open.
    recordPayment(db(), payment(4, {{"002", "伙食费", "0"}}));
    // January: everything paid; the other grade's 校车费 does not count.
    recordPayment(db(), payment(1, {{"001", "保育费", "400"}, {"002", "伙食费", "0"}, {"003", "书本费", "120"}}));
    EXPECT_EQ(openMonths(db(), mode(true), "20140001", prog.session().today()), (QVector<int>{2, 4}));
}

struct OpenCase {
    const char* name;
    QDate today;
    QVariant rysj;
    QVector<int> expected;
};

TEST_F(PaymentsTest, OpenMonthsRange) {
    const OpenCase cases[] = {
        {"January examines nothing", QDate(2015, 1, 31), QDate(2014, 9, 1), {}},
        {"entered earlier: from January", QDate(2015, 4, 2), QDate(2014, 9, 1), {1, 2, 3}},
        {"entered this year: from the month of entry", QDate(2015, 4, 2), QDate(2015, 2, 15), {2, 3}},
        {"no entry date: from January", QDate(2015, 3, 1), QVariant(), {1, 2}},
        {"entered this month", QDate(2015, 4, 2), QDate(2015, 4, 1), {}},
    };
    for (const OpenCase& c : cases) {
        db().exec(QStringLiteral("update yeda set rysj=? where xh='20140001'"), {c.rysj});
        EXPECT_EQ(openMonths(db(), mode(true), "20140001", c.today), c.expected) << c.name;
    }
}

TEST_F(PaymentsTest, AMonthWithNothingDueIsNotOwed) {
    // No item in the child's list: nothing is due, though no payment row exists.
    addChild(db(), QStringLiteral("20150009"), QStringLiteral("空单"), QString(), QDate(2015, 3, 2));
    EXPECT_TRUE(openMonths(db(), mode(true), "20150009", prog.session().today()).isEmpty());
    // Items that come to 0 owe nothing either.
    EXPECT_EQ(openMonths(db(), mode(true), "20140001", prog.session().today()), (QVector<int>{1, 2, 3, 4}));
    db().exec(QStringLiteral("update sfxm set sfje=0"));
    EXPECT_TRUE(openMonths(db(), mode(true), "20140001", prog.session().today()).isEmpty());
    // Without any fee item nothing is owed.
    db().exec(QStringLiteral("delete from sfxm"));
    EXPECT_TRUE(openMonths(db(), mode(true), "20140001", prog.session().today()).isEmpty());
}

TEST_F(PaymentsTest, ARefundAloneNeverOpensAMonth) {
    addItem(db(), QStringLiteral("005"), QStringLiteral("伙食退费"), Money::fromYuan(15), QStringLiteral("小班"));
    db().exec(QStringLiteral("update yeda set sfgl='005', rysj=?, a3=4 where xh='20140001'"), {QDate(2015, 4, 1)});
    recordPayment(db(), payment(4, {{"001", "保育费", "400"}}));
    EXPECT_TRUE(openMonths(db(), mode(true), "20140001", prog.session().today()).isEmpty());
    EXPECT_TRUE(openMonths(db(), mode(false), "20140001", prog.session().today()).isEmpty());
}

TEST_F(PaymentsTest, NoMonthBeforeTheStartMonthIsOwed) {
    fees::FeeSettings s = mode(true);
    const QDate today = prog.session().today();  // 2015-05-20: January to April examined
    struct Case {
        const char* what;
        QDate start;
        QVector<int> expected;
    };
    const Case cases[] = {
        {"no start month: every month", QDate(), {1, 2, 3, 4}},
        {"started in March", QDate(2015, 3, 1), {3, 4}},
        {"started last year", QDate(2014, 9, 1), {1, 2, 3, 4}},
        {"started this month", QDate(2015, 5, 1), {}},
        {"started next year", QDate(2016, 1, 1), {}},
    };
    for (const Case& c : cases) {
        s.start = c.start;
        EXPECT_EQ(openMonths(db(), s, "20140001", today), c.expected) << c.what;
    }
}

TEST_F(PaymentsTest, HistoryNewestFirstWithoutMarkers) {
    prog.session().clock.fix(QDateTime(QDate(2015, 5, 3), QTime(8, 0)));
    const QString a = recordPayment(db(), payment(3, {{"001", "保育费", "400"}}));
    prog.session().clock.fix(QDateTime(QDate(2015, 5, 18), QTime(8, 0)));
    Payment p = payment(4, {{"001", "保育费", "400"}});
    p.received = Money::fromCents(35050);
    p.way = QStringLiteral("刷卡");
    const QString b = recordPayment(db(), p);
    markMonthFree(db(), "20140001", 2015, 2, QStringLiteral("admin"));
    const auto h = paymentHistory(db(), "20140001", 2015);
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].lsh, b);
    EXPECT_EQ(h[0].ssje, Money::fromCents(35050));
    EXPECT_EQ(h[0].jfsj, "2015-05-18");
    EXPECT_EQ(h[0].jffs, "刷卡");
    EXPECT_EQ(h[1].lsh, a);
    EXPECT_TRUE(paymentHistory(db(), "20140001", 2014).isEmpty());
}

}  // namespace
