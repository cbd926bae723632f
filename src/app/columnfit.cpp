#include "app/columnfit.h"

#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>

namespace xm {

namespace {
// The width the header section needs to show its text whole.
int headerWidth(const QTableView* view, int column) {
    const QHeaderView* h = view->horizontalHeader();
    return h->sectionSizeHint(column);
}
}  // namespace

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

void tipLongCells(QTableWidget* grid) {
    if (!grid) return;
    const QFontMetrics fm = grid->fontMetrics();
    // A Chinese character or a capital W is as wide as a character of a list
    // gets: a text that fits even so is not measured (measuring every cell of
    // a long list costs more than filling it).
    const int widest = std::max({1, fm.horizontalAdvance(QChar(0x6C49)), fm.horizontalAdvance(QLatin1Char('W'))});
    for (int c = 0; c < grid->columnCount(); ++c) {
        const int room = grid->columnWidth(c) - 8;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QTableWidgetItem* it = grid->item(r, c);
            if (!it) continue;
            const QString t = it->text();
            if (t.isEmpty() || t.size() * widest <= room) continue;
            if (fm.horizontalAdvance(t) > room) it->setToolTip(t);
        }
    }
}

}  // namespace xm
