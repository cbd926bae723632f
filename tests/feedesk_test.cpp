// The fee desk without any widget: a real program folder, scripted messages,
// and a recording stand-in for what follows a payment.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "db/database.h"
#include "fees/feedesk.h"
#include "fees/payments.h"
#include "support/testsupport.h"
#include "users/permissions.h"

using namespace xm;
using fees::FeeDesk;

namespace {

struct AfterPayment : fees::PaymentFollowUp {
    QStringList printed, mailed, drawer;
    QVector<QPair<Money, Money>> announced;
    void announce(Money due, Money received) override { announced << qMakePair(due, received); }
    bool printReceipt(const QString& lsh) override {
        printed << lsh;
        return printerWorks;
    }
    bool printerWorks = true;
    bool mailReceipt(const QString& lsh, const QString& xh) override {
        mailed << lsh + QLatin1Char('/') + xh;
        return true;
    }
    void openCashDrawer(const QString& jffs) override { drawer << jffs; }
    bool nothing() const { return printed.isEmpty() && mailed.isEmpty() && drawer.isEmpty() && announced.isEmpty(); }
};

class FeeDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        app().yfm = QStringLiteral("admin");
        Database& db = prog.db();
        test::addFeeItem(db, "001", "保育费", Money::fromYuan(400), "小班");
        test::addFeeItem(db, "002", "伙食费", Money::fromYuan(10), "全部年级");
        test::addFeeItem(db, "003", "书本费", Money::fromYuan(120), "全部年级");
        test::addFeeItem(db, "004", "其它费用", Money(), "全部年级");
        test::ChildRow c;
        c.xh = "20140002";
        c.xm = "李四";
        c.sfgl = "001,002,003";
        c.rysj = QDate(2014, 9, 1);
        c.days = {{1, 20}, {2, 20}};
        test::addChild(db, c);
    }
    int count(const QString& sql) { return prog.db().scalar(sql).toInt(); }
    int lineOf(const QString& code) const {
        for (int i = 0; i < desk.lines().size(); ++i)
            if (desk.lines()[i].sfbm == code) return i;
        return -1;
    }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    FeeDesk desk{app()};
    AfterPayment after;
};

TEST_F(FeeDeskTest, FullPaymentRecordsEveryTickedLineAndStartsWhatFollows) {
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    EXPECT_EQ(desk.caption(), "李四2015年3月缴费详情");
    EXPECT_EQ(desk.month(), QDate(2015, 3, 1));
    EXPECT_EQ(desk.due(), Money::fromYuan(720));  // 400 + 10 x 20 + 120
    desk.setCash(Money::fromYuan(800));
    EXPECT_EQ(desk.change(), Money::fromYuan(80));
    EXPECT_EQ(desk.received(), Money::fromYuan(720));

    const QString lsh = desk.payAndPrint(after);
    EXPECT_EQ(lsh, "20150300001");
    // The receipt printed: the success shows in the status bar, no box to close.
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join('\n').toStdString();
    EXPECT_EQ(prog.session().statusText[4], "缴费成功！");
    const auto row = prog.db().queryOne("select * from jfjl");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer("jfje"), 7200000);
    EXPECT_EQ(row->integer("ssje"), 7200000);
    EXPECT_EQ(row->text("jfy") + "/" + row->text("jfm"), "2015/3");
    EXPECT_EQ(row->text("jffs"), "现金");
    EXPECT_EQ(count("select count(*) from jflsb where lsh='20150300001'"), 3);
    EXPECT_EQ(prog.db().scalar("select jfje from jflsb where sfbm='002'").toLongLong(), 2000000);
    EXPECT_EQ(after.printed, QStringList{lsh});
    EXPECT_EQ(after.drawer, QStringList{"现金"});
    ASSERT_EQ(after.announced.size(), 1);
    EXPECT_EQ(after.announced[0], qMakePair(Money::fromYuan(720), Money::fromYuan(720)));
    EXPECT_TRUE(after.mailed.isEmpty());
    // Settled: the cash is cleared and the month's lines are worked out again.
    EXPECT_EQ(desk.cash(), Money());
    EXPECT_EQ(desk.change(), Money());
    EXPECT_EQ(desk.due(), Money());
    EXPECT_TRUE(desk.lines()[lineOf("001")].paid);
    EXPECT_FALSE(desk.lines()[lineOf("001")].ticked);
    // Ticking a paid item again is refused.
    EXPECT_EQ(desk.setTicked(lineOf("003"), true), FeeDesk::Tick::AlreadyPaid);
    EXPECT_EQ(msg.lastText(), "该项收费本月已收取过了。");
    EXPECT_EQ(desk.due(), Money());
    // Nothing ticked: nothing is recorded, nothing is said.
    msg.clear();
    EXPECT_TRUE(desk.payAndPrint(after).isEmpty());
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_EQ(count("select count(*) from jfjl"), 1);
}

TEST_F(FeeDeskTest, ShortCashAsksAboutTheDiscountAndRecordsWhatWasReceived) {
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    desk.setTicked(lineOf("001"), false);
    desk.setTicked(lineOf("002"), false);
    EXPECT_EQ(desk.due(), Money::fromYuan(120));
    desk.setPaidInCash(false);
    desk.setCash(Money::fromYuan(100));
    EXPECT_EQ(desk.change(), Money::fromYuan(-20));
    EXPECT_EQ(desk.received(), Money::fromYuan(100));

    msg.answer(false);
    EXPECT_TRUE(desk.payAndPrint(after).isEmpty());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, "是否优惠：20元？");
    EXPECT_TRUE(msg.shown()[0].question);
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    EXPECT_TRUE(after.nothing());
    EXPECT_EQ(desk.received(), Money::fromYuan(100));  // kept for another try

    // The receipt did not print: the success is said in a message.
    msg.clear();
    msg.answer(true);
    after.printerWorks = false;
    EXPECT_EQ(desk.payAndPrint(after), "20150300001");
    EXPECT_EQ(msg.texts(), (QStringList{"是否优惠：20元？", "缴费成功！"}));
    const auto row = prog.db().queryOne("select jfje,ssje,jffs from jfjl");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer("jfje"), 1200000);
    EXPECT_EQ(row->integer("ssje"), 1000000);
    EXPECT_EQ(row->text("jffs"), "刷卡");
    EXPECT_TRUE(prog.db().scalar("select xjje from jfjl").isNull());  // no cash handed over
    EXPECT_EQ(after.drawer, QStringList{"刷卡"});
    EXPECT_EQ(count("select count(*) from jflsb"), 1);
}

// Enter at the counter: one question names the child, the month, what is due,
// what was handed over and the change (or the discount when short); no cash
// typed is the exact amount.
TEST_F(FeeDeskTest, TheCounterAsksOnceNamingChildMonthAmountsAndChange) {
    struct Case {
        int cash;  // yuan typed into 现金; 0 = nothing typed
        const char* question;
        qint64 received;  // ssje stored, ten-thousandths
        qint64 handed;    // xjje stored: the cash handed over, for the receipt's change
    };
    const Case cases[] = {
        {0, "确认收费：李四 2015年3月 应收720元 实收720元 找零0元", 7200000, 7200000},
        {800, "确认收费：李四 2015年3月 应收720元 实收800元 找零80元", 7200000, 8000000},
        {700, "确认收费：李四 2015年3月 应收720元 实收700元 优惠20元", 7000000, 7000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cash);
        prog.db().exec("delete from jflsb");
        prog.db().exec("delete from jfjl");
        ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
        desk.setCash(Money::fromYuan(c.cash));
        EXPECT_EQ(desk.confirmation(), QString::fromUtf8(c.question));
        // No: nothing is written, the desk keeps the child and the cash.
        msg.clear();
        msg.answer(false);
        EXPECT_TRUE(desk.confirmAndPay(after).isEmpty());
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.question)});
        EXPECT_TRUE(msg.shown()[0].yesDefault);
        EXPECT_EQ(count("select count(*) from jfjl"), 0);
        // Yes: recorded at once; the discount is not asked a second time.
        msg.clear();
        msg.answer(true);
        EXPECT_FALSE(desk.confirmAndPay(after).isEmpty());
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.question)});
        EXPECT_EQ(prog.db().scalar("select ssje from jfjl").toLongLong(), c.received);
        EXPECT_EQ(prog.db().scalar("select xjje from jfjl").toLongLong(), c.handed);
    }
    // Nothing due: nothing is asked.
    msg.clear();
    EXPECT_TRUE(desk.confirmAndPay(after).isEmpty());
    EXPECT_TRUE(msg.shown().isEmpty());
}

TEST_F(FeeDeskTest, RefundLineLowersTheDueAmountAndIsStoredNegative) {
    test::addFeeItem(prog.db(), "005", "伙食退费", Money::fromYuan(15), "小班");
    prog.db().exec("update yeda set sfgl='002,005', a2=3 where xh='20140002'");
    app().settings().writeBool("qqts", "kqfs", false);  // counts are days absent
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    EXPECT_EQ(desk.lines()[lineOf("005")].amount, Money::fromYuan(-45));
    EXPECT_EQ(desk.due(), Money::fromYuan(165));  // 10 x 21 - 15 x 3
    EXPECT_EQ(desk.refund(), Money::fromYuan(45));
    desk.setAnnounce(false);
    ASSERT_FALSE(desk.payAndMail(after).isEmpty());
    EXPECT_EQ(prog.db().scalar("select jmje from jfjl").toLongLong(), 450000);
    EXPECT_EQ(prog.db().scalar("select jfje from jflsb where sfbm='005'").toLongLong(), -450000);
    EXPECT_TRUE(after.announced.isEmpty());
    EXPECT_EQ(after.mailed, QStringList{"20150300001/20140002"});
}

TEST_F(FeeDeskTest, AMonthOtherThanTheWorkingMonth) {
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 1, 15)));
    EXPECT_EQ(desk.caption(), "李四2015年1月缴费详情");
    EXPECT_EQ(desk.month(), QDate(2015, 1, 15));
    ASSERT_EQ(desk.payAndMail(after), "20150300001");  // numbered by the day of payment
    EXPECT_EQ(prog.db().scalar("select jfy||'/'||jfm from jfjl").toString(), "2015/1");
    EXPECT_EQ(count("select count(*) from jflsb where jfm='1'"), 3);
    EXPECT_EQ(desk.month(), QDate(2015, 3, 10));  // 缴费+电邮 shows the current month afresh

    // 补收欠费 of February: the question lists the lines, then they are paid and
    // the list shows the current month again.
    msg.clear();
    msg.answer(true);
    ASSERT_EQ(desk.collectArrears("20140002", QDate(2015, 2, 1), after), "20150300002");
    EXPECT_EQ(msg.shown()[0].text,
              "李四2015年2月缴费详情\n\r001|保育费:400元\n\r002|伙食费:200元\n\r003|书本费:120元\n\r应金额：720元\n\r"
              "确定要补收欠费吗？");
    EXPECT_EQ(count("select count(*) from jflsb where jfm='2'"), 3);
    EXPECT_EQ(desk.month(), QDate(2015, 3, 10));
    EXPECT_EQ(desk.due(), Money::fromYuan(720));  // March is still open
}

TEST_F(FeeDeskTest, AFailureWhileRecordingLeavesNothingWritten) {
    test::refuseWrites(prog.db(), "fail_line", "jflsb", "new.sfbm='003'", "disk I/O error");
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    desk.setCash(Money::fromYuan(720));
    EXPECT_TRUE(desk.payAndPrint(after).isEmpty());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, "错误");
    EXPECT_TRUE(msg.lastText().contains("disk I/O error"));
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    EXPECT_EQ(count("select count(*) from jflsb"), 0);
    EXPECT_TRUE(after.nothing());
    // The lines and the cash stay for another try; the receipt number is not used up.
    EXPECT_EQ(desk.due(), Money::fromYuan(720));
    EXPECT_EQ(desk.cash(), Money::fromYuan(720));
    test::dropRefusal(prog.db(), "fail_line", "jflsb");
    msg.clear();
    EXPECT_EQ(desk.payAndPrint(after), "20150300001");
    EXPECT_EQ(count("select count(*) from jflsb"), 3);
}

TEST_F(FeeDeskTest, TypedAmountOfAnOtherLineAndAMonthThatIsNoDate) {
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    const int other = lineOf("004");
    EXPECT_TRUE(desk.takesTypedAmount(other));
    EXPECT_FALSE(desk.takesTypedAmount(lineOf("003")));
    EXPECT_FALSE(desk.setTypedAmount(lineOf("003"), Money::fromYuan(999)));
    EXPECT_TRUE(desk.setTypedAmount(other, Money::fromCents(750)));
    EXPECT_TRUE(desk.lines()[other].ticked);
    EXPECT_EQ(desk.due(), Money::fromCents(72750));
    EXPECT_TRUE(desk.setTypedAmount(other, std::nullopt));
    EXPECT_FALSE(desk.lines()[other].ticked);
    EXPECT_EQ(desk.due(), Money::fromYuan(720));

    desk.setMonth(QDate(2015, 2, 30));  // no such day: nothing can be written
    EXPECT_EQ(desk.setTicked(0, false), FeeDesk::Tick::BadMonth);
    EXPECT_EQ(msg.lastText(), "收费时间错误！");
    msg.clear();
    EXPECT_TRUE(desk.payAndMail(after).isEmpty());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, "错误");
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
}

TEST_F(FeeDeskTest, MarkingFreeAndDeletingNeedPermissionAnswerAndPassword) {
    bool typed = false;
    app().passwordReentry = test::passwordReentry([&](QWidget*) { return typed; });
    app().yfqx.clear();
    EXPECT_FALSE(desk.markMonthFree("20140002", QDate(2015, 2, 1)));
    EXPECT_EQ(msg.lastText(), "你无权操作！");
    app().yfqx = QStringList{"本月不收费", "收费删除"};
    msg.answer(true);
    EXPECT_FALSE(desk.markMonthFree("20140002", QDate(2015, 2, 1)));
    typed = true;
    msg.answer(true);
    EXPECT_TRUE(desk.markMonthFree("20140002", QDate(2015, 2, 1)));
    EXPECT_EQ(prog.db().scalar("select bz from jfjl where jfm='2'").toString(), "admin设置该幼儿本月不收费");

    ASSERT_TRUE(desk.load("20140002", QDate(2015, 3, 1)));
    const QString lsh = desk.payAndMail(after);
    msg.clear();
    msg.answer(false);
    EXPECT_FALSE(desk.deletePayment(lsh));
    EXPECT_EQ(count("select count(*) from jflsb"), 3);
    msg.answer(true);
    EXPECT_TRUE(desk.deletePayment(lsh));
    EXPECT_EQ(msg.lastText(), "此条收费记录已成功删除。");
    EXPECT_EQ(count("select count(*) from jflsb"), 0);
    app().passwordReentry.reset();
}

// Choosing a child reads the month's lines, the year's payments and the open
// months together; a part that cannot be read is told when the desk takes it.
TEST_F(FeeDeskTest, ChoosingAChildReadsLinesHistoryAndOpenMonthsTogether) {
    ASSERT_TRUE(desk.load("20140002", QDate(2015, 2, 1)));
    desk.setCash(Money::fromYuan(720));
    ASSERT_FALSE(desk.payAndPrint(after).isEmpty());  // February paid
    msg.clear();

    const QDate march(2015, 3, 1), today(2015, 3, 10);
    const fees::ChildAtDesk c = fees::readChildAtDesk(prog.db(), app().settings(), "20140002", march, today);
    EXPECT_TRUE(c.computationError.isEmpty() && c.historyError.isEmpty() && c.openMonthsError.isEmpty());
    EXPECT_EQ(c.computation.caption, "李四2015年3月缴费详情");
    EXPECT_EQ(c.computation.due, Money::fromYuan(720));
    ASSERT_EQ(c.history.size(), 1);
    EXPECT_EQ(c.history[0].ssje, Money::fromYuan(720));
    EXPECT_EQ(c.openMonths, QVector<int>{1});  // January unpaid, February paid
    EXPECT_EQ(prog.db().transactionDepth(), 0);
    ASSERT_TRUE(desk.take("20140002", march, c.computation));
    EXPECT_EQ(desk.due(), Money::fromYuan(720));
    EXPECT_TRUE(msg.texts().isEmpty());

    prog.db().exec("alter table sfxm rename to sfxm_old");
    const fees::ChildAtDesk broken = fees::readChildAtDesk(prog.db(), app().settings(), "20140002", march, today);
    EXPECT_TRUE(broken.computationError.contains("sfxm")) << qPrintable(broken.computationError);
    EXPECT_TRUE(broken.openMonthsError.contains("sfxm")) << qPrintable(broken.openMonthsError);
    EXPECT_EQ(broken.history.size(), 1);  // what could be read is there
    EXPECT_FALSE(desk.take("20140002", march, broken.computation, broken.computationError));
    EXPECT_EQ(desk.due(), Money::fromYuan(720));  // the desk as it was
    EXPECT_EQ(msg.shown().back().caption, "错误");
}

// Another seat (a connection of its own) pays while this desk still shows the
// month: the desk's payment is refused whole, naming what paid it, nothing is
// written, and the desk holds the month as it is now. A month whose items were
// all paid by the desk's own mail payment is not paid again by its print.
TEST_F(FeeDeskTest, WhatAnotherSeatPaidMeanwhileIsRefusedAndShownAgain) {
    const QDate march(2015, 3, 1);
    ASSERT_TRUE(desk.load("20140002", march));
    ASSERT_EQ(desk.due(), Money::fromYuan(720));
    desk.setCash(Money::fromYuan(800));

    Database other;
    prog.openAnother(other);
    Payment p;
    p.xh = "20140002";
    p.year = 2015;
    p.month = 3;
    p.due = p.received = Money::fromYuan(120);
    p.paidOn = QDate(2015, 3, 9);
    p.recordedBy = "王老师";
    p.seat = "前台2";
    p.lines = {{"003", "书本费", Money::fromYuan(120)}};  // one item of three: the rest is stale too
    const QString theirs = recordPayment(other, p);
    ASSERT_FALSE(theirs.isEmpty());

    EXPECT_TRUE(desk.payAndPrint(after).isEmpty());
    EXPECT_TRUE(desk.refusedAsPaid());
    ASSERT_EQ(msg.shown().size(), 1);
    const QString said = msg.lastText();
    for (const QString& part : {QStringLiteral("李四"), QStringLiteral("2015年3月"), QStringLiteral("书本费"), theirs,
                                QStringLiteral("2015-03-09"), QStringLiteral("王老师"), QStringLiteral("前台2")})
        EXPECT_TRUE(said.contains(part)) << qPrintable(said) << " lacks " << qPrintable(part);
    EXPECT_FALSE(said.contains("保育费")) << "only what was paid is named";
    EXPECT_TRUE(after.nothing());
    EXPECT_EQ(count("select count(*) from jfjl"), 1);
    EXPECT_EQ(count("select count(*) from jflsb"), 1);
    // The month again: the book fee shows paid, the rest still due.
    EXPECT_EQ(desk.month(), march);
    EXPECT_TRUE(desk.lines()[lineOf("003")].paid);
    EXPECT_EQ(desk.due(), Money::fromYuan(600));
    EXPECT_EQ(desk.cash(), Money());

    // What is still due goes through; the user and the computer are kept.
    msg.clear();
    const QString ours = desk.payAndMail(after);
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_FALSE(desk.refusedAsPaid());
    EXPECT_EQ(after.mailed, QStringList{ours + "/20140002"});
    const auto row = prog.db().queryOne("select sfr,sfzd from jfjl where lsh=?", {ours});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("sfr"), "admin");
    EXPECT_FALSE(row->text("sfzd").isEmpty());
    // After the mail the month is shown afresh: nothing left to take twice.
    EXPECT_EQ(desk.due(), Money());
    EXPECT_TRUE(desk.payAndPrint(after).isEmpty());
    EXPECT_EQ(count("select count(*) from jfjl where djlb='1'"), 2);
    EXPECT_EQ(count("select count(*) from jflsb"), 3);
}

}  // namespace
