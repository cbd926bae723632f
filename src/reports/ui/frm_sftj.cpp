/*
 * Builds the 收费统计 screen: the upper grid lists payment days from dayList, with a footer that
 * totals the amounts and head counts. Clicking a day already marked settled loads that
 * settlement's detail into the lower grid. 结算 settles the selected day, reports the outcome, and
 * reloads the day list. The print and export menus each offer the day list or the detail. Both
 * grids keep their column widths through WidthMemory under their own ini keys.
 */
#include "reports/ui/frm_sftj.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/columnfit.h"
#include "kit/frm_wait.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/messages.h"
#include "db/seatlock.h"
#include "reports/ui/reportui.h"

namespace xm {

using namespace reports;

namespace {
// Single selection makes currentRow name exactly one day for settle().
QTableWidget* makeSettlementGrid(QWidget* parent, const QString& name) {
    auto* g = readOnlyGrid(parent, name);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}
}  // namespace

Tfrm_sftj::Tfrm_sftj(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("收费统计"));
    setObjectName(QStringLiteral("frm_sftj"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    btnPrint = toolButton(QStringLiteral("打印"), this, bar);
    btnExport = toolButton(QStringLiteral("导出"), this, bar);
    btnSettle = toolButton(QStringLiteral("结算"), this, bar);
    btnClose = toolButton(QStringLiteral("关闭"), this, bar);
    bar->addStretch(1);
    root->addLayout(bar);

    // The faces of 打印 and 导出 open their menus; only 结算 settles.
    printMenu = new QMenu(this);
    QAction* n1 = printMenu->addAction(QStringLiteral("结算记录表"));
    QAction* n2 = printMenu->addAction(QStringLiteral("结算明细表"));
    n1->setObjectName(QStringLiteral("N1"));
    n2->setObjectName(QStringLiteral("N2"));
    btnPrint->setMenu(printMenu);
    exportMenu = new QMenu(this);
    QAction* m1 = exportMenu->addAction(QStringLiteral("结算记录表"));
    QAction* m2 = exportMenu->addAction(QStringLiteral("结算明细表"));
    m1->setObjectName(QStringLiteral("MenuItem1"));
    m2->setObjectName(QStringLiteral("MenuItem2"));
    btnExport->setMenu(exportMenu);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    DBAdvGrid1 = makeSettlementGrid(top, QStringLiteral("DBAdvGrid1"));
    footer = new QLabel(top);
    footer->setObjectName(QStringLiteral("footer"));
    topLay->addWidget(DBAdvGrid1, 1);
    topLay->addWidget(footer);
    auto* box = new QGroupBox(QStringLiteral("结算明细"), split);
    auto* boxLay = new QVBoxLayout(box);
    jsfxgrid = makeSettlementGrid(box, QStringLiteral("jsfxgrid"));
    boxLay->addWidget(jsfxgrid);
    split->addWidget(top);
    split->addWidget(box);
    root->addWidget(split, 1);

    DBAdvGrid1->setColumnCount(6);
    DBAdvGrid1->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费金额"), QStringLiteral("人数"),
                                           QStringLiteral("收费时间"), QStringLiteral("结算否"), QStringLiteral("结算时间")});
    jsfxgrid->setColumnCount(7);
    jsfxgrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                         QStringLiteral("实收金额"), QStringLiteral("应收金额"), QStringLiteral("缴费方式"),
                                         QStringLiteral("缴费明细")});
    listWidths_ = new WidthMemory(DBAdvGrid1, session_.ini.get(), QStringLiteral("grid_sftj_list"));
    listWidths_->setDefaults({40, 100, 100, 100, 100, 100});
    detailWidths_ = new WidthMemory(jsfxgrid, session_.ini.get(), QStringLiteral("grid_sftj_jsmx"));
    // The six defaults pair with columns 0–4 and 6. Column 5 (缴费方式) gets none here and is set to
    // 50 in show_jsmx.
    detailWidths_->setDefaults({40, 100, 100, 100, 100, 600}, {0, 1, 2, 3, 4, 6});

    connect(n1, &QAction::triggered, this, [this] { printDays(); });
    connect(n2, &QAction::triggered, this, [this] { printDetail(); });
    connect(m1, &QAction::triggered, this, [this] { exportDays(); });
    connect(m2, &QAction::triggered, this, [this] { exportDetail(); });
    connect(btnSettle, &QPushButton::clicked, this, [this] { settle(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    // Only a mouse click on a cell loads the detail; moving the selection with the keyboard does
    // not.
    connect(DBAdvGrid1, &QTableWidget::cellClicked, this, [this](int r, int) { dayClicked(r); });
}

Tfrm_sftj::~Tfrm_sftj() = default;

void Tfrm_sftj::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Unlike the other report screens, the day list is reloaded on every show, so settlements made
    // elsewhere appear.
    show_sfqktj();
}

void Tfrm_sftj::show_sfqktj() {
    // The selected row index is put back after the reload if it is still inside the new row count.
    const int keep = DBAdvGrid1->currentRow();
    try {
        // On a failure days_ and the grid keep their previous rows.
        days_ = dayList(session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    DBAdvGrid1->clearContents();
    DBAdvGrid1->setRowCount(days_.size());
    // Sums the received amounts and head counts for the footer. Days of 100 from 3 children and 50
    // from 2 give 150 and 5.
    Money sum;
    int people = 0;
    for (int r = 0; r < days_.size(); ++r) {
        const DayRow& d = days_[r];
        const QStringList cells{QString::number(r + 1), d.received.toPlain(), QString::number(d.count), d.jfsj, d.jsf,
                                d.jssj};
        for (int c = 0; c < cells.size(); ++c) DBAdvGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
        sum += d.received;
        people += d.count;
    }
    footer->setText(QStringLiteral("合计：收费金额 %1    人数 %2").arg(sum.toPlain()).arg(people));
    // Columns are fitted to their contents plus 30 pixels each, then the remembered widths are
    // applied. The begin and end calls bracket this resizing done by code.
    listWidths_->beginSizing();
    DBAdvGrid1->resizeColumnsToContents();
    for (int c = 0; c < 6; ++c) DBAdvGrid1->setColumnWidth(c, DBAdvGrid1->columnWidth(c) + 30);
    listWidths_->apply();
    listWidths_->endSizing();
    if (keep >= 0 && keep < DBAdvGrid1->rowCount()) DBAdvGrid1->selectRow(keep);
}

void Tfrm_sftj::dayClicked(int row) {
    // Out-of-range rows are ignored. For a day not marked 是, the row is selected but the detail
    // grid is left as it was.
    if (row < 0 || row >= days_.size()) return;
    DBAdvGrid1->selectRow(row);
    if (days_[row].jsf == QStringLiteral("是")) show_jsmx(days_[row].jssj);
}

void Tfrm_sftj::show_jsmx(const QString& jssj) {
    // The grid, its spans and its rows are cleared before the query, so a failed query leaves the
    // detail empty rather than stale.
    WaitIndicator wait(window(), QStringLiteral("结算明细数据统计表中，请稍后"), 6);
    jsfxgrid->clearContents();
    jsfxgrid->clearSpans();
    jsfxgrid->setRowCount(0);
    // The title is set before the query, so it names the requested settlement even when loading
    // fails.
    detailTitle_ = reports::detailTitle(session_.dwmc, jssj);
    try {
        detail_ = settlementDetail(session_.database(), jssj);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    jsfxgrid->setRowCount(detail_.rows.size());
    for (int r = 0; r < detail_.rows.size(); ++r) {
        const DetailRow& d = detail_.rows[r];
        const QStringList cells{QString::number(r + 1), d.xm, d.bj, d.ssje.toPlain(), d.jfje.toPlain(), d.jffs, d.items};
        for (int c = 0; c < cells.size(); ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            if (c == 6) it->setToolTip(cells[c]);
            // Lines of deleted payments are shown gray. Only the two amount columns (3 and 4) are
            // struck through.
            if (d.voided) {
                it->setForeground(Qt::gray);
                QFont f = it->font();
                f.setStrikeOut(c == 3 || c == 4);
                it->setFont(f);
            }
            jsfxgrid->setItem(r, c, it);
        }
    }
    detailWidths_->beginSizing();
    setSummaryRow(jsfxgrid, detail_.summary, 60);
    detailWidths_->apply();
    // Column 5 is set after the remembered widths are applied, so it always starts at 50;
    // fitHeaders then widens it to its header.
    jsfxgrid->setColumnWidth(5, 50);
    fitHeaders(jsfxgrid);  // 缴费方式 whole
    detailWidths_->endSizing();
}

void Tfrm_sftj::settle() {
    const int r = DBAdvGrid1->currentRow();
    if (r < 0 || r >= days_.size()) return;
    // A day already marked 是 goes straight to settleDay without the question; an unsettled day
    // needs a yes first.
    if (days_[r].jsf != QStringLiteral("是") &&
        !askQuestion(session_.messenger(), settleQuestion(days_[r]), QStringLiteral("询问")))
        return;
    try {
        // The settlement carries the time it was made: two settlements of a
        // day (at noon and at closing, or on two seats) stay two records.
        QString stamp;
        const SettleOutcome outcome = settleDay(session_.database(), days_[r], session_.now(), &stamp);
        // Settled and AlreadySettled are shown with the information icon; every other outcome gets
        // a warning.
        const bool good = outcome == SettleOutcome::Settled || outcome == SettleOutcome::AlreadySettled;
        QString text = settleOutcomeText(outcome);
        if (outcome == SettleOutcome::Settled) {
            // What the till should hold, by way of payment.
            const SettlementDetail detail = settlementDetail(session_.database(), stamp);
            text += QLatin1Char('\n') + settlementSplitText(detail);
        }
        showMessage(session_.messenger(), text, QStringLiteral("信息提示"), good ? MsgIcon::Information : MsgIcon::Warning);
    } catch (const SeatBusy& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("信息提示"), MsgIcon::Warning);
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("结算失败：%1").arg(e.message()), QStringLiteral("信息提示"),
                    MsgIcon::Warning);
    }
    // The list is reloaded after every attempt that got past the question, including failed ones,
    // so the 结算否 column matches the database.
    show_sfqktj();
}

void Tfrm_sftj::printDays() { previewGrid(session_.messenger(), DBAdvGrid1, QStringLiteral("结算记录表"), 12, this); }
// The detail is printed under the title of the settlement loaded last.
void Tfrm_sftj::printDetail() { previewGrid(session_.messenger(), jsfxgrid, detailTitle_, 12, this); }
QString Tfrm_sftj::exportDays() { return exportGridToXls(session_, DBAdvGrid1, QStringLiteral("(结算记录表)"), this); }
QString Tfrm_sftj::exportDetail() { return exportGridToXls(session_, jsfxgrid, QStringLiteral("(结算明细表)"), this); }

void Tfrm_sftj::closeScreen() {
    xm::closeScreen(this);
}

}  // namespace xm
