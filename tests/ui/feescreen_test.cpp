// The fee collection screen driven offscreen on a real database: search,
// ticks, money fields, both record buttons, the arrears and history panels.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/frm_main.h"
#include "kit/navigation.h"
#include "common/clock.h"
#include "db/database.h"
#include "common/config.h"
#include "common/inifile.h"
#include "fees/payments.h"
#include "fees/receiptescpos.h"
#include "fees/ways.h"
#include "fees/ui/frm_feeexplain.h"
#include "fees/ui/frm_showsf.h"
#include "notices/ui/frm_jftzd.h"
#include "support/testsupport.h"
#include "users/permissions.h"
#include "users/users.h"

using namespace xm;

namespace {

void addItem(Database& db, const QString& code, const QString& name, Money je, const QString& yybj) {
    test::addFeeItem(db, code, name, je, yybj);
}

void addChild(Database& db, const QString& xh, const QString& xm, const QString& bm, const QString& sfgl,
              const QString& kqcode = {}, int a2 = 20, int isly = 0) {
    test::ChildRow c;
    c.xh = xh;
    c.xm = xm;
    c.bm = bm;
    c.sfgl = sfgl;
    c.kqcode = kqcode;
    c.rysj = QDate(2014, 9, 1);
    c.isly = isly;
    c.days[2] = a2;
    test::addChild(db, c);
}

class FeeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        app().public_datetime = QDateTime(QDate(2015, 3, 1), QTime(0, 0));
        app().yfm = QStringLiteral("admin");
        app().yfqx = QStringList{QStringLiteral("收费删除"), QStringLiteral("本月不收费")};
        app().passwordReentry = test::passwordReentry([this](QWidget*) { return passwordOk; });
        prog.session().receiptPrinter = test::receiptPrinter([this](const QString& lsh) { printed << lsh; });
        prog.session().announcer = test::announcer([this](Money due, Money got) { announced << qMakePair(due, got); });
        prog.session().receiptMailer = test::receiptMailer([this](const QString& lsh, const QString& xh) {
            mailed << lsh + QLatin1Char('/') + xh;
            return true;
        });
        Database& db = prog.db();
        addItem(db, "001", "保育费", Money::fromYuan(400), "小班");
        addItem(db, "002", "伙食费", Money::fromYuan(10), "全部年级");
        addItem(db, "003", "书本费", Money::fromYuan(120), "全部年级");
        addItem(db, "004", "其它费用", Money(), "全部年级");
        addItem(db, "009", "校车费", Money::fromYuan(80), "大班");
        addChild(db, "20140001", "张三", "zs", "003", "K001");
        addChild(db, "20140002", "李四", "ls", "001,002,003");
        addChild(db, "20140003", "王五", "ww", "003", {}, 20, 1);  // has left
        addChild(db, "20140004", "百分%之", "bfzz", "003");
        screen = std::make_unique<Tfrm_showsf>(app(), nullptr);
    }
    void TearDown() override {
        screen.reset();
    }
    void find(const QString& t) {
        if (screen->search->text() == t)
            screen->runSearch();  // as when the screen is shown
        else
            screen->search->setText(t);
    }
    QStringList listed() const {
        QStringList r;
        for (int i = 0; i < screen->childModel()->rowCount(); ++i) r << screen->childModel()->xm(i);
        return r;
    }
    int lineOf(const QString& code) const {
        for (int i = 0; i < screen->lines().size(); ++i)
            if (screen->lines()[i].sfbm == code) return i;
        return -1;
    }
    int count(const QString& sql) { return prog.db().scalar(sql).toInt(); }
    QStringList arrearsMonths() const {
        QStringList r;
        for (int i = 0; i < screen->qfjk_grid->rowCount(); ++i) r << screen->qfjk_grid->item(i, 0)->text();
        return r;
    }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    std::unique_ptr<Tfrm_showsf> screen;
    bool passwordOk = true;
    QStringList printed, mailed;
    QVector<QPair<Money, Money>> announced;
};

TEST_F(FeeScreenTest, HistoryHeadersAreWholeOnFirstDisplay) {
    screen->resize(1000, 700);
    screen->show();
    QHeaderView* h = screen->lcjfqkgrid->horizontalHeader();
    ASSERT_EQ(screen->lcjfqkgrid->model()->headerData(2, Qt::Horizontal).toString(), "缴费金额(单位：元)");
    for (int c = 1; c < screen->lcjfqkgrid->columnCount(); ++c)
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << c;
}

TEST_F(FeeScreenTest, SearchByInitialsNameOrCard) {
    struct Case { QString text; QStringList names; };
    const Case cases[] = {
        {"", {"张三", "李四", "百分%之"}},  // every child still enrolled
        {"zs", {"张三"}},
        {"Z", {"张三", "百分%之"}},   // initials match ignoring letter case, anywhere
        {"李", {"李四"}},
        {"K001", {"张三"}},           // attendance card, exact
        {"K00", {}},
        {"%", {"百分%之"}},           // wildcards typed by the user are plain characters
        {"_", {}},
        {"王五", {}},                 // left the kindergarten
        {"' or 1=1 --", {}},
    };
    for (const Case& c : cases) {
        find(c.text);
        EXPECT_EQ(listed(), c.names) << c.text.toStdString();
    }
    // The attendance column is the previous month's count.
    find("zs");
    EXPECT_EQ(screen->childModel()->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), "二月出勤天数");
    EXPECT_EQ(screen->childModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "序号");
    EXPECT_EQ(screen->childModel()->data(screen->childModel()->index(0, 7), Qt::DisplayRole).toInt(), 20);
}

TEST_F(FeeScreenTest, AttendanceColumnByMode) {
    prog.db().exec("update yeda set a2=3, a3=5 where xh='20140001'");
    struct Case { bool presence; bool normal; QString header; int value; };
    const Case cases[] = {
        {true, true, "二月出勤天数", 3},
        {false, true, "二月出勤天数", 19},   // qqts/2 (22) - a2
        {false, false, "三月出勤天数", 5},
    };
    app().settings().writeInteger("qqts", "2", 22);
    for (const Case& c : cases) {
        app().settings().writeBool("qqts", "kqfs", c.presence);
        app().settings().writeBool("sfms", "values", c.normal);
        find("张");
        auto* m = screen->childModel();
        EXPECT_EQ(m->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), c.header);
        EXPECT_EQ(m->data(m->index(0, 7), Qt::DisplayRole).toInt(), c.value);
    }
}

TEST_F(FeeScreenTest, SelectingAChildFillsTheDetails) {
    find("李");
    EXPECT_EQ(screen->currentXh(), "20140002");
    EXPECT_EQ(screen->detailsGroup->title(), "李四2015年3月缴费详情");
    EXPECT_EQ(screen->month(), QDate(2015, 3, 1));
    EXPECT_EQ(screen->due(), Money::fromYuan(720));  // 400 + 10 x 20 + 120
    EXPECT_EQ(screen->received(), Money::fromYuan(720));
    EXPECT_EQ(screen->ysje->text(), "720");
    EXPECT_EQ(screen->ysje->toolTip(), "应收金额：720");
    EXPECT_EQ(screen->historyGroup->title(), "李四历次缴费详情");
    EXPECT_EQ(screen->arrearsGroup->title(), "李四欠费详情");
    // Ticked lines first; the unticked "其它" line is hidden.
    ASSERT_EQ(screen->details->rowCount(), 4);
    EXPECT_EQ(screen->details->item(0, 0)->text(), "1");
    EXPECT_EQ(screen->details->item(3, 1)->text(), "004|其它费用");
    EXPECT_TRUE(screen->details->isRowHidden(3));
    EXPECT_FALSE(screen->details->isRowHidden(0));
    screen->chkHide->setChecked(false);
    EXPECT_FALSE(screen->details->isRowHidden(3));

    // Unticking a line lowers the due amount; a search matching nothing leaves the details alone.
    screen->setLineTicked(lineOf("001"), false);
    EXPECT_EQ(screen->due(), Money::fromYuan(320));
    EXPECT_EQ(screen->lines()[2].sfbm, "001");  // unticked lines go after the ticked ones
    // The same through the list's tick box.
    screen->details->item(lineOf("002"), 4)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->due(), Money::fromYuan(120));
    screen->details->item(lineOf("002"), 4)->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->due(), Money::fromYuan(320));
    find("nobody");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(screen->due(), Money::fromYuan(320));
    EXPECT_EQ(screen->details->rowCount(), 4);
}

TEST_F(FeeScreenTest, OtherLineAmountIsTyped) {
    find("zs");
    const int other = lineOf("004");
    ASSERT_GE(other, 0);
    EXPECT_FALSE(screen->lines()[other].ticked);
    screen->setLineAmount(lineOf("004"), "50");
    EXPECT_TRUE(screen->lines()[lineOf("004")].ticked);
    EXPECT_EQ(screen->due(), Money::fromYuan(170));
    screen->setLineAmount(lineOf("004"), "-5");
    EXPECT_FALSE(screen->lines()[lineOf("004")].ticked);
    EXPECT_EQ(screen->due(), Money::fromYuan(120));
    screen->details->item(lineOf("004"), 3)->setText("7.5");  // typed into the list
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->due(), Money::fromCents(12750));
    screen->setLineAmount(lineOf("004"), "0");
    EXPECT_FALSE(screen->lines()[lineOf("004")].ticked);
    // More than two decimals are refused with a word, never rounded.
    msg.clear();
    screen->setLineAmount(lineOf("004"), "7.555");
    EXPECT_FALSE(screen->lines()[lineOf("004")].ticked);
    EXPECT_EQ(screen->due(), Money::fromYuan(120));
    EXPECT_EQ(msg.lastText(), "金额“7.555”超过两位小数，请输入到分为止的金额。");
    // Only the "其它" line can be edited this way.
    screen->setLineAmount(lineOf("003"), "999");
    EXPECT_EQ(screen->lines()[lineOf("003")].amountText(), "120");
}

TEST_F(FeeScreenTest, MoneyFieldsFollowTheCash) {
    find("zs");
    struct Case { QString cash; int change; int received; };
    const Case cases[] = {{"150", 30, 120}, {"120", 0, 120}, {"100", -20, 100}, {"", -120, 0}};
    for (const Case& c : cases) {
        screen->setCash(c.cash);
        EXPECT_EQ(screen->change(), Money::fromYuan(c.change)) << c.cash.toStdString();
        EXPECT_EQ(screen->received(), Money::fromYuan(c.received)) << c.cash.toStdString();
    }
    screen->setCash("1234567");
    EXPECT_EQ(screen->zlje->text(), "1 234 447");
    EXPECT_EQ(screen->ssje->toolTip(), "实收金额：120");
    EXPECT_EQ(moneyFieldText(Money::fromCents(-2050)), "-21");
    EXPECT_EQ(moneyFieldText(Money()), "0");
    // 现金 and 刷卡 exclude each other; both may be off.
    screen->chkCard->setChecked(true);
    EXPECT_FALSE(screen->chkCash->isChecked());
    screen->chkCard->setChecked(false);
    EXPECT_FALSE(screen->chkCash->isChecked());
}

TEST_F(FeeScreenTest, ShortCashIsRecordedAsADiscountWhenConfirmed) {
    find("zs");
    screen->setCash("100");
    msg.answer(false);
    screen->payAndPrint();
    EXPECT_EQ(msg.shown().last().text, "是否优惠：20元？");
    EXPECT_EQ(msg.shown().last().caption, "询问");
    EXPECT_EQ(count("select count(*) from jfjl"), 0);

    msg.clear();
    msg.answer(true);
    screen->payAndPrint();
    EXPECT_EQ(msg.texts(), QStringList{"是否优惠：20元？"});
    const auto row = prog.db().queryOne("select * from jfjl");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("lsh"), "20150300001");
    EXPECT_EQ(row->integer("jfje"), 1200000);
    EXPECT_EQ(row->integer("ssje"), 1000000);
    EXPECT_EQ(row->integer("jmje"), 0);
    EXPECT_EQ(row->text("jffs"), "现金");
    EXPECT_EQ(row->text("jfsj"), "2015-03-10");
    EXPECT_EQ(row->text("jfy") + "/" + row->text("jfm"), "2015/3");
    const auto lines = prog.db().query("select sfbm,jfxm,jfje,xh from jflsb");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text("sfbm") + lines[0].text("jfxm"), "003书本费");
    EXPECT_EQ(lines[0].integer("jfje"), 1200000);
    EXPECT_EQ(printed, QStringList{"20150300001"});
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].first, Money::fromYuan(120));
    EXPECT_EQ(announced[0].second, Money::fromYuan(100));

    // The list now shows the month with the paid line unticked; nothing is due.
    EXPECT_TRUE(screen->lines()[lineOf("003")].paid);
    EXPECT_FALSE(screen->lines()[lineOf("003")].ticked);
    EXPECT_EQ(screen->due(), Money());
    ASSERT_EQ(screen->lcjfqkgrid->rowCount(), 2);  // one payment + footer
    EXPECT_EQ(screen->lcjfqkgrid->item(0, 1)->text(), "20150300001");
    EXPECT_EQ(screen->lcjfqkgrid->item(0, 2)->text(), "100");
    EXPECT_EQ(screen->lcjfqkgrid->item(1, 2)->text(), "100");

    // A second press records nothing and says nothing.
    msg.clear();
    screen->payAndPrint();
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_EQ(count("select count(*) from jfjl"), 1);

    // Ticking the paid item again is refused.
    screen->setLineTicked(lineOf("003"), true);
    EXPECT_EQ(msg.lastText(), "该项收费本月已收取过了。");
    EXPECT_EQ(msg.shown().last().caption, "操作提示");
    EXPECT_FALSE(screen->lines()[lineOf("003")].ticked);
    EXPECT_EQ(screen->due(), Money());
}

TEST_F(FeeScreenTest, VoiceOffAndCardPayment) {
    find("zs");
    screen->chkVoice->setChecked(false);
    screen->chkCash->setChecked(false);
    screen->payAndPrint();
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(prog.db().scalar("select jffs from jfjl").toString(), "刷卡");
    EXPECT_EQ(prog.db().scalar("select ssje from jfjl").toLongLong(), 1200000);
}

// After 缴费+电邮 the month is shown afresh, so 缴费+打印 right after it takes
// nothing twice.
TEST_F(FeeScreenTest, PayAndMailShowsTheMonthAfreshSoNothingIsPaidTwice) {
    find("李");
    screen->payAndMail();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join('\n').toStdString();
    EXPECT_EQ(app().statusText[4], "缴费成功！");  // the receipt printed: no box to close
    EXPECT_EQ(mailed, QStringList{"20150300001/20140002"});
    EXPECT_EQ(printed, QStringList{"20150300001"});
    EXPECT_EQ(count("select count(*) from jflsb where lsh='20150300001'"), 3);
    EXPECT_EQ(prog.db().scalar("select jfje from jfjl").toLongLong(), 7200000);
    EXPECT_EQ(screen->due(), Money());
    EXPECT_TRUE(screen->lines()[lineOf("001")].paid);
    EXPECT_EQ(screen->lcjfqkgrid->rowCount(), 2);  // the payment + footer
    screen->payAndPrint();
    EXPECT_EQ(count("select count(*) from jfjl"), 1);
    EXPECT_EQ(count("select count(*) from jflsb"), 3);
}

// Another seat pays the child shown here: this screen's 缴费+打印 is refused
// with the receipt that paid, writes nothing, and shows the month again.
TEST_F(FeeScreenTest, APaymentAnotherSeatMadeMeanwhileIsRefusedAndTheMonthShownAgain) {
    find("李");
    ASSERT_EQ(screen->due(), Money::fromYuan(720));
    Database other;
    prog.openAnother(other);
    Payment p;
    p.xh = "20140002";
    p.year = 2015;
    p.month = 3;
    p.due = p.received = Money::fromYuan(400);
    p.paidOn = QDate(2015, 3, 10);
    p.recordedBy = "王老师";
    p.lines = {{"001", "保育费", Money::fromYuan(400)}};
    const QString theirs = recordPayment(other, p);
    screen->payAndPrint();
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().contains(theirs)) << qPrintable(msg.lastText());
    EXPECT_TRUE(msg.lastText().contains("王老师")) << qPrintable(msg.lastText());
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(count("select count(*) from jfjl"), 1);
    // The month as it is now: the childcare fee paid, the rest still due,
    // and the other seat's payment in the history.
    EXPECT_TRUE(screen->lines()[lineOf("001")].paid);
    EXPECT_FALSE(screen->lines()[lineOf("001")].ticked);
    EXPECT_EQ(screen->due(), Money::fromYuan(320));
    EXPECT_EQ(screen->lcjfqkgrid->rowCount(), 2);  // the other seat's payment + footer
    msg.clear();
    screen->payAndPrint();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join('\n').toStdString();
    EXPECT_EQ(app().statusText[4], "缴费成功！");  // the receipt printed: no box to close
    EXPECT_EQ(count("select count(*) from jfjl"), 2);
}

TEST_F(FeeScreenTest, RefundLineLowersTheDueAmount) {
    addItem(prog.db(), "005", "伙食退费", Money::fromYuan(15), "小班");
    prog.db().exec("update yeda set sfgl='002,005', a2=3 where xh='20140002'");
    app().settings().writeBool("qqts", "kqfs", false);  // counts are days absent
    find("李");
    EXPECT_EQ(screen->lines()[lineOf("005")].amountText(), "-45");
    EXPECT_EQ(screen->due(), Money::fromYuan(165));  // 10 x 21 - 15 x 3
    EXPECT_EQ(screen->refund(), Money::fromYuan(45));
    screen->payAndPrint();
    EXPECT_EQ(prog.db().scalar("select jmje from jfjl").toLongLong(), 450000);
    EXPECT_EQ(prog.db().scalar("select jfje from jflsb where sfbm='005'").toLongLong(), -450000);
}

TEST_F(FeeScreenTest, ALineThatCannotBeWrittenLeavesNoPayment) {
    prog.db().exec("create temp trigger fail_line before insert on jflsb when new.sfbm='002' "
                   "begin select raise(abort,'disk I/O error'); end");
    find("李");
    screen->payAndPrint();
    ASSERT_FALSE(msg.shown().isEmpty());
    EXPECT_EQ(msg.shown().last().caption, "错误");
    EXPECT_TRUE(msg.lastText().contains("disk I/O error"));
    EXPECT_FALSE(msg.contains("缴费成功！"));
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    EXPECT_EQ(count("select count(*) from jflsb"), 0);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(screen->due(), Money::fromYuan(720));  // the lines stay for another try

    prog.db().exec("drop trigger fail_line");
    msg.clear();
    screen->payAndPrint();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join('\n').toStdString();
    EXPECT_EQ(app().statusText[4], "缴费成功！");  // the receipt printed: no box to close
    EXPECT_EQ(printed, QStringList{"20150300001"});
    EXPECT_EQ(count("select count(*) from jflsb where lsh='20150300001'"), 3);
}

TEST_F(FeeScreenTest, ArrearsMarkFreeCollectAndDelete) {
    find("李");
    EXPECT_TRUE(screen->arrearsGroup->isVisibleTo(screen.get()));
    EXPECT_EQ(arrearsMonths(), (QStringList{"2015年1月", "2015年2月"}));

    // Marking February free needs the permission, the answer and the password.
    app().yfqx.clear();
    screen->arrearsLink("1,20140002,2015-2-1");
    EXPECT_EQ(msg.lastText(), "你无权操作！");
    app().yfqx = QStringList{"收费删除", "本月不收费"};
    passwordOk = false;
    msg.answer(true);
    screen->arrearsLink("1,20140002,2015-2-1");
    EXPECT_EQ(msg.lastText(), "确定将2015年2月标记为不收费吗？");
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    passwordOk = true;
    msg.answer(true);
    screen->arrearsLink("1,20140002,2015-2-1");
    EXPECT_EQ(prog.db().scalar("select bz from jfjl where jfm='2'").toString(), "admin设置该幼儿本月不收费");
    EXPECT_EQ(prog.db().scalar("select djlb from jfjl where jfm='2'").toString(), "0");
    EXPECT_EQ(arrearsMonths(), QStringList{"2015年1月"});
    EXPECT_EQ(screen->lcjfqkgrid->rowCount(), 0);  // a marker is no payment

    // Collecting January: the question lists the month's lines, Yes records them.
    msg.clear();
    msg.answer(true);
    screen->arrearsLink("0,20140002,2015-1-1");
    ASSERT_GE(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text,
              "李四2015年1月缴费详情\n\r001|保育费:0元\n\r002|伙食费:0元\n\r003|书本费:120元\n\r应金额：120元\n\r确定要补收欠费吗？");
    EXPECT_EQ(msg.shown()[0].caption, "操作提示");
    EXPECT_EQ(app().statusText[4], "缴费成功！");
    EXPECT_EQ(prog.db().scalar("select jfm from jfjl where djlb='1'").toString(), "1");
    EXPECT_EQ(count("select count(*) from jflsb where jfm='1'"), 3);
    EXPECT_TRUE(arrearsMonths().isEmpty());
    EXPECT_FALSE(screen->arrearsGroup->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->lcjfqkgrid->item(0, 1)->text(), "20150300002");

    // Reprint, then delete the January payment: its lines go and the month reopens.
    screen->historyLink("20150300002-p");
    EXPECT_EQ(printed.last(), "20150300002");
    app().yfqx = QStringList{"本月不收费"};
    screen->historyLink("20150300002-d");
    EXPECT_EQ(msg.lastText(), "你无权操作！");
    app().yfqx = QStringList{"收费删除"};
    msg.clear();
    msg.answer(true);
    screen->historyLink("20150300002-d");
    EXPECT_EQ(msg.texts(), (QStringList{"确定要删除此条收费记录吗？", "此条收费记录已成功删除。"}));
    EXPECT_EQ(count("select count(*) from jfjl where lsh='20150300002'"), 0);
    EXPECT_EQ(count("select count(*) from jflsb where lsh='20150300002'"), 0);
    EXPECT_EQ(screen->lcjfqkgrid->item(0, 1)->text(), "");  // the last row is emptied
    screen->show_qfjk("20140002");
    EXPECT_EQ(arrearsMonths(), QStringList{"2015年1月"});
}

TEST_F(FeeScreenTest, NoFeeItemsAtAll) {
    prog.db().exec("delete from sfxm");
    find("zs");
    EXPECT_EQ(msg.lastText(), "请设置收费项目");
    EXPECT_EQ(screen->details->rowCount(), 0);
    msg.clear();
    screen->payAndPrint();
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
}

TEST_F(FeeScreenTest, MonthBeingPaidThatIsNotADate) {
    find("zs");
    screen->desk().setMonth(QDate(2015, 13, 1));  // a month that does not exist
    screen->setLineTicked(0, true);
    EXPECT_EQ(msg.lastText(), "收费时间错误！");
    EXPECT_EQ(msg.shown().last().caption, "错误提示");
    msg.clear();
    screen->payAndPrint();
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].caption, "错误");
    screen->arrearsLink("1,20140001,2015-2-30");
    EXPECT_EQ(msg.shown().size(), 2);
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(FeeScreenTest, NeighbourScreenButtons) {
    // Each opens its screen when it is part of the program (and does nothing otherwise).
    const std::pair<QPushButton*, QString> buttons[] = {
        {screen->btnQfmx, "qfcx"}, {screen->btnSftj, "sftj"}, {screen->btnYjgl, "yjgl"}, {screen->btnLssj, "lssj"}};
    for (const auto& [button, key] : buttons) {
        button->click();
        EXPECT_EQ(existingScreen(key) != nullptr, hasScreen(key)) << key.toStdString();
        destroyScreen(key);
    }
    EXPECT_EQ(screen->btnPayMail->text(), " 缴费+电邮(&M)");
    EXPECT_EQ(screen->search->placeholderText(), "输入幼儿姓名或首字母查找 ");
}


TEST_F(FeeScreenTest, NeighbourButtonsWithoutTheirScreenAreDisabled) {
    for (const char* key : {"qfcx", "sftj", "yjgl", "lssj"}) registerScreen(key, nullptr);
    Tfrm_showsf unwired(app(), nullptr);
    for (QPushButton* b : {unwired.btnQfmx, unwired.btnSftj, unwired.btnYjgl, unwired.btnLssj})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    registerScreen("qfcx", [] { return new QWidget; }, Access{});
    Tfrm_showsf other(app(), nullptr);
    EXPECT_TRUE(other.btnQfmx->isEnabled());
    EXPECT_FALSE(other.btnSftj->isEnabled());
    other.btnQfmx->click();
    EXPECT_NE(existingScreen("qfcx"), nullptr);
    destroyScreen("qfcx");
}

TEST_F(FeeScreenTest, AVeryLongNameKeepsTheListsTallAndTheColumnsNarrow) {
    const QString longName(500, QChar(0x957F));  // 长长长…
    addChild(prog.db(), "20140009", longName, "cc", "003");
    screen->resize(1200, 700);
    screen->show();
    find("cc");
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(listed(), QStringList{longName});
    EXPECT_GT(screen->childList->height(), 200);
    EXPECT_GT(screen->details->height(), 200);
    EXPECT_LE(screen->minimumSizeHint().width(), 1200);
    // The name takes only the room left to the right of the columns: every
    // other column keeps its width and stays in sight.
    for (int c = 1; c < screen->childModel()->columnCount(); ++c)
        if (c != 2) EXPECT_LE(screen->childList->columnWidth(c), 180) << c;
    EXPECT_GT(screen->childList->columnWidth(2), 180);  // the cut-off name took the free room
    EXPECT_LE(screen->childList->horizontalHeader()->length(), screen->childList->viewport()->width());
    EXPECT_LT(screen->historyGroup->title().size(), 60);
    EXPECT_EQ(screen->historyGroup->toolTip(), longName + "历次缴费详情");
    EXPECT_EQ(screen->detailsGroup->toolTip(), longName + "2015年3月缴费详情");
    // A short name is shown whole.
    find("ls");
    EXPECT_EQ(screen->historyGroup->title(), "李四历次缴费详情");
    EXPECT_TRUE(screen->historyGroup->toolTip().isEmpty());
}

TEST_F(FeeScreenTest, WhyThisAmountForTheSelectedLine) {
    find("李");
    screen->details->setCurrentCell(-1, -1);
    msg.clear();
    // No line selected: the whole month, every line and then the total due.
    {
        QPointer<QDialog> whole = screen->explainSelectedLine();
        auto* m = qobject_cast<Tfrm_feeexplain*>(whole.data());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(msg.lastText().isEmpty());
        const QString text = m->text->toPlainText();
        EXPECT_TRUE(text.startsWith("李四 2015年3月 应收金额 为什么是这个金额？")) << text.toStdString();
        EXPECT_TRUE(text.contains("计算：10 元 × 20 天 = 200 元。")) << text.toStdString();
        EXPECT_TRUE(text.contains("应收金额是勾选的各项金额之和")) << text.toStdString();
        EXPECT_EQ(m->printModel()->index(m->printModel()->rowCount() - 1, 0).data().toString(),
                  "应收金额：" + screen->due().toPlain() + " 元。");
        m->btnClose->click();
    }
    EXPECT_TRUE(screen->btnWhy->isEnabled());

    screen->details->setCurrentCell(lineOf("002"), 1);
    QPointer<QDialog> d = screen->explainSelectedLine();
    auto* w = qobject_cast<Tfrm_feeexplain*>(d.data());
    ASSERT_NE(w, nullptr);
    const QString text = w->text->toPlainText();
    EXPECT_TRUE(text.startsWith("李四 2015年3月 伙食费 为什么是这个金额？")) << text.toStdString();
    EXPECT_TRUE(text.contains("计算：10 元 × 20 天 = 200 元。"));
    EXPECT_TRUE(text.contains("收费金额：200 元。"));
    EXPECT_GE(w->printModel()->rowCount(), 5);
    EXPECT_EQ(w->printModel()->index(w->printModel()->rowCount() - 2, 0).data().toString(), "收费金额：200 元。");
    w->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());

    // Nothing to explain without lines.
    prog.db().exec("delete from sfxm");
    find("zs");
    EXPECT_FALSE(screen->btnWhy->isEnabled());
}

TEST_F(FeeScreenTest, TheNoticeButtonOpensThePapersOfTheChildShownBehindTheFeePermission) {
    EXPECT_EQ(accessOf(QStringLiteral("jftzd")).permission, QStringLiteral("收费管理"));
    EXPECT_EQ(accessOf(QStringLiteral("jftzd-tj")).permission, QStringLiteral("综合统计"));
    ASSERT_TRUE(screen->btnTzd->isEnabled());
    QString subject;
    int runs = 0;
    registerDialog(QStringLiteral("jftzd"), [&](QWidget*) {
        subject = navigationSubject().value(QStringLiteral("xh")).toString();
        ++runs;
        return true;
    });
    app().yfqx << QStringLiteral("收费管理");
    find("ls");
    screen->btnTzd->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(subject, "20140002");
    EXPECT_TRUE(navigationSubject().isEmpty());
    app().yfqx.removeAll(QStringLiteral("收费管理"));
    msg.clear();
    screen->btnTzd->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(msg.lastText(), "你无权操作！");

    // The dialog for that child: the notice of the working month agrees with
    // the fee screen, and both papers are written as PDF.
    Tfrm_jftzd d(prog.session(), nullptr, QStringLiteral("20140002"));
    ASSERT_EQ(d.noticeList().size(), 1);
    EXPECT_EQ(d.noticeList()[0].due, screen->due());
    EXPECT_EQ(d.grid->rowCount(), 1);
    ASSERT_TRUE(d.writePdf(prog.file("notice.pdf")));
    EXPECT_TRUE(test::pdfHas(test::pdfText(prog.file("notice.pdf")), QStringLiteral("李四")));
    d.setKind(Tfrm_jftzd::Statements);
    ASSERT_EQ(d.statementList().size(), 1);
    ASSERT_TRUE(d.writePdf(prog.file("statement.pdf")));
    const QString text = test::pdfText(prog.file("statement.pdf"));
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("2015年度缴费证明")));
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("本年度没有缴费记录。")));
}

// A whole payment with key events only, as a clerk with a queue of parents
// works: initials, Up and Down through the children found, Enter, the cash,
// Enter and Enter on 是; then the next child.
TEST_F(FeeScreenTest, AWholePaymentFromTheKeyboard) {
    screen->resize(1200, 800);
    screen->show();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->search->setFocus();
    EXPECT_EQ(screen->btnPayPrint->text(), "缴费+打印(&P)");
    EXPECT_EQ(screen->btnPayPrint->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    EXPECT_EQ(screen->btnPayMail->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));

    QTest::keyClicks(screen->search, "s");
    QTRY_COMPARE(listed(), (QStringList{"张三", "李四"}));  // after the pause in typing
    EXPECT_EQ(screen->currentXh(), "20140001");
    QTest::keyClick(screen->search, Qt::Key_Down);
    EXPECT_EQ(screen->currentXh(), "20140002");
    QTest::keyClick(screen->search, Qt::Key_Down);  // the last one stays chosen
    EXPECT_EQ(screen->currentXh(), "20140002");
    QTest::keyClick(screen->search, Qt::Key_Up);
    EXPECT_EQ(screen->currentXh(), "20140001");
    QTest::keyClick(screen->search, Qt::Key_Down);
    QTest::keyClick(screen->search, Qt::Key_Return);
    EXPECT_EQ(screen->currentXh(), "20140002");  // Enter keeps the child chosen with the arrows
    EXPECT_EQ(QApplication::focusWidget(), screen->xjje);

    QTest::keyClicks(screen->xjje, "800");  // replaces the 0 the box held
    EXPECT_EQ(screen->xjje->text(), "800");
    EXPECT_EQ(screen->zlje->text(), "80");  // 720 due
    EXPECT_EQ(screen->ssje->text(), "720");

    // Enter asks first (是 preselected), naming the child, the month, the
    // amounts and the change; 否 records nothing.
    const QString question = "确认收费：李四 2015年3月 应收720元 实收800元 找零80元";
    msg.clear();
    msg.answer(false);
    QTest::keyClick(screen->xjje, Qt::Key_Return);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, question);
    EXPECT_TRUE(msg.shown()[0].question && msg.shown()[0].yesDefault);
    EXPECT_EQ(count("select count(*) from jfjl"), 0);

    // F3 and F2 choose the way of payment, shown on the boxes.
    EXPECT_EQ(screen->chkCash->text(), "现金(F2)");
    EXPECT_EQ(screen->chkCard->text(), "刷卡(F3)");
    QTest::keyClick(screen->xjje, Qt::Key_F3);
    EXPECT_TRUE(screen->chkCard->isChecked());
    EXPECT_FALSE(screen->chkCash->isChecked());
    QTest::keyClick(screen->xjje, Qt::Key_F2);
    EXPECT_TRUE(screen->chkCash->isChecked());
    EXPECT_FALSE(screen->chkCard->isChecked());

    msg.clear();
    msg.answer(true);
    QTest::keyClick(screen->xjje, Qt::Key_Return);
    EXPECT_EQ(msg.texts(), QStringList{question});  // the printed receipt says the rest
    EXPECT_EQ(app().statusText[4], "缴费成功！");
    EXPECT_EQ(count("select count(*) from jfjl where xh='20140002'"), 1);
    EXPECT_EQ(printed.size(), 1);
    // Ready for the next parent: the search box empty with the cursor, the child just paid still shown.
    EXPECT_TRUE(screen->search->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), screen->search);
    EXPECT_EQ(screen->currentXh(), "20140002");
    EXPECT_TRUE(screen->due().isZero());

    // Enter right after typing searches at once.
    QTest::keyClicks(screen->search, "zs");
    QTest::keyClick(screen->search, Qt::Key_Return);
    EXPECT_EQ(listed(), QStringList{"张三"});
    EXPECT_EQ(screen->currentXh(), "20140001");
    EXPECT_EQ(QApplication::focusWidget(), screen->xjje);
    // Several found and none chosen with the arrows: Enter goes to the list
    // of them, Down and Enter take the second, Esc goes back.
    screen->search->setFocus();
    screen->search->selectAll();
    QTest::keyClicks(screen->search, "s");
    QTest::keyClick(screen->search, Qt::Key_Return);
    EXPECT_EQ(listed(), (QStringList{"张三", "李四"}));
    EXPECT_EQ(QApplication::focusWidget(), screen->childList);
    QTest::keyClick(screen->childList, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), screen->search);
    QTest::keyClick(screen->search, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), screen->childList);
    QTest::keyClick(screen->childList, Qt::Key_Down);
    EXPECT_EQ(screen->currentXh(), "20140002");
    QTest::keyClick(screen->childList, Qt::Key_Return);
    EXPECT_EQ(screen->currentXh(), "20140002");
    EXPECT_EQ(QApplication::focusWidget(), screen->xjje);
    // Nothing found: Enter leaves the cursor in the search box.
    screen->search->setFocus();
    QTest::keyClicks(screen->search, "qq");
    QTest::keyClick(screen->search, Qt::Key_Return);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), screen->search);
}

// The ways beyond 现金 and 刷卡 from the keyboard: F4 微信, F5 支付宝, F6
// 银行转账. A payment by 微信 keeps no cash handed over and leaves the cash
// drawer shut (a drawer on an ESC/POS device, ticked in the settings); a
// cash payment (F2) opens it. The ways the office does not take (系统设置)
// are not offered.
TEST_F(FeeScreenTest, AnotherWayOfPaymentByKeyboardLeavesTheDrawerShut) {
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp0"));
    test::writeAll(device, {});
    IniFile& ini = app().settings();
    cfg::setReceiptPrinterKind(ini, cfg::ReceiptPrinterKind::EscPosDevice);
    cfg::setEscposAddress(ini, device);
    cfg::setCashDrawer(ini, true);
    QStringList pulsedFor;
    prog.session().cashDrawer = test::cashDrawer([&](const QString& jffs) {
        QString error;
        bool pulsed = false;
        EXPECT_TRUE(openCashDrawerAfterPayment(app().settings(), jffs, &error, &pulsed)) << error.toStdString();
        if (pulsed) pulsedFor << jffs;
    });
    screen->resize(1200, 800);
    screen->show();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QStringList boxes;
    for (QCheckBox* b : screen->wayBoxes) boxes << b->text() + (b->isVisible() ? "" : " hidden");
    EXPECT_EQ(boxes, (QStringList{"现金(F2)", "刷卡(F3)", "微信(F4)", "支付宝(F5)", "银行转账(F6)"}));

    screen->search->setFocus();
    QTest::keyClicks(screen->search, "ls");
    QTest::keyClick(screen->search, Qt::Key_Return);
    ASSERT_EQ(screen->currentXh(), "20140002");
    ASSERT_EQ(QApplication::focusWidget(), screen->xjje);
    const struct { Qt::Key key; int box; } keys[] = {{Qt::Key_F5, 3}, {Qt::Key_F6, 4}, {Qt::Key_F3, 1}, {Qt::Key_F4, 2}};
    for (const auto& k : keys) {
        QTest::keyClick(screen->xjje, k.key);
        for (int i = 0; i < screen->wayBoxes.size(); ++i) EXPECT_EQ(screen->wayBoxes[i]->isChecked(), i == k.box) << k.box;
    }
    msg.answer(true);
    QTest::keyClick(screen->xjje, Qt::Key_Return);
    EXPECT_EQ(msg.texts(), QStringList{"确认收费：李四 2015年3月 应收720元 实收720元 微信"});
    const auto paid = prog.db().queryOne("select jffs, xjje, ssje from jfjl where xh='20140002'");
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->text("jffs"), "微信");
    EXPECT_TRUE(paid->isNull("xjje"));
    EXPECT_EQ(paid->money("ssje"), Money::fromYuan(720));
    EXPECT_TRUE(pulsedFor.isEmpty());
    EXPECT_TRUE(test::readAll(device).isEmpty());

    // The next parent pays in cash: F2, and the drawer opens.
    screen->search->setFocus();
    QTest::keyClicks(screen->search, "zs");
    QTest::keyClick(screen->search, Qt::Key_Return);
    ASSERT_EQ(screen->currentXh(), "20140001");
    QTest::keyClick(screen->xjje, Qt::Key_F2);
    EXPECT_TRUE(screen->chkCash->isChecked());
    EXPECT_FALSE(screen->wayBoxes[2]->isChecked());
    msg.clear();
    msg.answer(true);
    QTest::keyClick(screen->xjje, Qt::Key_Return);
    EXPECT_EQ(prog.db().scalar("select jffs from jfjl where xh='20140001'").toString(), "现金");
    EXPECT_EQ(pulsedFor, QStringList{"现金"});
    EXPECT_FALSE(test::readAll(device).isEmpty());

    // An office taking cash and WeChat only: the others are not offered, nor chosen by their keys.
    setWaysInUse(ini, {QStringLiteral("现金"), QStringLiteral("微信")});
    emit prog.session().settingsChanged();
    QCoreApplication::processEvents();
    boxes.clear();
    for (QCheckBox* b : screen->wayBoxes)
        if (b->isVisible()) boxes << b->text();
    EXPECT_EQ(boxes, (QStringList{"现金(F2)", "微信(F4)"}));
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F5, Qt::Key_F6}) QTest::keyClick(screen->xjje, key);
    EXPECT_TRUE(screen->chkCash->isChecked());
    QTest::keyClick(screen->xjje, Qt::Key_F4);
    EXPECT_TRUE(screen->wayBoxes[2]->isChecked());
    EXPECT_FALSE(screen->chkCash->isChecked());
}

// The list reads a page at a time as it is scrolled, keeps the chosen child
// when it is read again, and is read again on show only after a change.
TEST_F(FeeScreenTest, TheListIsReadInPagesAndOnlyAgainAfterAChange) {
    Database& db = prog.db();
    {
        Transaction tx(db);
        for (int i = 0; i < 250; ++i)
            addChild(db, QStringLiteral("2015%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("孩子%1").arg(i), "hz", "003");
        tx.commit();
    }
    screen->resize(1200, 800);
    screen->show();
    find("hz");
    ChildListModel* m = screen->childModel();
    EXPECT_EQ(m->rowCount(), ChildListModel::kPage);
    ASSERT_TRUE(m->canFetchMore({}));
    m->fetchMore({});
    m->fetchMore({});
    EXPECT_EQ(m->rowCount(), 250);
    EXPECT_FALSE(m->canFetchMore({}));
    EXPECT_EQ(m->xm(249), "孩子249");
    EXPECT_EQ(m->data(m->index(249, 0), Qt::DisplayRole).toInt(), 250);
    // Scrolling to the end reads the rest.
    find("h");
    EXPECT_EQ(m->rowCount(), ChildListModel::kPage);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // laid out
    screen->childList->scrollToBottom();
    QTRY_VERIFY(m->rowCount() > ChildListModel::kPage);

    find("hz");
    m->fetchMore({});
    screen->selectChild(180);
    EXPECT_EQ(screen->currentXh(), "20150180");
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    screen->hide();
    screen->show();
    screen->broughtBack();
    EXPECT_EQ(resets.count(), 0);  // nothing changed: nothing read again
    EXPECT_EQ(screen->currentXh(), "20150180");

    db.exec("update yeda set mq='新家长' where xh='20150180'");
    screen->hide();
    screen->show();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(screen->currentXh(), "20150180");  // still the chosen child
    const int row = m->rowOf("20150180");
    ASSERT_GE(row, 0);
    EXPECT_EQ(m->data(m->index(row, 5), Qt::DisplayRole).toString(), "新家长");
    EXPECT_EQ(screen->childList->currentIndex().row(), row);
    // A change of the settings the list shows reads it again too.
    app().settings().writeBool("qqts", "kqfs", false);
    screen->broughtBack();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(screen->currentXh(), "20150180");
}

// Changes announced through the session reach the screen: shown, it reads
// the list and the chosen child again at once and keeps the child; hidden,
// it reads them when shown next; an own payment needs no announcement.
TEST_F(FeeScreenTest, AnnouncedChangesAreShownAndTheChosenChildStays) {
    Database& db = prog.db();
    screen->resize(1200, 800);
    screen->show();
    find("s");
    screen->selectChild(screen->childModel()->rowOf("20140002"));
    ASSERT_EQ(screen->currentXh(), "20140002");
    const int before = screen->lcjfqkgrid->rowCount();
    ChildListModel* m = screen->childModel();
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);

    // Shown: a payment recorded elsewhere appears in the history at once.
    Payment p;
    p.xh = "20140002";
    p.year = 2015;
    p.month = 3;
    p.due = p.received = Money::fromYuan(120);
    p.lines.push_back({"003", "书本费", Money::fromYuan(120)});
    ASSERT_FALSE(recordPayment(db, p).isEmpty());
    emit app().paymentsChanged();
    QTRY_COMPARE(resets.count(), 1);
    EXPECT_EQ(screen->currentXh(), "20140002");
    EXPECT_GT(screen->lcjfqkgrid->rowCount(), before);
    ASSERT_GE(lineOf("003"), 0);
    EXPECT_TRUE(screen->lines()[lineOf("003")].paid);

    // Hidden: nothing is read until it is shown again.
    screen->hide();
    db.exec("update yeda set mq='新家长' where xh='20140002'");
    emit app().childrenChanged();
    emit app().feeItemsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 1);
    screen->show();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(screen->currentXh(), "20140002");
    EXPECT_EQ(m->data(m->index(m->rowOf("20140002"), 5), Qt::DisplayRole).toString(), "新家长");
    screen->hide();
    screen->show();
    EXPECT_EQ(resets.count(), 2);  // nothing announced since: nothing read again

    // A change of the settings announced while shown.
    emit app().settingsChanged();
    QTRY_COMPARE(resets.count(), 3);
    EXPECT_EQ(screen->currentXh(), "20140002");
}

}  // namespace

namespace {

// Every column of view lies inside its viewport (none behind a scroll bar).
void expectColumnsInSight(const QTableView* view, int columns, const char* what, int width) {
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << what << " at " << width;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c)) continue;
        EXPECT_LE(view->columnViewportPosition(c) + view->columnWidth(c), view->viewport()->width())
            << what << " column " << c << " at " << width;
        EXPECT_GE(view->columnWidth(c), view->horizontalHeader()->sectionSizeHint(c) - 2)
            << what << " column " << c << " header cut at " << width;
    }
}

// In the main window the fee screen looks once each time it is shown again
// (from another screen through its navigation item) and once at a second
// click on its item while in front.
TEST_F(FeeScreenTest, ShownAgainItLooksOnce) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 10)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.resize(1366, 768);
    w.show();
    ASSERT_TRUE(navigate(QStringLiteral("showsf"), &w));
    auto* fee = qobject_cast<Tfrm_showsf*>(existingScreen(QStringLiteral("showsf")));
    ASSERT_NE(fee, nullptr);
    QCoreApplication::processEvents();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(navigate(QStringLiteral("showsr"), &w));
        ASSERT_FALSE(fee->isVisible());
        const int before = fee->timesBroughtBack();
        ASSERT_TRUE(navigate(QStringLiteral("showsf"), &w));
        ASSERT_TRUE(fee->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(fee->timesBroughtBack(), before + 1) << round;
    }
    const int before = fee->timesBroughtBack();
    ASSERT_TRUE(navigate(QStringLiteral("showsf"), &w));
    EXPECT_EQ(fee->timesBroughtBack(), before + 1);
}

// The counter screen in the main window of an older office PC (1024 × 768)
// and of a common laptop (1366 × 768): every column of the details and of
// the arrears in sight, the item names whole, the children list with its
// names and classes, the search box wider than its prompt.
TEST_F(FeeScreenTest, FitsTheMainWindowAt1024And1366) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 10)), LoginResult::Ok);
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        Tfrm_main w(prog.session());
        w.resize(size);
        w.show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(w.navigationFolded(), size.width() < Tfrm_main::kFoldBelow);
        ASSERT_TRUE(navigate(QStringLiteral("showsf"), &w));
        auto* fee = qobject_cast<Tfrm_showsf*>(existingScreen(QStringLiteral("showsf")));
        ASSERT_NE(fee, nullptr);
        fee->search->setText(QStringLiteral("ls"));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(fee->currentXh(), "20140002");
        ASSERT_TRUE(fee->arrearsGroup->isVisible()) << size.width();
        EXPECT_LE(fee->minimumSizeHint().width(), w.contentArea()->width()) << size.width();

        expectColumnsInSight(fee->details, 5, "details", size.width());
        const QFontMetrics fm = fee->details->fontMetrics();
        for (int r = 0; r < fee->details->rowCount(); ++r) {
            if (fee->details->isRowHidden(r)) continue;
            const QString item = fee->details->item(r, 1)->text();
            EXPECT_GE(fee->details->columnWidth(1), fm.horizontalAdvance(item) + 6) << item.toStdString();
        }
        expectColumnsInSight(fee->qfjk_grid, 2, "arrears", size.width());
        for (int r = 0; r < fee->qfjk_grid->rowCount(); ++r) {
            if (QWidget* links = fee->qfjk_grid->cellWidget(r, 1)) {
                EXPECT_LE(links->sizeHint().width(), fee->qfjk_grid->columnWidth(1)) << r;
            }
        }
        // The history beside the arrears with every column in sight.
        expectColumnsInSight(fee->lcjfqkgrid, fee->lcjfqkgrid->columnCount(), "history", size.width());
        // 序号, 学号, 姓名, 年级 and 班级 at least; everything on the wider screen.
        const int wanted = size.width() >= 1366 ? fee->childModel()->columnCount() : 5;
        for (int c = 0; c < wanted; ++c)
            EXPECT_LE(fee->childList->columnViewportPosition(c) + fee->childList->columnWidth(c),
                      fee->childList->viewport()->width())
                << "children column " << c << " at " << size.width();
        EXPECT_GE(fee->search->width(),
                  fee->search->fontMetrics().horizontalAdvance(fee->search->placeholderText()) + 10);
        for (QPushButton* b : fee->findChildren<QPushButton*>()) {
            if (b->isVisible()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            }
        }
        // To look at the screen by eye: XM_KEEP_TEST_FILES=1 keeps a picture of it.
        if (qEnvironmentVariableIsSet("XM_KEEP_TEST_FILES"))
            w.grab().save(QStringLiteral("%1/feescreen-%2.png").arg(QDir::tempPath()).arg(size.width()));
        destroyScreen(QStringLiteral("showsf"));
    }
}

}  // namespace
