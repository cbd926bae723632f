#include "kit/columnfit.h"

#include <QHeaderView>
#include <QTableView>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

namespace xm {

namespace {
// The width the header section needs to show its text whole.
int headerWidth(const QTableView* view, int column) {
    const QHeaderView* h = view->horizontalHeader();
    return h->sectionSizeHint(column);
}
}  // namespace

int headerWidthNeeded(const QTableView* view, int column) {
    if (!view || !view->model()) return 0;
    const QHeaderView* h = view->horizontalHeader();
    if (h->isHidden() || view->isColumnHidden(column)) return 0;
    if (view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty()) return 0;
    return h->sectionSizeHint(column);
}

void widenIntoFreeSpace(QTableView* view, const QVector<int>& columns) {
    if (!view || !view->model()) return;
    QHeaderView* h = view->horizontalHeader();
    int free = view->viewport()->width() - h->length();
    for (int c : columns) {
        if (free <= 0) break;
        if (c < 0 || c >= view->model()->columnCount() || view->isColumnHidden(c)) continue;
        const int need = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c), headerWidthNeeded(view, c));
        const int now = h->sectionSize(c);
        if (need <= now) continue;
        const int add = std::min(need - now, free);
        view->setColumnWidth(c, now + add);
        free -= add;
    }
}

void fitHeaders(QTableView* view) {
    if (!view || !view->model()) return;
    QHeaderView* h = view->horizontalHeader();
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c)) continue;
        const int need = headerWidth(view, c);
        if (h->sectionSize(c) < need) view->setColumnWidth(c, need);
    }
}

void fitColumns(QTableView* view, int maxWidth) {
    if (!view || !view->model()) return;
    view->setTextElideMode(Qt::ElideRight);
    view->resizeColumnsToContents();
    QHeaderView* h = view->horizontalHeader();
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        const int head = headerWidth(view, c);
        const int w = std::max(std::min(h->sectionSize(c), maxWidth), head);
        if (w != h->sectionSize(c)) view->setColumnWidth(c, w);
    }
}

QString longCellTip(const QTableView* view, const QModelIndex& index) {
    if (!view || !index.isValid()) return {};
    const QString t = index.data(Qt::DisplayRole).toString();
    if (t.isEmpty()) return {};
    const int room = view->columnWidth(index.column()) - 8;
    return view->fontMetrics().horizontalAdvance(t) > room ? t : QString();
}

namespace {

class LongCellTips : public QObject {
public:
    explicit LongCellTips(QTableView* view) : QObject(view), view_(view) { setObjectName(kName); }
    static constexpr const char* kName = "longCellTips";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != view_->viewport()) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = longCellTip(view_, view_->indexAt(help->pos()));
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, view_->viewport());
        }
        return true;
    }

private:
    QTableView* view_;
};

}  // namespace

void tipLongCells(QTableView* view) {
    if (!view || view->findChild<QObject*>(QLatin1String(LongCellTips::kName), Qt::FindDirectChildrenOnly)) return;
    view->viewport()->installEventFilter(new LongCellTips(view));
}

}  // namespace xm
