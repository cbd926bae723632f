/*
 * Builds the 全园信息 screen: a row of buttons, a row of twelve month radio buttons, and a stacked
 * panel that holds either the overview page (Tfrm_showqyqk, a line grid beside a bar chart) or the
 * class payment page (Tfrm_showjfqk). flb records which page is current, and y and m hold the
 * chosen year and month. Each page is created the first time its button is pressed and then stays
 * in the panel. Choosing a month recomputes the overview when flb is 1; when flb is 2 it passes
 * the month to the payment page through tjyf and re-runs that page's tree click. Printing and
 * export act on whichever grid currentGrid returns for flb.
 */
#include "reports/ui/frm_qyxx.h"

#include <QButtonGroup>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "reports/ui/frm_showjfqk.h"
#include "reports/ui/reportui.h"

namespace xm {

using namespace reports;

Tfrm_showqyqk::Tfrm_showqyqk(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frm_showqyqk"));
    setWindowTitle(QStringLiteral("全园情况"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    Grid = new QTableWidget(split);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setVisible(false);
    Grid->verticalHeader()->setVisible(false);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setDefaultSectionSize(35);
    QFont f = Grid->font();
    f.setPointSize(18);
    Grid->setFont(f);
    Grid->setColumnCount(1);
    Grid->setHorizontalHeaderLabels({QStringLiteral("全园情况")});
    // The chart starts with no categories or series; show() fills it once an overview has been
    // computed.
    chart = makeBarChart(QStringLiteral("各年级应收与实收"), {}, {}, false, split);
    split->addWidget(Grid);
    split->addWidget(chart);
    split->setSizes({500, 400});
    lay->addWidget(split);
}

// Row 0 and row red2 are drawn red. red2 is the row that follows row 0 and one row per grade, so
// with three grades rows 0 and 4 are red. If the line list is shorter than that, only row 0 is
// red.
void Tfrm_showqyqk::show(const Overview& o) {
    const QStringList lines = overviewLines(o);
    // clearContents keeps the old row count, which is why setRowCount follows it.
    Grid->clearContents();
    Grid->setRowCount(lines.size());
    const int red2 = 1 + int(o.grades.size());
    for (int r = 0; r < lines.size(); ++r) {
        auto* it = new QTableWidgetItem(lines[r]);
        if (r == 0 || r == red2) it->setForeground(Qt::red);
        Grid->setItem(r, 0, it);
    }
    QStringList cats;
    BarSeries due{QStringLiteral("应收"), {}}, got{QStringLiteral("实收"), {}};
    // One category is added per grade, in the same order as its due and received values. This
    // keeps the bars aligned with their labels. Money is converted to double only for drawing.
    for (const OverviewGrade& g : o.grades) {
        cats << g.nj;
        due.values << g.total.toDouble();
        got.values << g.received.toDouble();
    }
    setBarChart(chart, QStringLiteral("%1年%2月各年级应收与实收").arg(o.year).arg(o.month), cats, {due, got}, false);
}

Tfrm_qyxx::Tfrm_qyxx(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("全园信息"));
    setObjectName(QStringLiteral("frm_qyxx"));
    // flb starts at 1, so the chooseMonth call made on the first show builds the overview page.
    flb = 1;
    y = session_.today().year();
    m = session_.today().month();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    // Two rows, the buttons above the months: in one row the twelve months
    // squeeze the buttons until their captions are cut ("看全园信") on an
    // office screen.
    auto* bar = new QHBoxLayout;
    btnOverview = toolButton(QStringLiteral("查看全园信息"), this, bar);
    btnOverview->setToolTip(QStringLiteral("查看全园信息"));
    btnPayments = toolButton(QStringLiteral("查看收费情况"), this, bar);
    btnPayments->setToolTip(QStringLiteral("查看本月幼儿收费情况"));
    btnExport = toolButton(QStringLiteral("导出..."), this, bar);
    btnExport->setToolTip(QStringLiteral("导出当前表格为电子表格文件"));
    btnPrint = toolButton(QStringLiteral("打印"), this, bar);
    btnChart = toolButton(QStringLiteral("导出图表"), this, bar);
    btnClose = toolButton(QStringLiteral("关闭"), this, bar);
    bar->addStretch(1);
    root->addLayout(bar);
    auto* months = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    // Index 0 of monthcheck is never filled. The button-group id equals the month, so idClicked
    // hands chooseMonth the month number directly.
    for (int i = 1; i <= 12; ++i) {
        monthcheck[i] = new QRadioButton(QStringLiteral("%1月").arg(i), this);
        monthcheck[i]->setObjectName(QStringLiteral("monthcheck%1").arg(i));
        group->addButton(monthcheck[i], i);
        months->addWidget(monthcheck[i]);
    }
    months->addStretch(1);
    root->addLayout(months);
    panel = new QStackedWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    root->addWidget(panel, 1);

    connect(group, &QButtonGroup::idClicked, this, [this](int id) { chooseMonth(id); });
    connect(btnOverview, &QPushButton::clicked, this, [this] { showOverview(); });
    connect(btnPayments, &QPushButton::clicked, this, [this] { showPayments(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportCurrent(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printCurrent(); });
    connect(btnChart, &QPushButton::clicked, this, [this] { exportChart(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
}

// The scratch totals are cleared only while the database is still open. A DbError is swallowed
// because a destructor must not throw.
Tfrm_qyxx::~Tfrm_qyxx() {
    // The scratch totals live only while the screen is open.
    try {
        if (session_.db && session_.db->isOpen()) clearOverviewScratch(session_.database());
    } catch (const DbError&) {
    }
}

void Tfrm_qyxx::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // showEvent runs on every re-show. Only the first one checks the current month and computes
    // it.
    if (shown_) return;
    shown_ = true;
    monthcheck[m]->setChecked(true);
    chooseMonth(m);
}

void Tfrm_qyxx::chooseMonth(int month) {
    // Rejecting values outside 1–12 also keeps the monthcheck index inside its array.
    if (month < 1 || month > 12) return;
    m = month;
    // When the call comes from code, as it does from showEvent, this checks the matching radio
    // button. After a click the button is already checked.
    if (!monthcheck[m]->isChecked()) monthcheck[m]->setChecked(true);
    if (flb == 1) {
        showOverview();
        return;
    }
    // If the payment page has never been created, there is nothing to refresh.
    if (!frm_showjfqk) return;
    frm_showjfqk->tjyf = QDateTime(QDate(y, m, 1), QTime(0, 0));
    QTreeWidget* tree = frm_showjfqk->ye_tree;
    // With nothing selected, the first grade's first class is chosen. If that grade has no
    // classes, the grade node itself is chosen, and treeClicked answers a top-level node by only
    // clearing the grid.
    if (!tree->currentItem()) {
        // The first class of the first grade, when that grade has one.
        QTreeWidgetItem* first = tree->topLevelItem(0);
        QTreeWidgetItem* target = first && first->childCount() > 0 ? first->child(0) : first;
        if (target) tree->setCurrentItem(target);
    }
    // Re-runs the click handler on the selected node so the grid is rebuilt for the new tjyf.
    frm_showjfqk->callye_treeClick();
}

void Tfrm_qyxx::showOverview() {
    flb = 1;
    if (!frm_showqyqk) {
        frm_showqyqk = new Tfrm_showqyqk(panel);
        panel->addWidget(frm_showqyqk);
    }
    panel->setCurrentWidget(frm_showqyqk);
    // The progress text is built once here and reused in each callback, with the count appended.
    WaitIndicator wait(window(), QStringLiteral("正在统计全园人数，请稍后"), 3);
    const QString computing = QStringLiteral("正在计算%1年%2月份应收总金额，请稍后").arg(y).arg(m);
    try {
        Session& a = session_;
        // The callback updates the message and pumps events only when done is a multiple of 50 or
        // equals all; with 120 children that is at 50, 100 and 120. It returns true on every call.
        overview_ = computeOverview(a.database(), a.settings(), y, m, [&](int done, int all) {
            if (done % 50 == 0 || done == all) {
                if (Tfrm_wait* w = wait.widget()) w->setMessage(computing + QStringLiteral(" %1/%2").arg(done).arg(all), 3);
                wait.pump();
            }
            return true;
        });
        // Received amounts are added to the totals only after computeOverview has returned
        // successfully.
        addReceived(a.database(), overview_);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    frm_showqyqk->show(overview_);
}

void Tfrm_qyxx::showPayments() {
    flb = 2;
    if (!frm_showjfqk) {
        frm_showjfqk = new Tfrm_showjfqk(session_, panel);
        panel->addWidget(frm_showjfqk);
        // The tree is loaded right after creation, so the page's own showEvent finds treeLoaded_
        // set and does not load it again.
        frm_showjfqk->loadyetree();
    }
    panel->setCurrentWidget(frm_showjfqk);
    // Only the month is set here; the grid is not refilled until a tree click or a month choice.
    frm_showjfqk->tjyf = QDateTime(QDate(y, m, 1), QTime(0, 0));
}

// Returns null when the page matching flb has not been created yet, so print and export do
// nothing.
QTableWidget* Tfrm_qyxx::currentGrid() const {
    if (flb == 2 && frm_showjfqk) return frm_showjfqk->grid;
    if (flb == 1 && frm_showqyqk) return frm_showqyqk->Grid;
    return nullptr;
}

void Tfrm_qyxx::printCurrent() {
    QTableWidget* g = currentGrid();
    if (!g) return;
    // The overview is printed together with its chart. The payment title includes the text of the
    // selected tree node, which is empty when no node is selected.
    if (flb == 1)
        previewGridWithChart(session_.messenger(), g, session_.dwmc + QStringLiteral("(%1年%2月)").arg(y).arg(m), 18,
                             frm_showqyqk->chart, this);
    else
        previewGrid(session_.messenger(), g,
                    session_.dwmc + QStringLiteral("%1年%2月份").arg(y).arg(m) + frm_showjfqk->selectedNode() +
                        QStringLiteral("缴费情况"),
                    18, this);
}

QString Tfrm_qyxx::exportCurrent() {
    QTableWidget* g = currentGrid();
    if (!g) return {};
    return exportGridToXls(session_, g, flb == 1 ? QStringLiteral("(全园信息)") : QStringLiteral("(收费情况)"), this);
}

QString Tfrm_qyxx::exportChart() {
    // The chart can be exported from either page once the overview page exists; it shows the month
    // computed most recently.
    if (!frm_showqyqk) return {};
    return exportChartPng(session_, frm_showqyqk->chart, session_.dwmc + QStringLiteral("(全园应收实收图)"), this);
}

void Tfrm_qyxx::closeScreen() {
    xm::closeScreen(this);
}

}  // namespace xm
