#pragma once
// Column widths of list grids sized to their contents within bounds: a header
// is never cut off, and one long text (a 500-character name) cannot widen its
// column past a sensible width and push the other columns out of sight; the
// cell shows the text elided and the whole text as its tip.
class QTableView;
class QTableWidget;

namespace xm {

// The widest a column becomes by automatic sizing (pixels).
constexpr int kMaxAutoColumnWidth = 260;

// Sizes every column to its contents and header, at most maxWidth (but never
// narrower than the header text).
void fitColumns(QTableView* view, int maxWidth = kMaxAutoColumnWidth);

// Widens columns whose header text does not fit; narrower ones are left alone.
void fitHeaders(QTableView* view);

// Gives every cell of grid whose text does not fit its column the whole text
// as its tip.
void tipLongCells(QTableWidget* grid);

}  // namespace xm
