#pragma once
// Column widths of list grids sized to their contents within bounds: a header
// is never cut off, and one long text (a 500-character name) cannot widen its
// column past a sensible width and push the other columns out of sight; the
// cell shows the text elided and the whole text as its tip.
#include <QVector>

class QModelIndex;
class QString;
class QTableView;

namespace xm {

// The widest a column becomes by automatic sizing (pixels).
constexpr int kMaxAutoColumnWidth = 260;

// Sizes every column to its contents and header, at most maxWidth (but never
// narrower than the header text).
void fitColumns(QTableView* view, int maxWidth = kMaxAutoColumnWidth);

// Widens columns whose header text does not fit; narrower ones are left alone.
void fitHeaders(QTableView* view);

// The width column's header needs to show its text whole (0 when the header
// is hidden or the column has no header text).
int headerWidthNeeded(const QTableView* view, int column);

// Columns (names, telephone numbers) whose texts are cut off while the grid
// has room to its right get that room, each up to what its texts need.
void widenIntoFreeSpace(QTableView* view, const QVector<int>& columns);

// The whole text of a cell that does not fit its column (shown elided), or
// an empty text when it fits.
QString longCellTip(const QTableView* view, const QModelIndex& index);

// Shows a cell's whole text as its tip, when the mouse rests on a cell whose
// text does not fit its column. Measured only then, so a list of thousands of
// rows costs nothing more to fill.
void tipLongCells(QTableView* view);

}  // namespace xm
