// The road of a newcomer, offscreen on a fresh program folder: from the empty
// initial database to the receipt of a new child's first payment, through the
// real screens only (login, main window, basic data, child management and the
// child editor, attendance, fee collection). Nothing is written to the
// database by hand; every step is a click, a typed text or a ticked box.
#include <gtest/gtest.h>

#include <QTest>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <tuple>

#include "app/frm_main.h"
#include "kit/navigation.h"
#include "attendance/ui/frm_yekq.h"
#include "kit/linesmodel.h"
#include "children/ui/frm_showye.h"
#include "children/ui/registermodel.h"
#include "children/ui/frm_yeedit.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "db/database.h"
#include "fees/receipt.h"
#include "fees/ui/frm_showsf.h"
#include "management/ui/frm_showxtcs.h"
#include "support/testsupport.h"
#include "users/ui/frm_log.h"
#include "users/ui/frm_newmm.h"
#include "users/users.h"

using namespace xm;
using xm::test::pdfHas;
using xm::test::pdfText;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Types text into a widget key by key, as the keyboard would.
void type(QWidget* w, const QString& text) {
    w->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Replaces the text of a line edit as a user selecting it and typing would.
void retype(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    type(e, text);
}

// Runs `use` on the modal dialog of type D as soon as exec() shows it; `use`
// must close the dialog. Gives up (and fails) when none opens.
template <class D>
void whenShown(std::function<void(D&)> use) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, use] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d && ++*tries < 300) return;
        timer->stop();
        timer->deleteLater();
        if (d) use(*d);
        else ADD_FAILURE() << "the dialog did not open";
    });
    timer->start(10);
}

// Types a grid row of the basic data screen: 增加 gives the empty row, each
// cell gets its text as the cell editor (or drop-down) would commit it.
void addGridRow(Tfrm_showxtcs& w, const QStringList& cells) {
    QTableWidget* g = w.grid();
    int row = g->rowCount() - 1;
    const bool lastEmpty = row >= 0 && w.gridRows().at(row).join(QString()).trimmed().isEmpty();
    if (!lastEmpty) {
        w.button(QStringLiteral("增加"))->click();
        row = g->rowCount() - 1;
    }
    for (int c = 0; c < cells.size(); ++c) g->model()->setData(g->model()->index(row, c), cells[c]);
}

void savePage(Tfrm_showxtcs& w, ScriptedMessenger& msg) {
    msg.clear();
    w.button(QStringLiteral("保存"))->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("保存成功！")}) << w.page();
}

// A fee item row: code, name, amount, period, refund rule, charged every month, grade, print group.
QStringList feeItemRow(const QString& code, const QString& name, const QString& amount) {
    QStringList r{code, name, amount, QStringLiteral("月"), QStringLiteral("不退费")};
    for (int m = 1; m <= 12; ++m) r << QStringLiteral("是");
    r << QStringLiteral("全部年级") << QStringLiteral("1");
    return r;
}


QStringList rows(Database& db, const QString& sql) {
    QStringList r;
    for (const Row& row : db.query(sql)) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i) cells << row.value(i).toString();
        r << cells.join(QLatin1Char('|'));
    }
    return r;
}

// Step 1: the login dialog as it opens, admin with the shipped password.
void logIn() {
    Tfrm_log d(app());
    d.show();
    settle();
    EXPECT_EQ(d.deDate->date(), QDate(2015, 3, 10));
    d.cbName->setCurrentText(QStringLiteral("admin"));
    type(d.edPassword, QStringLiteral("qorvk"));
    // The shipped password is replaced before the main window opens.
    bool changed = false;
    whenShown<Tfrm_newmm>([&changed](Tfrm_newmm& c) {
        type(c.edNew, QStringLiteral("road-test-1"));
        type(c.edAgain, QStringLiteral("road-test-1"));
        c.btOk->click();
        changed = true;
    });
    d.btLogin->click();
    EXPECT_TRUE(changed);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app().yfm, QStringLiteral("admin"));
}

// Step 2: 系统管理 → 基础资料: a grade, a class, a period and two fee items.
void enterBasicData(Tfrm_main& w, ScriptedMessenger& msg) {
    msg.clear();
    QPushButton* basicData = w.panelButton(QStringLiteral("基础资料"));
    if (!basicData->isVisible()) w.navItem(8)->click();  // 系统管理 opens its panel
    ASSERT_TRUE(basicData->isVisible());
    basicData->click();
    auto* bd = qobject_cast<Tfrm_showxtcs*>(existingScreen(QStringLiteral("showxtcs")));
    ASSERT_NE(bd, nullptr);
    EXPECT_EQ(w.contentArea()->currentWidget(), bd);

    addGridRow(*bd, {QStringLiteral("小班"), QString()});
    savePage(*bd, msg);
    bd->pageList()->setCurrentRow(1);
    addGridRow(*bd, {QStringLiteral("小班"), QStringLiteral("小一班"), QString()});
    savePage(*bd, msg);
    bd->pageList()->setCurrentRow(2);
    addGridRow(*bd, {QStringLiteral("月"), QStringLiteral("每月")});
    savePage(*bd, msg);
    bd->pageList()->setCurrentRow(3);
    addGridRow(*bd, feeItemRow(QStringLiteral("01"), QStringLiteral("伙食费"), QStringLiteral("10")));
    addGridRow(*bd, feeItemRow(QStringLiteral("02"), QStringLiteral("校车费"), QStringLiteral("80")));
    savePage(*bd, msg);
    msg.clear();
    bd->button(QStringLiteral("关闭"))->click();  // back to fee collection
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.texts().join(QLatin1Char('\n')).toStdString();
}

// Step 3: 幼儿管理 → 幼儿立户: the editor with both fee items ticked.
void addNewChild(Tfrm_main& w, ScriptedMessenger& msg) {
    w.navItem(1)->click();
    auto* ye = qobject_cast<Tfrm_showye*>(existingScreen(QStringLiteral("showye")));
    ASSERT_NE(ye, nullptr);
    EXPECT_EQ(w.contentArea()->currentWidget(), ye);
    msg.clear();
    whenShown<Tfrm_yeedit>([&msg](Tfrm_yeedit& d) {
        EXPECT_EQ(d.userxh->text(), QStringLiteral("20150001"));
        type(d.username, QStringLiteral("王小明"));
        type(d.csny, QStringLiteral("2011-05-06"));
        d.nj->setCurrentText(QStringLiteral("小班"));
        d.bj->setCurrentText(QStringLiteral("小一班"));
        type(d.mq, QStringLiteral("王父"));
        type(d.sj, QStringLiteral("13900000000"));
        QStringList offered;
        for (int i = 0; i < d.jfgrid->rowCount(); ++i) {
            if (d.jfgrid->isRowHidden(i)) continue;
            offered << d.jfgrid->item(i, 1)->text() + d.jfgrid->item(i, 2)->text();
            d.jfgrid->item(i, 6)->setCheckState(Qt::Checked);
        }
        EXPECT_EQ(offered, (QStringList{QStringLiteral("01伙食费"), QStringLiteral("02校车费")}));
        d.btnSave->click();
        EXPECT_EQ(msg.lastText(), QStringLiteral("新增幼儿保存成功！"));
        d.btnClose->click();
    });
    ye->btnNew->click();
    // The new child is in the list and under its class in the tree.
    ASSERT_EQ(ye->yelistModel->rowCount(), 1);
    EXPECT_EQ(ye->listText(0, 2), QStringLiteral("王小明"));
    const QList<QTreeWidgetItem*> classes = ye->ye_tree->findItems(QStringLiteral("小一班"), Qt::MatchRecursive);
    ASSERT_EQ(classes.size(), 1);
    classes[0]->setExpanded(true);
    EXPECT_FALSE(ye->ye_tree->findItems(QStringLiteral("王小明"), Qt::MatchRecursive).isEmpty());
}

// Step 4: 幼儿考勤: February's count typed into the 二月 cell (shown by its box).
void recordAttendance(Tfrm_main& w, ScriptedMessenger& msg) {
    msg.clear();
    whenShown<Tfrm_yekq>([](Tfrm_yekq& d) {
        type(d.search, QStringLiteral("wxm"));
        EXPECT_EQ(d.kqgrid->rowCount(), 1);
        if (d.kqgrid->rowCount() != 1) {
            d.close();
            return;
        }
        d.months[1]->click();
        const int col = Tfrm_yekq::kFirstMonthColumn + 1;
        EXPECT_FALSE(d.kqgrid->isColumnHidden(col));
        d.kqgrid->setCurrentCell(0, col);
        d.kqgrid->edit(d.kqgrid->model()->index(0, col));
        EXPECT_NE(d.kqgrid->editor, nullptr);
        if (d.kqgrid->editor) type(d.kqgrid->editor, QStringLiteral("18"));
        d.close();  // the entry still open is stored on the way out
    });
    w.topButton(QStringLiteral("幼儿考勤"))->click();
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.texts().join(QLatin1Char('\n')).toStdString();
}

// Step 5: 收费管理: find by initials, check the lines, type the cash, 缴费+打印.
void collectFees(Tfrm_main& w, ScriptedMessenger& msg) {
    w.navItem(0)->click();
    auto* sf = qobject_cast<Tfrm_showsf*>(existingScreen(QStringLiteral("showsf")));
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(w.contentArea()->currentWidget(), sf);
    type(sf->search, QStringLiteral("wxm"));
    QTest::keyClick(sf->search, Qt::Key_Return);  // searches at once, without waiting for the pause in typing
    ASSERT_EQ(sf->childModel()->rowCount(), 1);
    EXPECT_EQ(sf->currentXh(), QStringLiteral("20150001"));
    EXPECT_EQ(sf->detailsGroup->title(), QStringLiteral("王小明2015年3月缴费详情"));
    QStringList lines;
    for (const fees::FeeItemLine& l : sf->lines())
        lines << l.sfbm + l.sfxm + QLatin1Char(' ') + l.amountText() + (l.ticked ? QStringLiteral(" 收") : QString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("01伙食费 180 收"), QStringLiteral("02校车费 80 收")}));  // 10 x 18 days
    EXPECT_EQ(sf->ysje->text(), QStringLiteral("260"));

    retype(sf->xjje, QStringLiteral("300"));
    EXPECT_EQ(sf->zlje->text(), QStringLiteral("40"));
    msg.clear();
    sf->btnPayPrint->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(app().statusText[4], QStringLiteral("缴费成功！"));  // the receipt printed
    // The screen shows the child as paid: nothing left to tick, the payment in the history.
    EXPECT_EQ(sf->currentXh(), QStringLiteral("20150001"));
    for (const fees::FeeItemLine& l : sf->lines()) EXPECT_TRUE(l.paid && !l.ticked) << l.sfxm.toStdString();
    EXPECT_TRUE(sf->due().isZero());
    EXPECT_EQ(sf->xjje->text(), QStringLiteral("0"));
    ASSERT_GE(sf->lcjfqkgrid->rowCount(), 1);
    EXPECT_EQ(sf->lcjfqkgrid->item(0, 1)->text(), QStringLiteral("20150300001"));
    EXPECT_EQ(sf->lcjfqkgrid->item(0, 2)->text(), QStringLiteral("260"));
}

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(9, 30)));
        // There is no printer here: the receipt goes to a PDF with exactly what
        // printxb would print, and its text is read back.
        prog.session().receiptPrinter = test::receiptPrinter([this](const QString& lsh) {
            printed << lsh;
            QString error;
            EXPECT_TRUE(renderReceiptsPdf(prog.session(), lsh, pdf(), &error)) << error.toStdString();
        });
        // Nor a sound device: the spoken amounts are only noted.
        prog.session().announcer = test::announcer([this](Money due, Money received) { announced << due.toPlain() + '/' + received.toPlain(); });
    }
    void TearDown() override {
        for (const char* key : {"showsf", "showye", "showxtcs"}) destroyScreen(QString::fromUtf8(key));
    }
    QString pdf() const { return prog.file(QStringLiteral("receipt.pdf")); }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    QStringList printed, announced;
};

}  // namespace

TEST_F(Road, FromAnEmptyDatabaseToThePrintedReceiptOfANewChild) {
    Database& db = prog.db();
    // The initial database holds only the grade and class of new children.
    ASSERT_EQ(rows(db, QStringLiteral("select njmc from nj")), QStringList{QStringLiteral("新生年级")});
    ASSERT_EQ(db.scalar(QStringLiteral("select count(*) from sfxm")).toInt(), 0);
    ASSERT_EQ(db.scalar(QStringLiteral("select count(*) from yeda")).toInt(), 0);

    ASSERT_NO_FATAL_FAILURE(logIn());
    Tfrm_main w(prog.session());
    w.show();
    settle();  // opens fee collection, empty for now
    EXPECT_NE(existingScreen(QStringLiteral("showsf")), nullptr);

    ASSERT_NO_FATAL_FAILURE(enterBasicData(w, msg));
    EXPECT_EQ(rows(db, QStringLiteral("select sfbm,sfxm,sfje,sflx,a2,a3,yybj,printwz from sfxm order by sfbm")),
              (QStringList{QStringLiteral("01|伙食费|100000|月|是|是|全部年级|1"),
                           QStringLiteral("02|校车费|800000|月|是|是|全部年级|1")}));

    ASSERT_NO_FATAL_FAILURE(addNewChild(w, msg));
    EXPECT_EQ(rows(db, QStringLiteral("select xh,xm,bm,nj,bj,sfgl,isly from yeda")),
              QStringList{QStringLiteral("20150001|王小明|wxm|小班|小一班|01,02|0")});

    ASSERT_NO_FATAL_FAILURE(recordAttendance(w, msg));
    EXPECT_EQ(db.scalar(QStringLiteral("select a2 from yeda where xh='20150001'")).toInt(), 18);

    ASSERT_NO_FATAL_FAILURE(collectFees(w, msg));
    EXPECT_EQ(rows(db, QStringLiteral("select lsh,xh,jfy,jfm,jfje,ssje,jmje,jffs,jfsj from jfjl")),
              QStringList{QStringLiteral("20150300001|20150001|2015|3|2600000|2600000|0|现金|2015-03-10")});
    EXPECT_EQ(rows(db, QStringLiteral("select lsh,xh,sfbm,jfxm,jfje from jflsb order by sfbm")),
              (QStringList{QStringLiteral("20150300001|20150001|01|伙食费|1800000"),
                           QStringLiteral("20150300001|20150001|02|校车费|800000")}));

    EXPECT_EQ(announced, QStringList{QStringLiteral("260/260")});
    ASSERT_EQ(printed, QStringList{QStringLiteral("20150300001")});
    const QString text = pdfText(pdf());
    for (const char* t : {"姓名:王小明 考勤:18天", "班级:小一班", "学号:20150001", "伙食费 180", "校车费 80",
                          "总金额： 260元", "实收： 260元", "应收： 260元", "小票号： 20150300001", "收费月份： 2015-3"})
        EXPECT_TRUE(pdfHas(text, QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}

// A morning at the counter with the keyboard only: the login, then two
// parents. The first child shares her initials with another child and pays
// the exact amount; the second pays with change. Every key is counted.
TEST_F(Road, TwoPaymentsAtTheCounterFromTheKeyboardOnly) {
    Database& db = prog.db();
    test::addFeeItem(db, "01", "校车费", Money::fromYuan(400), "全部年级");
    for (const auto& [xh, xm, bm] : {std::tuple{"20150001", "郝依诺", "hyn"}, std::tuple{"20150002", "胡一诺", "hyn"},
                                      std::tuple{"20150003", "李四", "ls"}}) {
        test::ChildRow c;
        c.xh = xh;
        c.xm = xm;
        c.bm = bm;
        c.sfgl = "01";
        c.rysj = QDate(2014, 9, 1);
        test::addChild(db, c);
    }
    ASSERT_EQ(changePassword(db, "admin", "qorvk", "counter-1", "counter-1"), PasswordChange::Ok);

    int keys = 0;
    auto press = [&keys](Qt::Key k) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, k);
        ++keys;
    };
    auto typeHere = [](const char* text) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClicks(at, QString::fromUtf8(text));
    };
    {
        Tfrm_log d(app());
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.cbName->setCurrentText(QStringLiteral("admin"));
        d.edPassword->setFocus();
        QTest::keyClicks(d.edPassword, QStringLiteral("counter-1"));
        QTest::keyClick(d.edPassword, Qt::Key_Return);
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    Tfrm_main w(prog.session());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    settle();
    auto* sf = qobject_cast<Tfrm_showsf*>(existingScreen(QStringLiteral("showsf")));
    ASSERT_NE(sf, nullptr);
    // The fee screen opens with the cursor in its search box.
    ASSERT_EQ(QApplication::focusWidget(), sf->search);

    // The second 诺 of "hyn": the list of both, Down, Enter; no cash typed is exact.
    typeHere("hyn");
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), sf->childList);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(sf->currentXh(), QStringLiteral("20150002"));
    EXPECT_EQ(QApplication::focusWidget(), sf->xjje);
    msg.clear();
    msg.answer(true);  // Enter on 是, preselected
    press(Qt::Key_Return);
    ++keys;
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("确认收费：胡一诺 2015年3月 应收400元 实收400元 找零0元")});
    EXPECT_LE(keys, 5);
    EXPECT_EQ(rows(db, QStringLiteral("select xh,jfje,ssje,jffs from jfjl")), QStringList{QStringLiteral("20150002|4000000|4000000|现金")});
    EXPECT_EQ(QApplication::focusWidget(), sf->search);  // ready for the next parent
    EXPECT_EQ(app().statusText[4], QStringLiteral("缴费成功！"));  // in the status bar: no box to close

    // 李四 with 500 handed over: the change is named in the question.
    keys = 0;
    typeHere("ls");
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), sf->xjje);
    typeHere("500");
    msg.clear();
    msg.answer(true);
    press(Qt::Key_Return);
    ++keys;
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("确认收费：李四 2015年3月 应收400元 实收500元 找零100元")});
    EXPECT_LE(keys, 5);
    EXPECT_EQ(rows(db, QStringLiteral("select xh,jfje,ssje from jfjl where xh='20150003'")),
              QStringList{QStringLiteral("20150003|4000000|4000000")});
    EXPECT_EQ(printed.size(), 2);

    // Back at the fee screen from another one: the cursor is in its search box again.
    sf->xjje->setFocus();
    w.navItem(1)->click();
    settle();
    w.navItem(0)->click();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), sf->search);
}
