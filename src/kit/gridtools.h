#pragma once
// The two routines every list screen offers: export of a grid to an Excel 97
// (.xls) file, and the print preview of a grid.
#include <QString>
#include <memory>

#include "common/messages.h"

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace xm {

class GridPreviewer;
class SaveFileAsker;
class Session;

// Asks the session for a file name (proposed: dwmc, the kindergarten's name,
// + suffix), confirms replacing an existing file, writes the header row and
// every cell of model into the first sheet, shows "导出成功！" and opens the
// file; the messages go through the session's messenger. Returns the file
// written, or empty when cancelled or failed.
QString exportGridToXls(Session& session, const QAbstractItemModel* model, const QString& suffix,
                        QWidget* parent = nullptr);
// The same for what a grid on screen shows: its hidden columns and rows are
// never exported.
QString exportGridToXls(Session& session, const QTableView* view, const QString& suffix, QWidget* parent = nullptr);

// Opens the print preview ("打印预览") of the model's rows with a centred title.
void previewGrid(Messenger& messenger, const QAbstractItemModel* model, const QString& title, int titlePointSize,
                 QWidget* parent = nullptr);
// The same for what a grid on screen shows: hidden columns and rows stay off
// the paper, a row spanning the grid (a summary) spans it on paper too.
void previewGrid(Messenger& messenger, const QTableView* view, const QString& title, int titlePointSize,
                 QWidget* parent = nullptr);

// The program's grid previewer (previewGrid, told through the session's
// messenger) and save dialog, for the session's outside services.
std::unique_ptr<GridPreviewer> screenGridPreviewer(Session& session);
std::unique_ptr<SaveFileAsker> screenSaveFileAsker();

// The save dialog of the session (proposed name, one file type like "*.pdf",
// the dialog's caption): its SaveFileAsker, the file dialog without one.
// Empty when cancelled.
QString askSaveFileName(Session& session, QWidget* parent, const QString& proposed, const QString& filter,
                        const QString& caption = {});

}  // namespace xm
