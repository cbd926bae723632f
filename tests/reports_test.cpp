// Queries and statistics over a real encrypted database: the class payment
// status, settling a day and its detail with deleted payments, the income
// table with a temporary receipt, the overview (also through xinmiao-cli), and
// receipt numbers that stay used after a deletion.
#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>

#include "services/session.h"
#include "common/clock.h"
#include "db/database.h"
#include "db/numbers.h"
#include "db/schema.h"
#include "fees/payments.h"
#include "reports/classstatus.h"
#include "reports/overview.h"
#include "reports/settlement.h"
#include "reports/statistics.h"
#include "reports/ui/frm_sftj.h"
#include "db/seatlock.h"
#include "support/scriptedmessenger.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::reports;

namespace {

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2015, 5, 20), QTime(9, 30)));
        app().yfm = QStringLiteral("admin");
        // The start-up's grade 新生年级 stays first.
        for (const char* g : {"小班", "中班", "大班"}) db().exec(QStringLiteral("insert into nj(njmc) values(?)"), {QString::fromUtf8(g)});
        db().exec(QStringLiteral("insert into bj(bjmc,njmc) values('小一班','小班')"));
        db().exec(QStringLiteral("insert into bj(bjmc,njmc) values('大一班','大班')"));
        addItem(QStringLiteral("001"), QStringLiteral("保育费"), 400);
        addItem(QStringLiteral("002"), QStringLiteral("书本费"), 100);
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    Database& db() { return prog.db(); }

    void addItem(const QString& code, const QString& name, int yuan) {
        QString cols = QStringLiteral("sfbm,sfxm,sflx,sfje,yybj"), marks = QStringLiteral("?,?,?,?,?");
        Params p{code, name, QStringLiteral("月"), QVariant::fromValue(Money::fromYuan(yuan)), QStringLiteral("全部年级")};
        for (int i = 1; i <= 12; ++i) {
            cols += QStringLiteral(",a%1").arg(i);
            marks += QStringLiteral(",?");
            p << QStringLiteral("是");
        }
        db().exec(QStringLiteral("insert into sfxm(%1) values(%2)").arg(cols, marks), p);
    }
    void addChild(const QString& xh, const QString& xm, const QString& nj, const QString& bj, bool left = false) {
        db().exec(QStringLiteral("insert into yeda(xh,xm,nj,bj,sfgl,isly,a4) values(?,?,?,?,'001,002',?,20)"),
                  {xh, xm, nj, bj, left ? 1 : 0});
    }
    QString pay(const QString& xh, int month, bool cash, int yuan) {
        Payment p;
        p.xh = xh;
        p.year = 2015;
        p.month = month;
        p.due = Money::fromYuan(yuan);
        p.received = Money::fromYuan(yuan);
        p.way = cash ? QStringLiteral("现金") : QStringLiteral("刷卡");
        p.lines = {{QStringLiteral("001"), QStringLiteral("保育费"), Money::fromYuan(yuan)}};
        return recordPayment(db(), p);
    }

    test::TempProgram prog;
};

TEST_F(ReportsTest, ClassStatusSummaryWithAndWithoutNotChargedChildren) {
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    pay(QStringLiteral("1"), 5, true, 500);
    const QDate may(2015, 5, 1), today(2015, 5, 20);

    ClassStatus s = classStatus(db(), app().settings(), QStringLiteral("小一班"), may, today);
    ASSERT_EQ(s.rows.size(), 3);
    EXPECT_TRUE(s.rows[0].paid);
    EXPECT_EQ(s.rows[0].items, "保育费:500元");
    EXPECT_FALSE(s.rows[1].paid);
    EXPECT_EQ(s.rows[1].total, "500");
    EXPECT_EQ(s.rows[1].days, 20);
    EXPECT_EQ(s.summary, "<font color=\"#FF0000\" size=\"10\">小一班共计3人，已缴费1人,缴费合计:500元;未缴费：2人,"
                         "未缴费合计:1000元。</font>");

    markMonthFree(db(), QStringLiteral("3"), 2015, 5, QStringLiteral("admin"));
    s = classStatus(db(), app().settings(), QStringLiteral("小一班"), may, today);
    ASSERT_EQ(s.rows.size(), 2);  // the child not charged is neither paid nor unpaid
    EXPECT_EQ(s.summary, "<font color=\"#FF0000\" size=\"10\">小一班共计3人，已缴费1人,缴费合计:500元;未缴费：1人,"
                         "未缴费合计:500元，无需缴费：1人。</font>");

    EXPECT_TRUE(classStatus(db(), app().settings(), QStringLiteral("大一班"), may, today).noChildren);
}

TEST_F(ReportsTest, SettlingADayKeepsEarlierSettlementsAndListsDeletedPaymentsAsVoid) {
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    pay(QStringLiteral("1"), 5, true, 500);
    pay(QStringLiteral("2"), 5, false, 300);
    const QString voided = pay(QStringLiteral("2"), 4, true, 80);
    ASSERT_EQ(deletePayment(db(), voided, QStringLiteral("会计")), 1);

    QVector<DayRow> days = dayList(db());
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].count, 2);
    EXPECT_EQ(days[0].received, Money::fromYuan(800));
    const QDateTime first(QDate(2015, 5, 20), QTime(0, 0));
    EXPECT_EQ(settleDay(db(), days[0], first), SettleOutcome::Settled);

    // A later payment of the same day stays unsettled, listed apart.
    pay(QStringLiteral("1"), 4, true, 50);
    days = dayList(db());
    ASSERT_EQ(days.size(), 2);
    const auto settled = std::find_if(days.begin(), days.end(), [](const DayRow& d) { return d.jsf == "是"; });
    const auto open = std::find_if(days.begin(), days.end(), [](const DayRow& d) { return d.jsf == "否"; });
    ASSERT_NE(settled, days.end());
    ASSERT_NE(open, days.end());
    EXPECT_EQ(settled->jssj, "2015-05-20 00:00:00");
    EXPECT_EQ(open->count, 1);
    EXPECT_EQ(settleDay(db(), *settled, first), SettleOutcome::AlreadySettled);

    // Settling the rest under a later working date leaves the first stamp alone.
    EXPECT_EQ(settleDay(db(), *open, QDateTime(QDate(2015, 5, 21), QTime(0, 0))), SettleOutcome::Settled);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from jfjl where jssj='2015-05-20 00:00:00'")).toInt(), 2);

    const SettlementDetail d = settlementDetail(db(), QStringLiteral("2015-05-20 00:00:00"));
    ASSERT_EQ(d.rows.size(), 3);
    EXPECT_EQ(d.way(QStringLiteral("现金")).count, 1);
    EXPECT_EQ(d.way(QStringLiteral("刷卡")).count, 1);
    EXPECT_TRUE(d.rows[2].voided);
    EXPECT_EQ(d.rows[2].lsh, voided);
    EXPECT_EQ(d.rows[2].jffs, "作废");
    EXPECT_TRUE(d.rows[2].items.contains(QStringLiteral("会计")));
    EXPECT_EQ(d.rows[0].items, "保育费:500元(2015年5月)");
    EXPECT_EQ(d.summary, "<font color=\"#FF0000\" size=\"12\">现金1人,应收:500元,实收:500元;刷卡1人,应收:300元,实收:300元。"
                         "共计:2人,应收金额:800元,实收金额:800元。作废1笔,原实收金额:80元(不计入合计)。</font>");
}

TEST_F(ReportsTest, IncomeTableOfAMonthPutsATemporaryReceiptInItsGradeColumn) {
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("丁"), QStringLiteral("大班"), QStringLiteral("大一班"));
    pay(QStringLiteral("1"), 5, true, 400);
    pay(QStringLiteral("2"), 5, true, 350);
    db().exec(QStringLiteral("insert into jfjl(xh,jfje,ssje,jfsj,jffs,lsh,jsf,djlb) values('1',?,?,'2015-05-20','现金',"
                             "'20150599001','否','2')"),
              {QVariant::fromValue(Money::fromYuan(60)), QVariant::fromValue(Money::fromYuan(60))});
    db().exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values('20150599001','园服',?,'lssj','1',"
                             "'2015','5')"),
              {QVariant::fromValue(Money::fromYuan(60))});

    const IncomeTable t = incomeTable(db(), QStringLiteral("2015-05"), QStringLiteral("2015年5月"));
    ASSERT_EQ(t.grades, (QStringList{"新生年级", "小班", "中班", "大班"}));
    ASSERT_EQ(t.items, (QStringList{"保育费", "书本费", "临时收费"}));
    EXPECT_EQ(t.cells[0][1], Money::fromYuan(400));
    EXPECT_FALSE(t.cells[0][2].has_value());  // a grade without payments stays blank
    EXPECT_EQ(t.cells[0][3], Money::fromYuan(350));
    EXPECT_EQ(t.cells[2][1], Money::fromYuan(60));
    EXPECT_FALSE(t.cells[2][3].has_value());
    EXPECT_EQ(t.gradeTotals[1], Money::fromYuan(460));
    EXPECT_EQ(t.gradeTotals[2], Money());
    EXPECT_EQ(t.grandTotal, Money::fromYuan(810));
    EXPECT_EQ(t.remark, "<font color=\"#FF0000\" size=\"10\">备注：2015年5月应收金额:810元,实收金额:810元(现金:810元,刷卡:0元)。</font>");
    // Another month, and a month chosen before any year, match nothing.
    EXPECT_EQ(incomeTable(db(), QStringLiteral("2015-04"), QStringLiteral("2015年4月")).grandTotal, Money());
    EXPECT_EQ(incomeTable(db(), QStringLiteral("-05"), QStringLiteral("年5月")).grandTotal, Money());
}

TEST_F(ReportsTest, OverviewOfAnEmptyKindergartenAndOfAGradeWithoutChildren) {
    Overview o = computeOverview(db(), app().settings(), 2015, 5);
    EXPECT_EQ(overviewLines(o), (QStringList{"在园幼儿0名", "    新生年级0名", "    小班0名", "    中班0名", "    大班0名",
                                              "本月应收总金额0元", "    新生年级0元", "    小班0元", "    中班0元", "    大班0元"}));

    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("3"), QStringLiteral("丁"), QStringLiteral("大班"), QStringLiteral("大一班"));
    addChild(QStringLiteral("4"), QStringLiteral("戊"), QStringLiteral("大班"), QStringLiteral("大一班"), true);
    pay(QStringLiteral("1"), 5, true, 500);  // paid or not, the month's due counts
    o = computeOverview(db(), app().settings(), 2015, 5);
    EXPECT_EQ(overviewLines(o), (QStringList{"在园幼儿3名", "    新生年级0名", "    小班2名", "    中班0名", "    大班1名",
                                              "本月应收总金额1500.0元", "    新生年级0元", "    小班1000.0元", "    中班0元",
                                              "    大班500.0元"}));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sftemp")).toInt(), 3);
    // The report without its screen (the command line's) gives the same figures
    // and writes nothing: the screen's rows stay as they were.
    db().exec(QStringLiteral("delete from sftemp where xh=?"), {QStringLiteral("3")});
    EXPECT_EQ(overviewLines(computeOverview(db(), app().settings(), 2015, 5, {}, Scratch::None)), overviewLines(o));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sftemp")).toInt(), 2);

    // The same figures headless.
    prog.close();
    QString out, err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("overview"), QStringLiteral("2015-05-09")},
                           &out, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(out.trimmed().toStdString(), "{\"month\":\"2015-05\",\"children\":3,\"total\":\"1500.0\",\"grades\":["
                             "{\"nj\":\"新生年级\",\"children\":0,\"total\":\"0\"},{\"nj\":\"小班\",\"children\":2,\"total\":\"1000.0\"},{\"nj\":\"中班\",\"children\":0,"
                             "\"total\":\"0\"},{\"nj\":\"大班\",\"children\":1,\"total\":\"500.0\"}]}");
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("overview"), QStringLiteral("2015-13-01")},
                           &out, &err),
              1);
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), prog.path(), QStringLiteral("overview")}, &out, &err), 2);
}

TEST_F(ReportsTest, ADeletedReceiptNumberIsNeverHandedOutAgain) {
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    pay(QStringLiteral("1"), 3, true, 100);
    const QString newest = pay(QStringLiteral("1"), 4, true, 100);
    deletePayment(db(), newest, app().yfm);
    EXPECT_EQ(db().scalar(QStringLiteral("select zfr from zfjl where lsh=?"), {newest}).toString(), "admin");
    EXPECT_NE(peeklsh(db()), newest);  // shown, not taken
    EXPECT_EQ(pay(QStringLiteral("1"), 4, true, 100), "20150500003");
    // The database itself refuses a number twice.
    EXPECT_THROW(db().exec(QStringLiteral("insert into jfjl(xh,lsh,djlb) values('1','20150500001','1')")), DbError);
}

TEST_F(ReportsTest, DuplicateReceiptNumbersOfAnOlderDatabaseAreReportedAndKept) {
    db().exec(QStringLiteral("drop index ux_jfjl_lsh"));
    db().exec(QStringLiteral("insert into jfjl(xh,lsh,djlb) values('1','20150500007','1')"));
    db().exec(QStringLiteral("insert into jfjl(xh,lsh,djlb) values('2','20150500007','1')"));
    db().exec(QStringLiteral("insert into jfjl(xh,lsh,djlb) values('3','','1')"));
    migrate(db());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from jfjl")).toInt(), 3);
    EXPECT_EQ(receiptNumberProblems(db()), (QStringList{"有1条缴费记录没有收据号", "收据号20150500007重复2次"}));
    EXPECT_FALSE(db().dialect().indexExists(QStringLiteral("ux_jfjl_lsh")));

    // Once the office has sorted them out, the next start builds the index.
    db().exec(QStringLiteral("update jfjl set lsh='20150500008' where xh='2'"));
    migrate(db());
    EXPECT_TRUE(db().dialect().indexExists(QStringLiteral("ux_jfjl_lsh")));
    EXPECT_EQ(receiptNumberProblems(db()), QStringList{"有1条缴费记录没有收据号"});
}

}  // namespace

// A till is counted against the money taken: the summary gives, for cash and
// for card, what was due and what was received side by side.
TEST_F(ReportsTest, SettlementSummaryShowsReceivedBesideDuePerWayOfPayment) {
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    pay(QStringLiteral("1"), 5, true, 400);
    Payment p;
    p.xh = QStringLiteral("2");
    p.year = 2015;
    p.month = 5;
    p.due = Money::fromYuan(2055);
    p.received = Money::parse(QStringLiteral("2031.75")).value();
    p.way = QStringLiteral("刷卡");
    p.lines = {{QStringLiteral("001"), QStringLiteral("保育费"), Money::fromYuan(2055)}};
    recordPayment(db(), p);
    const QVector<DayRow> days = dayList(db());
    ASSERT_EQ(days.size(), 1);
    ASSERT_EQ(settleDay(db(), days[0], QDateTime(QDate(2015, 5, 20), QTime(0, 0))), SettleOutcome::Settled);

    const SettlementDetail d = settlementDetail(db(), QStringLiteral("2015-05-20 00:00:00"));
    EXPECT_EQ(d.way(QStringLiteral("现金")).received, Money::fromYuan(400));
    EXPECT_EQ(d.way(QStringLiteral("刷卡")).due, Money::fromYuan(2055));
    EXPECT_EQ(d.way(QStringLiteral("刷卡")).received.toPlain(), "2031.75");
    EXPECT_TRUE(d.summary.contains(QStringLiteral("现金1人,应收:400元,实收:400元;刷卡1人,应收:2055元,实收:2031.75元。")))
        << d.summary.toStdString();
    EXPECT_TRUE(d.summary.contains(QStringLiteral("应收金额:2455元,实收金额:2431.75元。"))) << d.summary.toStdString();
}

// Every way of payment has its own 应收 and 实收 in the settlement and the
// statistics, to the fen; 现金 and 刷卡 are always listed (an older day reads
// as it always did), the other ways when they have a payment, in the order
// of paymentWays(). A way written otherwise in older data counts as 刷卡.
TEST_F(ReportsTest, SettlementAndStatisticsSplitEveryWayOfPayment) {
    const struct { const char* xh; const char* way; const char* due; const char* received; } payments[] = {
        {"1", "现金", "400", "400"},       {"2", "微信", "350.5", "350.5"}, {"3", "微信", "120", "119.99"},
        {"4", "银行转账", "1000", "1000"}, {"5", " 刷卡 ", "80", "80"},     {"6", "信用卡", "0.01", "0.01"},
    };
    for (const auto& c : payments) {
        addChild(QString::fromUtf8(c.xh), QStringLiteral("童") + c.xh, QStringLiteral("小班"), QStringLiteral("小一班"));
        Payment p;
        p.xh = QString::fromUtf8(c.xh);
        p.year = 2015;
        p.month = 5;
        p.due = Money::parse(QString::fromUtf8(c.due)).value();
        p.received = Money::parse(QString::fromUtf8(c.received)).value();
        p.way = QString::fromUtf8(c.way);
        p.lines = {{QStringLiteral("001"), QStringLiteral("保育费"), p.due}};
        ASSERT_FALSE(recordPayment(db(), p).isEmpty());
    }
    // Stored as given, read back the same.
    EXPECT_EQ(db().scalar(QStringLiteral("select jffs from jfjl where xh='4'")).toString(), "银行转账");
    const QVector<DayRow> days = dayList(db());
    ASSERT_EQ(days.size(), 1);
    ASSERT_EQ(settleDay(db(), days[0], QDateTime(QDate(2015, 5, 20), QTime(18, 0))), SettleOutcome::Settled);
    const SettlementDetail d = settlementDetail(db(), QStringLiteral("2015-05-20 18:00:00"));

    const struct { const char* way; int count; const char* due; const char* received; } expected[] = {
        {"现金", 1, "400", "400"}, {"刷卡", 2, "80.01", "80.01"}, {"微信", 2, "470.5", "470.49"}, {"银行转账", 1, "1000", "1000"},
    };
    ASSERT_EQ(d.ways.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].way);
        EXPECT_EQ(d.ways[i].way, QString::fromUtf8(expected[i].way));
        EXPECT_EQ(d.ways[i].count, expected[i].count);
        EXPECT_EQ(d.ways[i].due.toPlain(), expected[i].due);
        EXPECT_EQ(d.ways[i].received.toPlain(), expected[i].received);
    }
    EXPECT_EQ(d.way(QStringLiteral("支付宝")).count, 0);
    EXPECT_EQ(d.due.toPlain(), "1950.51");
    EXPECT_EQ(d.received.toPlain(), "1950.5");
    EXPECT_EQ(d.summary, "<font color=\"#FF0000\" size=\"12\">现金1人,应收:400元,实收:400元;刷卡2人,应收:80.01元,实收:80.01元;"
                         "微信2人,应收:470.5元,实收:470.49元;银行转账1人,应收:1000元,实收:1000元。"
                         "共计:6人,应收金额:1950.51元,实收金额:1950.5元。</font>");
    EXPECT_EQ(settlementSplitText(d), "现金：应收400元，实收400元；刷卡：应收80.01元，实收80.01元；"
                                      "微信：应收470.5元，实收470.49元；银行转账：应收1000元，实收1000元");

    const IncomeTable t = incomeTable(db(), QStringLiteral("2015-05"), QStringLiteral("2015年5月"));
    ASSERT_EQ(t.ways.size(), 4);
    EXPECT_EQ(t.ways[2].way, "微信");
    EXPECT_EQ(t.ways[2].received.toPlain(), "470.49");
    EXPECT_EQ(t.remark, "<font color=\"#FF0000\" size=\"10\">备注：2015年5月应收金额:1950.51元,实收金额:1950.5元"
                        "(现金:400元,刷卡:80.01元,微信:470.49元,银行转账:1000元)。</font>");
}

// Each settlement keeps the time it was made, so two settlements of one day,
// on two seats (two connections to the data), are two records with their own
// amounts; a seat settling a day another seat settled since it read its list
// is told so, and so is one whose day was deleted meanwhile.
TEST_F(ReportsTest, TwoSettlementsOfADayOnTwoSeatsAreTwoRecords) {
    for (const char* xh : {"1", "2", "3", "4"})
        addChild(QString::fromUtf8(xh), QStringLiteral("童") + QString::fromUtf8(xh), QStringLiteral("小班"), QStringLiteral("小一班"));
    Database office;
    prog.openAnother(office);
    const QDate day(2015, 5, 20);
    pay(QStringLiteral("1"), 5, true, 500);
    const QVector<DayRow> seenAtTheDesk = dayList(db());

    QString noon;
    EXPECT_EQ(settleDay(office, dayList(office)[0], QDateTime(day, QTime(12, 0, 5)), &noon), SettleOutcome::Settled);
    EXPECT_EQ(noon, "2015-05-20 12:00:05");
    // The desk's list still shows the day open: nothing is left to settle.
    ASSERT_EQ(seenAtTheDesk.size(), 1);
    EXPECT_EQ(settleDay(db(), seenAtTheDesk[0], QDateTime(day, QTime(12, 0, 9))), SettleOutcome::SettledMeanwhile);

    // More payments, settled by the desk in the very second of the office's
    // settlement (the two PCs' clocks agree), and again in the evening.
    pay(QStringLiteral("2"), 5, false, 300);
    const auto open = [](Database& d) {
        for (const DayRow& r : dayList(d))
            if (r.jsf == QStringLiteral("否")) return r;
        return DayRow{};
    };
    QString second, evening;
    EXPECT_EQ(settleDay(db(), open(db()), QDateTime(day, QTime(12, 0, 5)), &second), SettleOutcome::Settled);
    EXPECT_EQ(second, "2015-05-20 12:00:06");
    pay(QStringLiteral("3"), 5, true, 200);
    pay(QStringLiteral("4"), 5, true, 25);
    EXPECT_EQ(settleDay(office, open(office), QDateTime(day, QTime(17, 30, 0)), &evening), SettleOutcome::Settled);

    const QVector<DayRow> days = dayList(db());
    ASSERT_EQ(days.size(), 3);
    const struct {
        QString jssj;
        int count;
        int yuan;
    } expected[] = {{evening, 2, 225}, {second, 1, 300}, {noon, 1, 500}};  // latest first
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(days[i].jfsj, "2015-05-20");
        EXPECT_EQ(days[i].jsf, "是");
        EXPECT_EQ(days[i].jssj, expected[i].jssj);
        EXPECT_EQ(days[i].count, expected[i].count);
        EXPECT_EQ(days[i].received, Money::fromYuan(expected[i].yuan));
        const SettlementDetail d = settlementDetail(office, expected[i].jssj);
        EXPECT_EQ(d.rows.size(), expected[i].count);
        EXPECT_EQ(d.received, Money::fromYuan(expected[i].yuan));
    }

    // A day whose only payment was deleted after the list was read.
    prog.session().clock.fix(QDateTime(QDate(2015, 5, 21), QTime(8, 0)));
    const QString gone = pay(QStringLiteral("1"), 4, true, 80);
    const DayRow listed = open(db());
    ASSERT_EQ(listed.jfsj, "2015-05-21");
    ASSERT_EQ(deletePayment(office, gone, QStringLiteral("会计")), 1);
    EXPECT_EQ(settleDay(db(), listed, QDateTime(QDate(2015, 5, 21), QTime(9, 0))), SettleOutcome::NothingLeft);
}

// The settlement screen says why it did not settle: another seat holding the
// settling lock (a server's seats), another seat having settled the day since
// the list was read; a settlement made says so and is listed with its time.
TEST_F(ReportsTest, TheSettlementScreenSaysWhyItDidNotSettle) {
    test::ensureApp();
    ScriptedMessenger msgs{prog.session()};
    addChild(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("小班"), QStringLiteral("小一班"));
    addChild(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"));
    pay(QStringLiteral("1"), 5, true, 500);
    Database office;
    prog.openAnother(office);
    Tfrm_sftj screen(app());
    screen.show();
    ASSERT_EQ(screen.days().size(), 1);
    screen.DBAdvGrid1->selectRow(0);

    if (db().isServer()) {
        {
            SeatLock settling(office);
            msgs.answer(true);  // 确定结算…吗？
            screen.settle();
        }
        EXPECT_TRUE(msgs.lastText().startsWith(QStringLiteral("另一台电脑正在结算"))) << msgs.lastText().toStdString();
        EXPECT_EQ(msgs.lastText(), SeatBusy().message());
        EXPECT_EQ(screen.days()[0].jsf, "否");
    }

    ASSERT_EQ(settleDay(office, dayList(office)[0], QDateTime(QDate(2015, 5, 20), QTime(9, 10))), SettleOutcome::Settled);
    msgs.answer(true);
    screen.settle();  // its list still shows the day open
    EXPECT_EQ(msgs.lastText(), settleOutcomeText(SettleOutcome::SettledMeanwhile));
    EXPECT_NE(msgs.lastText(), "结算失败！。");
    EXPECT_EQ(msgs.shown().back().icon, MsgIcon::Warning);
    ASSERT_EQ(screen.days().size(), 1);  // read again
    EXPECT_EQ(screen.days()[0].jssj, "2015-05-20 09:10:00");

    // A later payment of the day, settled here at the clock's time.
    pay(QStringLiteral("2"), 5, false, 300);
    screen.show_sfqktj();
    ASSERT_EQ(screen.days().size(), 2);
    const int openRow = screen.days()[0].jsf == QStringLiteral("否") ? 0 : 1;
    screen.DBAdvGrid1->selectRow(openRow);
    msgs.answer(true);
    screen.settle();
    EXPECT_EQ(msgs.lastText(), "结算成功！。\n现金：应收0元，实收0元；刷卡：应收300元，实收300元");
    ASSERT_EQ(screen.days().size(), 2);
    QStringList stamps;
    for (const DayRow& d : screen.days()) stamps << d.jssj;
    EXPECT_EQ(stamps, QStringList({"2015-05-20 09:30:00", "2015-05-20 09:10:00"}));
    EXPECT_EQ(screen.DBAdvGrid1->item(0, 5)->text(), "2015-05-20 09:30:00");
    screen.dayClicked(0);
    EXPECT_EQ(screen.detailTitle(), "结算明细表(结算时间：2015-05-20 09:30:00)");
    EXPECT_EQ(screen.detail().received, Money::fromYuan(300));
}
