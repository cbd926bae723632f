/*
 * Shows the payment status of one class for the month in tjyf: a tree of grades and classes sits
 * on the left and a grid of its children on the right. Clicking a class node computes classStatus
 * and fills one row per child plus a summary row. Clicking a grade node only empties the grid. The
 * tree is loaded either by the owning screen or on the first show.
 */
#include "reports/ui/frm_showjfqk.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

#include "kit/frm_wait.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "reports/ui/reportui.h"

namespace xm {

using namespace reports;

Tfrm_showjfqk::Tfrm_showjfqk(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("frm_showjfqk"));
    // tjyf defaults to the first day of the session's current month; the owning screen overwrites
    // it when a month is chosen.
    tjyf = QDateTime(QDate(session_.today().year(), session_.today().month(), 1), QTime(0, 0));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    ye_tree = new QTreeWidget(split);
    ye_tree->setObjectName(QStringLiteral("ye_tree"));
    ye_tree->setHeaderHidden(true);
    grid = readOnlyGrid(split, QStringLiteral("grid"));
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("grid_jfqk"));
    grid->verticalHeader()->setDefaultSectionSize(28);
    split->addWidget(ye_tree);
    split->addWidget(grid);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    root->addWidget(split);
    resetGrid();
    connect(ye_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) { treeClicked(it); });
}

void Tfrm_showjfqk::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // treeLoaded_ is set only after a successful load, so a failed load is tried again on the next
    // show.
    if (!treeLoaded_) loadyetree();
}

void Tfrm_showjfqk::loadyetree() {
    try {
        fillGradeClassTree(ye_tree, session_.database());
        treeLoaded_ = true;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_showjfqk::resetGrid() {
    // clear() also removes the header labels, so they are set again. status_ is reset so that it
    // never describes a class that is no longer shown.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(6);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("出勤天数"),
                                     QStringLiteral("总费用"), QStringLiteral("费用明细"), QStringLiteral("缴费状态")});
    status_ = ClassStatus{};
}

QString Tfrm_showjfqk::selectedNode() const {
    const QTreeWidgetItem* it = ye_tree->currentItem();
    return it ? it->text(0) : QString();
}

void Tfrm_showjfqk::treeClicked(QTreeWidgetItem* item) {
    // A level-0 node is a grade; only classes have a status, so a grade click just resets the
    // grid.
    WaitIndicator wait(window(), QStringLiteral("收费情况正在统计中，请稍后"), 6);
    if (!item) return;
    if (treeLevel(item) == 0) {
        resetGrid();
        return;
    }
    showjfqks(item->text(0));
}

void Tfrm_showjfqk::callye_treeClick() { treeClicked(ye_tree->currentItem()); }

void Tfrm_showjfqk::showjfqks(const QString& bj) {
    resetGrid();
    try {
        Session& a = session_;
        // The status is computed from the class name, the first day of the statistics month, and
        // the session's today.
        status_ = classStatus(a.database(), a.settings(), bj, tjyf.date(), session_.today());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    // The grid was already reset above, so a class without children is left with an empty grid and
    // a message.
    if (status_.noChildren) {
        showMessage(session_.messenger(), QStringLiteral("所选班级下面没有幼儿。"), QStringLiteral("信息提示"), MsgIcon::Information);
        return;
    }
    grid->setRowCount(status_.rows.size());
    for (int r = 0; r < status_.rows.size(); ++r) {
        const ClassStatusRow& row = status_.rows[r];
        const QStringList cells{QString::number(r + 1), row.xm, QString::number(row.days), row.total, row.items,
                                row.paid ? QStringLiteral("已缴") : QStringLiteral("未缴")};
        for (int c = 0; c < cells.size(); ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            if (c == 4) it->setToolTip(cells[c]);
            // Every cell of an unpaid child is drawn red. The long fee-detail cell also carries
            // its text as a tooltip.
            if (!row.paid) it->setForeground(Qt::red);
            grid->setItem(r, c, it);
        }
    }
    widths_->beginSizing();
    grid->resizeColumnsToContents();
    // After fitting to contents, the detail column is fixed at 350 and the number column at 40,
    // before the summary row and the remembered widths are applied.
    grid->setColumnWidth(4, 350);
    grid->setColumnWidth(0, 40);
    setSummaryRow(grid, status_.summary, 40);
    widths_->apply();
    widths_->endSizing();
}

}  // namespace xm
