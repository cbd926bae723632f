// The statistics screens driven offscreen on a real database: the arrears
// query with reminder e-mails through a real SMTP server on 127.0.0.1, the
// fee statistics screen, the comprehensive statistics with their year list
// and charts, and the whole-kindergarten overview.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QStyle>
#include <QLegend>
#include <QPageSize>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QValueAxis>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>


#include "app/frm_main.h"
#include "kit/frm_preview.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "app/wiring.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/scramble.h"
#include "fees/payments.h"
#include "notices/ui/frm_jftzd.h"
#include "reports/ui/frm_qfcx.h"
#include "reports/ui/frm_qyxx.h"
#include "reports/ui/frm_showjfqk.h"
#include "reports/ui/frm_sftj.h"
#include "reports/ui/frm_showtj.h"
#include "reports/ui/reportui.h"
#include "attendance/ui/frm_yekq.h"
#include "children/ui/frm_showye.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"
#include "users/users.h"

using namespace xm;

namespace {

const QString kUser = QStringLiteral("office@xinmiao.test");
const QString kPassword = QStringLiteral("s3cret");

class StatisticsScreens : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 5, 20), QTime(9, 30)));
        Session& a = app();
        a.dwmc = QStringLiteral("欣苗幼儿园");
        a.public_datetime = QDateTime(QDate(2015, 5, 1), QTime(0, 0));
        a.yfm = QStringLiteral("admin");
        Database& db = prog.db();
        db.exec("delete from nj");
        db.exec("delete from bj");
        db.exec("insert into nj(njmc) values('小班')");
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('小一班','小班')");
        QString cols = QStringLiteral("sfbm,sfxm,sflx,sfje,yybj"), marks = QStringLiteral("?,?,?,?,?");
        Params p{QStringLiteral("001"), QStringLiteral("保育费"), QStringLiteral("月"),
                 QVariant::fromValue(Money::fromYuan(400)), QStringLiteral("全部年级")};
        for (int i = 1; i <= 12; ++i) {
            cols += QStringLiteral(",a%1").arg(i);
            marks += QStringLiteral(",?");
            p << QStringLiteral("是");
        }
        db.exec(QStringLiteral("insert into sfxm(%1) values(%2)").arg(cols, marks), p);
        add("1", "已缴", "paid@example.com", false);
        add("2", "欠费甲", "family@example.com", false);
        add("3", "欠费乙", "  ", false);
        add("4", "欠费丙", "refused@example.com", false);
        add("5", "离园", "gone@example.com", true);
        pay("1", true);
    }
    void TearDown() override {
        prog.session().clock.fix(std::nullopt);
    }

    void add(const char* xh, const char* xm, const char* email, bool left) {
        prog.db().exec(QStringLiteral("insert into yeda(xh,xm,nj,bj,sfgl,email,isly,a4) values(?,?,'小班','小一班','001',?,?,20)"),
                       {QString::fromUtf8(xh), QString::fromUtf8(xm), QString::fromUtf8(email), left ? 1 : 0});
    }
    QString pay(const char* xh, bool cash) {
        Payment p;
        p.xh = QString::fromUtf8(xh);
        p.year = 2015;
        p.month = 5;
        p.due = p.received = Money::fromYuan(400);
        p.way = cash ? QStringLiteral("现金") : QStringLiteral("刷卡");
        p.lines = {{QStringLiteral("001"), QStringLiteral("保育费"), Money::fromYuan(400)}};
        return recordPayment(prog.db(), p);
    }
    static QTreeWidgetItem* node(QTreeWidget* t, const QString& text) {
        const auto found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

    test::TempProgram prog;
    ScriptedMessenger msgs{prog.session()};
};

TEST_F(StatisticsScreens, ArrearsOfAClassAndRemindersWithTheirStatus) {
    Tfrm_qfcx screen(app());
    screen.show();
    QTreeWidgetItem* cls = node(screen.ye_tree, QStringLiteral("小一班"));
    ASSERT_TRUE(cls);
    screen.ye_tree->setCurrentItem(cls);
    screen.treeClicked(cls);
    // The paid child and the child who left are not listed.
    ASSERT_EQ(screen.grid->rowCount(), 3);
    EXPECT_EQ(cell(screen.grid, 0, 1), "欠费甲");
    EXPECT_EQ(cell(screen.grid, 1, 1), "欠费乙");
    EXPECT_EQ(cell(screen.grid, 2, 1), "欠费丙");
    EXPECT_EQ(cell(screen.grid, 0, 3), "400元");
    EXPECT_EQ(cell(screen.grid, 0, 4), " 保育费:400元");
    EXPECT_EQ(screen.grid->columnWidth(6), 0);

    // No account yet: nothing is tried.
    screen.sendReminders();
    EXPECT_EQ(msgs.lastText(), "没有设置发送邮件帐户。");
    EXPECT_FALSE(screen.sending());

    test::SmtpTestServer server(kUser, kPassword);
    IniFile& ini = app().settings();
    const QString pass = scramblePassphrase(ini);
    ini.writeString(QStringLiteral("email"), QStringLiteral("username"), Elah(kUser, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("userpaw"), Elah(kPassword, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(server.port()));
    msgs.clear();
    screen.sendReminders();
    ASSERT_TRUE(screen.sending());
    QElapsedTimer t;
    t.start();
    while (screen.sending() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(screen.sending());

    EXPECT_EQ(cell(screen.grid, 0, 5), "催费邮件发送成功");
    EXPECT_EQ(cell(screen.grid, 1, 5), "未登记电子邮件地址");
    EXPECT_EQ(cell(screen.grid, 2, 5), "催费邮件发送失败");
    EXPECT_EQ(screen.grid->item(1, 5)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(screen.grid->item(2, 5)->foreground().color(), QColor(Qt::red));
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].caption, "error");
    // Why, in Chinese; the server's words follow in brackets.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^欠费丙：[^A-Za-z（]+。（.+）$")).match(msgs.shown()[0].text).hasMatch())
        << msgs.shown()[0].text.toStdString();

    const QList<QByteArray> mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    const test::ReceivedMail mail = test::ReceivedMail::parse(mails[0]);
    EXPECT_EQ(mail.subject, "5月份欠费通知");
    EXPECT_EQ(mail.charset.toLower(), "gb18030");
    EXPECT_TRUE(mail.body.startsWith(QStringLiteral("欠费甲小朋友，你5月份欠费400元。\r\n欠费明细： 保育费:400元\r\n请尽快缴费 ")))
        << mail.body.toStdString();
}

TEST_F(StatisticsScreens, SettlementDetailOnTheFeeStatisticsScreen) {
    pay("2", false);
    {
        // A second payment of child 2 the same day (April's fees): still two children.
        Payment p;
        p.xh = QStringLiteral("2");
        p.year = 2015;
        p.month = 4;
        p.due = Money::fromYuan(400);
        p.received = Money::fromYuan(350);
        p.way = QStringLiteral("刷卡");
        p.lines = {{QStringLiteral("001"), QStringLiteral("保育费"), Money::fromYuan(400)}};
        recordPayment(prog.db(), p);
    }
    const QString gone = pay("4", true);
    deletePayment(prog.db(), gone, app().yfm);
    Tfrm_sftj screen(app());
    screen.show();
    ASSERT_EQ(screen.DBAdvGrid1->rowCount(), 1);
    EXPECT_EQ(cell(screen.DBAdvGrid1, 0, 1), "1150");
    EXPECT_EQ(cell(screen.DBAdvGrid1, 0, 2), "2");  // 人数: children, not payments
    screen.DBAdvGrid1->selectRow(0);
    // Settling asks first; No leaves the day open.
    msgs.clear();
    msgs.answer(false);
    screen.settle();
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_TRUE(msgs.shown()[0].question);
    EXPECT_TRUE(msgs.shown()[0].text.startsWith(QStringLiteral("确定结算2015-05-20的收费吗？"))) << msgs.shown()[0].text.toStdString();
    EXPECT_EQ(cell(screen.DBAdvGrid1, 0, 4), "否");
    // Yes settles and tells the split by way of payment.
    msgs.clear();
    msgs.answer(true);
    screen.settle();
    EXPECT_EQ(msgs.lastText(), "结算成功！。\n现金：应收400元，实收400元；刷卡：应收800元，实收750元");
    EXPECT_EQ(cell(screen.DBAdvGrid1, 0, 4), "是");
    screen.dayClicked(0);
    ASSERT_EQ(screen.jsfxgrid->rowCount(), 5);  // three payments, one deleted, the summary
    EXPECT_EQ(cell(screen.jsfxgrid, 3, 5), "作废");
    EXPECT_TRUE(cell(screen.jsfxgrid, 4, 0).startsWith(QStringLiteral("现金1人,应收:400元,实收:400元;刷卡2人,应收:800元,实收:750元。")));
    // Settled at the clock's time, not at the working date's midnight.
    EXPECT_EQ(screen.detailTitle(), "欣苗幼儿园结算明细表(结算时间：2015-05-20 09:30:00)");
    screen.settle();
    EXPECT_EQ(msgs.lastText(), "该笔费用已结算过了。");
}

TEST_F(StatisticsScreens, YearListReachesTheCurrentYearAndAChartIsExportedAsPng) {
    prog.session().clock.fix(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    Tfrm_showtj screen(app());
    screen.resize(1000, 600);
    screen.show();
    EXPECT_EQ(screen.pages->currentIndex(), 1);
    ASSERT_GT(screen.sfy->count(), 0);
    EXPECT_EQ(screen.sfy->itemText(0), "2015");  // the year of the earliest payment
    EXPECT_EQ(screen.sfy->itemText(screen.sfy->count() - 1), "2026");

    screen.sfy->setCurrentText(QStringLiteral("2015"));
    screen.sfm->setCurrentText(QStringLiteral("5"));
    screen.sfmChange();
    EXPECT_EQ(screen.incomeTitle(), "欣苗幼儿园2015年5月收费统计表");
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "400");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chart.png"));
    prog.session().saveFileAsker = test::saveFileAnswer(&file);
    EXPECT_EQ(reports::exportChartPng(prog.session(), screen.incomeChart, QStringLiteral("(收费统计图)"), &screen), file);
    QImage img(file);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 400);
    EXPECT_EQ(msgs.lastText(), "导出成功！");
}

TEST_F(StatisticsScreens, OverviewScreenShowsTheMonthAndEmptiesItsScratchTableOnClose) {
    {
        Tfrm_qyxx screen(app());
        screen.show();
        ASSERT_TRUE(screen.frm_showqyqk);
        QTableWidget* g = screen.frm_showqyqk->Grid;
        ASSERT_EQ(g->rowCount(), 6);
        EXPECT_EQ(cell(g, 0, 0), "在园幼儿4名");
        EXPECT_EQ(cell(g, 2, 0), "    大班0名");
        EXPECT_EQ(cell(g, 3, 0), "本月应收总金额1600.0元");
        EXPECT_EQ(cell(g, 5, 0), "    大班0元");
        EXPECT_EQ(g->item(3, 0)->foreground().color(), QColor(Qt::red));

        // The payment view: choosing a month selects the first class.
        screen.showPayments();
        screen.chooseMonth(5);
        QTableWidget* jf = screen.frm_showjfqk->grid;
        ASSERT_EQ(jf->rowCount(), 5);  // 1 paid, 3 unpaid, the summary
        EXPECT_EQ(cell(jf, 0, 5), "已缴");
        EXPECT_EQ(cell(jf, 1, 5), "未缴");
        EXPECT_GT(prog.db().scalar(QStringLiteral("select count(*) from sftemp")).toInt(), 0);
    }
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from sftemp")).toInt(), 0);
}

TEST_F(StatisticsScreens, OverviewAndStatisticsOpenOnlyWithTheirPermission) {
    test::wire();
    for (const char* key : {"qyxx", "zhtj"}) {
        app().yfqx = QStringList{QStringLiteral("收费管理")};
        msgs.clear();
        EXPECT_FALSE(navigate(QString::fromUtf8(key))) << key;
        EXPECT_EQ(msgs.lastText(), "你无权操作！");
        EXPECT_EQ(existingScreen(QString::fromUtf8(key)), nullptr);
        app().yfqx << (QString::fromUtf8(key) == "qyxx" ? QStringLiteral("全园信息") : QStringLiteral("综合统计"));
        EXPECT_TRUE(navigate(QString::fromUtf8(key))) << key;
        EXPECT_NE(existingScreen(QString::fromUtf8(key)), nullptr);
        destroyScreen(QString::fromUtf8(key));
    }
    for (const char* key : {"qfcx", "sftj"}) {
        EXPECT_TRUE(navigate(QString::fromUtf8(key))) << key;
        destroyScreen(QString::fromUtf8(key));
    }
}

TEST_F(StatisticsScreens, NoticesAndStatementsOfAClassFromTheComprehensiveStatistics) {
    XM_NEED_SMTP_SERVER();
    app().yfqx = QStringList{QStringLiteral("综合统计")};
    Tfrm_showtj screen(app());
    ASSERT_TRUE(screen.btnPapers->isEnabled());
    int runs = 0;
    bool aboutAChild = true;
    registerDialog(QStringLiteral("jftzd-tj"), [&](QWidget*) {
        ++runs;
        aboutAChild = navigationSubject().contains(QStringLiteral("xh"));
        return true;
    });
    screen.btnPapers->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(aboutAChild);
    app().yfqx.clear();
    msgs.clear();
    screen.btnPapers->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(msgs.lastText(), "你无权操作！");

    // The class's notices of May: the children who still owe, the one paid left out.
    Tfrm_jftzd d(prog.session());
    d.cbScope->setCurrentIndex(2);
    d.cbName->setCurrentText(QStringLiteral("小一班"));
    d.month->setDate(QDate(2015, 5, 1));
    d.refresh();
    QStringList names;
    for (const auto& n : d.noticeList()) names << n.child.xm;
    EXPECT_EQ(names, (QStringList{"欠费甲", "欠费乙", "欠费丙"}));
    for (const auto& n : d.noticeList()) EXPECT_EQ(n.due, Money::fromYuan(400));

    // Saved as PDF and exported as a spreadsheet under the names the save dialog gives.
    const QString pdfName = prog.file("notices.pdf"), xlsName = prog.file("notices.xls");
    QString answer = pdfName;
    prog.session().saveFileAsker = test::saveFileAnswer(&answer);
    EXPECT_EQ(d.savePdf(), pdfName);
    EXPECT_TRUE(test::pdfHas(test::pdfText(pdfName), QStringLiteral("欠费乙")));
    answer = xlsName;
    EXPECT_EQ(d.exportSheet(), xlsName);
    EXPECT_EQ(msgs.lastText(), "导出成功！");
    EXPECT_GT(QFileInfo(xlsName).size(), 0);

    // Mailed to the families: a status per child, the failure told once at the end.
    test::SmtpTestServer server(kUser, kPassword);
    IniFile& ini = app().settings();
    const QString pass = scramblePassphrase(ini);
    ini.writeString(QStringLiteral("email"), QStringLiteral("username"), Elah(kUser, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("userpaw"), Elah(kPassword, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(server.port()));
    msgs.clear();
    d.sendMails();
    ASSERT_TRUE(d.sending());
    EXPECT_TRUE(d.progress->isVisibleTo(&d));
    EXPECT_TRUE(d.btnCancel->isVisibleTo(&d));
    QElapsedTimer t;
    t.start();
    while (d.sending() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(d.sending());
    EXPECT_FALSE(d.progress->isVisibleTo(&d));
    EXPECT_EQ(cell(d.grid, 0, 7), "邮件发送成功");
    EXPECT_EQ(cell(d.grid, 1, 7), "未登记电子邮件地址");
    EXPECT_EQ(cell(d.grid, 2, 7), "邮件发送失败");
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_TRUE(msgs.shown()[0].text.startsWith(QStringLiteral("欠费丙："))) << msgs.shown()[0].text.toStdString();
    const QList<QByteArray> mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    const test::ReceivedMail mail = test::ReceivedMail::parse(mails[0]);
    EXPECT_EQ(mail.subject, "欠费甲小朋友2015年5月缴费通知单");
    EXPECT_TRUE(mail.body.contains(QStringLiteral("保育费 400元"))) << mail.body.toStdString();
    // The statements of the year: one per enrolled child of the class, the payment counted.
    d.setKind(Tfrm_jftzd::Statements);
    ASSERT_EQ(d.statementList().size(), 4);
    EXPECT_EQ(d.statementList()[0].total, Money::fromYuan(400));
    EXPECT_EQ(d.statementList()[1].count(), 0);
    ASSERT_TRUE(d.writePdf(prog.file("class.pdf")));
    const QString text = test::pdfText(prog.file("class.pdf"));
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("欠费丙")));
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("本年度没有缴费记录。")));
}

}  // namespace

namespace {
// The text of a grid as its print preview puts it on paper.
QString printedText(const QTableView* grid, const QString& title) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("print.pdf"));
    {
        QPdfWriter w(file);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setResolution(300);
        GridPrintOptions o;
        o.title = title;
        paintGridPages(&w, GridSnapshot::fromView(grid), o);
    }
    // A long summary wraps inside its cell: compared without the line breaks.
    return test::pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
}

// On paper as on screen: the arrears list without the parents' addresses,
// the settlement sheet with its whole summary (received money, the voided
// payment) across the page.
TEST_F(StatisticsScreens, PrintedListsShowWhatTheScreenShows) {
    Tfrm_qfcx arrears(app());
    arrears.show();
    QTreeWidgetItem* cls = node(arrears.ye_tree, QStringLiteral("小一班"));
    ASSERT_TRUE(cls);
    arrears.ye_tree->setCurrentItem(cls);
    arrears.treeClicked(cls);
    ASSERT_EQ(arrears.grid->rowCount(), 3);
    const QString list = printedText(arrears.grid, QStringLiteral("欠费明细表"));
    EXPECT_TRUE(test::pdfHas(list, QStringLiteral("欠费甲"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QLatin1Char('@'))) << list.toStdString();

    pay("2", false);
    const QString gone = pay("4", true);
    deletePayment(prog.db(), gone, app().yfm);
    Tfrm_sftj screen(app());
    screen.show();
    screen.DBAdvGrid1->selectRow(0);
    msgs.answer(true);  // 确定结算…吗？
    screen.settle();
    screen.dayClicked(0);
    const QString sheet = printedText(screen.jsfxgrid, screen.detailTitle());
    for (const char* s : {"实收金额:800元。", "作废1笔,原实收金额:400元(不计入合计)。", "刷卡1人,应收:400元,实收:400元"})
        EXPECT_TRUE(test::pdfHas(sheet, QString::fromUtf8(s))) << s << "\n" << sheet.toStdString();
}


// What a print preview opened by print shows: the page text beside its
// buttons, and its pages painted into a PDF, as text one page each.
struct CaughtPreview {
    bool opened = false;
    QString pageText;
    int shown = 0;
    QStringList pages;
};

CaughtPreview catchPreview(const std::function<void()>& print) {
    CaughtPreview c;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preview.pdf"));
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<FrmPreview*>(QApplication::activeModalWidget());
        if (!p) return;
        c.opened = true;
        c.pageText = p->pageText();
        c.shown = p->pageCount();
        {
            QPdfWriter w(file);
            w.setPageSize(QPageSize(QPageSize::A4));
            w.setResolution(150);
            p->paintTo(&w);
        }
        p->accept();
    });
    print();
    if (c.opened) c.pages = test::pdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    return c;
}

// The labels of a chart's value axis as drawn.
QStringList valueLabels(QChartView* view) {
    QStringList out;
    for (QAbstractAxis* a : view->chart()->axes(Qt::Vertical)) {
        auto* y = qobject_cast<QValueAxis*>(a);
        if (!y) continue;
        const int n = y->tickCount();
        for (int i = 0; i < n; ++i) {
            const double v = y->min() + (y->max() - y->min()) * i / (n - 1);
            out << QString::asprintf(qPrintable(y->labelFormat()), v);
        }
    }
    return out;
}

// The texts drawn by the chart's legend.
QStringList legendTexts(QChartView* view) {
    QStringList out;
    QList<QGraphicsItem*> todo = view->chart()->legend()->childItems();
    while (!todo.isEmpty()) {
        QGraphicsItem* it = todo.takeFirst();
        if (!it->isVisible()) continue;
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(it)) out << t->toPlainText();
        if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(it)) out << t->text();
        todo << it->childItems();
    }
    return out;
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST_F(StatisticsScreens, AttendancePrintCarriesTheDateAtTheFootAndNumbersTheChartPage) {
    Tfrm_showtj screen(app());
    screen.resize(1000, 600);
    screen.show();
    screen.jtyf->setCurrentIndex(3);  // April: 20 days of each child
    screen.startAttendance();
    ASSERT_EQ(screen.tjqkgrid->rowCount(), 1);
    const CaughtPreview p = catchPreview([&] { screen.printAttendance(); });
    ASSERT_TRUE(p.opened);
    ASSERT_EQ(p.shown, 2);  // the table, the chart
    EXPECT_EQ(p.pageText, "第 1 页 / 共 2 页");
    ASSERT_EQ(p.pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(test::pdfHas(p.pages[i], QStringLiteral("第 %1 页 / 共 2 页").arg(i + 1))) << p.pages[i].toStdString();
        EXPECT_TRUE(test::pdfHas(p.pages[i], QStringLiteral("2015年5月20日"))) << p.pages[i].toStdString();
    }
}

TEST_F(StatisticsScreens, OverviewPrintNumbersItsChartPageLikeThePreview) {
    Tfrm_qyxx screen(app());
    screen.resize(1100, 700);
    screen.show();
    const CaughtPreview p = catchPreview([&] { screen.printCurrent(); });
    ASSERT_TRUE(p.opened);
    ASSERT_EQ(p.pages.size(), p.shown);
    EXPECT_EQ(p.pageText, QStringLiteral("第 1 页 / 共 %1 页").arg(p.shown));
    for (int i = 0; i < p.shown; ++i)
        EXPECT_TRUE(test::pdfHas(p.pages[i], QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(p.shown)))
            << i << "\n" << p.pages[i].toStdString();
}

// A chart with nothing to show says so, without an axis counting to an
// invented 1; with values its axis labels never repeat.
TEST_F(StatisticsScreens, EmptyChartSaysSoAndAxisLabelsAreDistinct) {
    prog.db().exec("delete from jflsb");
    prog.db().exec("delete from jfjl");  // nothing taken this month
    Tfrm_showtj screen(app());
    screen.resize(1000, 600);
    screen.show();
    EXPECT_EQ(reports::chartNotice(screen.incomeChart), "没有数据");
    EXPECT_TRUE(screen.incomeChart->chart()->axes().isEmpty());
    screen.jtyf->setCurrentIndex(0);
    screen.startAttendance();  // January: nobody came
    EXPECT_EQ(reports::chartNotice(screen.attendanceChart), "没有数据");
    EXPECT_TRUE(valueLabels(screen.attendanceChart).isEmpty());
    QTemporaryDir dir;
    EXPECT_TRUE(reports::saveChartPng(screen.attendanceChart, dir.filePath("empty.png")));  // still exported

    for (double top : {0.4, 1.0, 3.0, 7.5, 95.2, 1234.0, 99999.0}) {
        std::unique_ptr<QChartView> v(reports::makeBarChart(QStringLiteral("图"), {QStringLiteral("小班")},
                                                            {{QStringLiteral("应收"), {top}}}, false, nullptr));
        EXPECT_TRUE(reports::chartNotice(v.get()).isEmpty()) << top;
        const QStringList labels = valueLabels(v.get());
        ASSERT_GE(labels.size(), 2) << top;
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << top << ": " << labels.join(", ").toStdString();
        EXPECT_GE(labels.last().toDouble(), top) << top;
    }
}

// Eight fee items stacked over the grades: every name of the legend whole.
TEST_F(StatisticsScreens, ChartLegendShowsEveryNameWhole) {
    const QStringList names{"保育费", "伙食费", "书本费", "校车费", "午托费", "兴趣班费", "保险费", "其它费用"};
    QVector<reports::BarSeries> series;
    for (const QString& n : names) series << reports::BarSeries{n, {100, 200, 300}};
    std::unique_ptr<QChartView> v(reports::makeBarChart(QStringLiteral("2015年各年级收费"),
                                                        {"小班", "中班", "大班"}, series, true, nullptr));
    v->resize(480, 400);
    v->show();
    settle();
    const QStringList shown = legendTexts(v.get());
    for (const QString& n : names) EXPECT_TRUE(shown.contains(n)) << n.toStdString() << " in " << shown.join("|").toStdString();
}

// Choosing the month the box already shows gives that month's table (of the
// year shown, this year at first), also before any year was chosen.
// 综合统计 opens on this month's table and shows a payment made meanwhile
// without the month being chosen again; so does a year's table.
TEST_F(StatisticsScreens, StatisticsOpenOnThisMonthAndFollowPayments) {
    Tfrm_showtj screen(app());
    screen.resize(1000, 600);
    screen.show();
    EXPECT_EQ(screen.sfm->currentText(), "5");
    EXPECT_EQ(screen.jtyf->currentText(), "5");
    EXPECT_EQ(screen.incomeTitle(), "欣苗幼儿园2015年5月收费统计表");
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "400");
    pay("2", true);
    emit app().paymentsChanged();
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "800");
    emit screen.sfy->activated(screen.sfy->currentIndex());
    EXPECT_EQ(screen.incomeTitle(), "欣苗幼儿园2015年收费统计表");
    pay("3", true);
    emit app().paymentsChanged();
    EXPECT_EQ(screen.incomeTitle(), "欣苗幼儿园2015年收费统计表");
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "1200");
}

TEST_F(StatisticsScreens, ChoosingTheMonthShownGivesItsTable) {
    Tfrm_showtj screen(app());
    screen.resize(1000, 600);
    screen.show();
    EXPECT_EQ(screen.sfy->currentText(), "2015");
    screen.sfm->setCurrentIndex(4);
    emit screen.sfm->activated(4);  // 5, chosen from the list
    EXPECT_EQ(screen.incomeTitle(), "欣苗幼儿园2015年5月收费统计表");
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "400");
    screen.sftjgrid->clear();
    emit screen.sfm->activated(4);  // the same month again
    EXPECT_EQ(cell(screen.sftjgrid, 1, 1), "400");
}

// 全园信息 in the main window of an office screen: every button caption
// whole and inside the screen, at 1280 × 800 and at 1024 × 768.
TEST_F(StatisticsScreens, OverviewButtonsStayWholeOnOfficeScreens) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 5, 20)), LoginResult::Ok);
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        Tfrm_main w(prog.session());
        w.resize(size);
        w.show();
        settle();
        ASSERT_TRUE(navigate(QStringLiteral("qyxx"), &w));
        settle();
        auto* screen = qobject_cast<Tfrm_qyxx*>(existingScreen(QStringLiteral("qyxx")));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->isVisible());
        QList<QAbstractButton*> buttons;
        for (QPushButton* b : screen->findChildren<QPushButton*>()) buttons << b;
        for (int i = 1; i <= 12; ++i) buttons << screen->monthcheck[i];
        int checked = 0;
        for (QAbstractButton* b : buttons) {
            if (!b->isVisible() || b->window() != &w) continue;
            ++checked;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " at " << size.width();
            const QRect r(b->mapTo(screen, QPoint(0, 0)), b->size());
            EXPECT_TRUE(screen->rect().contains(r)) << b->text().toStdString() << " at " << size.width();
        }
        EXPECT_GE(checked, 18);
        destroyScreen(QStringLiteral("qyxx"));
        destroyScreen(QStringLiteral("showsf"));
    }
}

// Every header of the arrears, settlement, attendance and register grids is
// shown whole on an office screen, at 1280 × 800 and at 1024 × 768: the
// header's text with its margins fits its section. The attendance chart's
// class names are whole too.
TEST_F(StatisticsScreens, EveryHeaderIsWholeOnOfficeScreens) {
    Database& db = prog.db();
    db.exec("insert into nj(njmc) values('中班')");
    for (const char* c : {"中一班", "中二班", "中三班", "中四班", "中五班", "中六班"}) {
        db.exec("insert into bj(bjmc,njmc) values(?,'中班')", {QString::fromUtf8(c)});
        db.exec("insert into yeda(xh,xm,nj,bj,sfgl,isly,a4,sj) values(?,?,'中班',?,'001',0,18,'13912345678')",
                {QString::fromUtf8(c) + "x", QStringLiteral("欧阳娜娜") + QString::fromUtf8(c), QString::fromUtf8(c)});
    }
    pay("2", false);
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 5, 20)), LoginResult::Ok);
    auto whole = [](QTableView* g, const QString& where) {
        const QHeaderView* h = g->horizontalHeader();
        const int margins = 2 * g->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        const QFontMetrics fm(h->font());
        int checked = 0;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c)) continue;
            const QString text = g->model()->headerData(c, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            ++checked;
            EXPECT_LE(fm.horizontalAdvance(text) + margins, h->sectionSize(c)) << where.toStdString() << " " << text.toStdString();
        }
        EXPECT_GT(checked, 3) << where.toStdString();
    };
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        const QString at = QString::number(size.width());
        Tfrm_main w(prog.session());
        w.resize(size);
        w.show();
        settle();

        ASSERT_TRUE(navigate(QStringLiteral("qfcx"), &w));
        settle();
        auto* arrears = qobject_cast<Tfrm_qfcx*>(existingScreen(QStringLiteral("qfcx")));
        ASSERT_NE(arrears, nullptr);
        QTreeWidgetItem* cls = node(arrears->ye_tree, QStringLiteral("小一班"));
        ASSERT_TRUE(cls);
        arrears->treeClicked(cls);
        ASSERT_GT(arrears->grid->rowCount(), 0);
        whole(arrears->grid, "欠费查询 " + at);

        ASSERT_TRUE(navigate(QStringLiteral("sftj"), &w));
        settle();
        auto* settlement = qobject_cast<Tfrm_sftj*>(existingScreen(QStringLiteral("sftj")));
        ASSERT_NE(settlement, nullptr);
        settlement->DBAdvGrid1->selectRow(0);
        msgs.answer(true);
        settlement->settle();
        settlement->dayClicked(0);
        ASSERT_GT(settlement->jsfxgrid->rowCount(), 0);
        whole(settlement->DBAdvGrid1, "结算记录 " + at);
        whole(settlement->jsfxgrid, "结算明细 " + at);

        ASSERT_TRUE(navigate(QStringLiteral("showye"), &w));
        settle();
        auto* register_ = qobject_cast<Tfrm_showye*>(existingScreen(QStringLiteral("showye")));
        ASSERT_NE(register_, nullptr);
        register_->showList({children::ListSource::Kind::All, {}});
        settle();
        whole(register_->yelist, "幼儿名册 " + at);

        {
            Tfrm_yekq kq(prog.session(), &w);
            kq.resize(size.width() - 40, size.height() - 80);
            kq.show();
            for (QCheckBox* m : kq.months) m->setChecked(true);
            kq.showList({attendance::ListSource::Kind::Grade, QStringLiteral("中班")});
            settle();
            ASSERT_GT(kq.kqgrid->rowCount(), 0);
            whole(kq.kqgrid, "幼儿考勤 " + at);
            kq.close();
        }

        Tfrm_showtj tj(app(), &w);
        tj.setWindowFlag(Qt::Window);
        tj.resize(size.width() - 200, size.height() - 150);
        tj.show();
        tj.pages->setCurrentIndex(1);
        tj.jtyf->setCurrentIndex(3);  // April
        tj.startAttendance();
        settle();
        int labels = 0;
        for (QGraphicsItem* item : tj.attendanceChart->scene()->items()) {
            auto* t = dynamic_cast<QGraphicsTextItem*>(item);
            if (!t || !t->isVisible()) continue;
            const QString text = t->toPlainText();
            if (text.startsWith(QStringLiteral("中"))) ++labels;
            EXPECT_FALSE(text.contains(QStringLiteral("…")) || text.contains(QStringLiteral("..."))) << text.toStdString() << " at " << at.toStdString();
        }
        EXPECT_GE(labels, 6) << at.toStdString();
        for (const char* key : {"qfcx", "sftj", "showye", "showsf"}) destroyScreen(QString::fromUtf8(key));
    }
}

}  // namespace
