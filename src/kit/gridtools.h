#pragma once
// The two routines every list screen offers: export of a grid to an Excel 97
// (.xls) file, and the print preview of a grid.
#include <QString>
#include <functional>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace xm {

// Asks for a file name (proposed: dwmc, the kindergarten's name, + suffix), confirms replacing an
// existing file, writes the header row and every cell of model into the first
// sheet, shows "导出成功！" and opens the file. Returns the file written, or
// empty when cancelled or failed.
QString exportGridToXls(const QString& dwmc, const QAbstractItemModel* model, const QString& suffix,
                        QWidget* parent = nullptr);
// The same for what a grid on screen shows: its hidden columns and rows are
// never exported.
QString exportGridToXls(const QString& dwmc, const QTableView* view, const QString& suffix, QWidget* parent = nullptr);

// Opens the print preview ("打印预览") of the model's rows with a centred title.
void previewGrid(const QAbstractItemModel* model, const QString& title, int titlePointSize, QWidget* parent = nullptr);
// The same for what a grid on screen shows: hidden columns and rows stay off
// the paper, a row spanning the grid (a summary) spans it on paper too.
void previewGrid(const QTableView* view, const QString& title, int titlePointSize, QWidget* parent = nullptr);

// The grid print preview used by the birthday and attendance screens
// (previewGrid; tests replace it to see what would be printed).
using GridPreviewer = std::function<void(const QAbstractItemModel*, const QString& title, int pointSize, QWidget*)>;
GridPreviewer& kidsGridPreviewer();

// Tests answer the save dialog with this file name (empty: cancel).
void setSaveFileNameOverride(const QString* name);

// The save dialog (proposed name, one file type like "*.pdf"), answered by the
// override when one is set. Empty when cancelled.
QString askSaveFileName(QWidget* parent, const QString& proposed, const QString& filter);

}  // namespace xm
