#pragma once
// Printing the recovery sheet of the database key on a printer chosen in the
// print dialog, or saving it as a PDF chosen in the file dialog.
#include <QDialog>
#include <QString>

#include "common/messages.h"
#include "management/recoverysheet.h"

class QPushButton;
class QWidget;

namespace xm {

class Session;


// The sheet of the open database's key for the kindergarten of the settings, today.
RecoverySheet currentRecoverySheet(const Session& session);
// Print dialog, then the sheet. False when cancelled or failed (a failure is shown).
bool printRecoverySheet(Messenger& messenger, QWidget* parent, const RecoverySheet& sheet);
// Writes the sheet into file; shows the outcome. False on failure.
bool saveRecoverySheetPdf(Messenger& messenger, const RecoverySheet& sheet, const QString& file);
// File dialog, then saveRecoverySheetPdf. False when cancelled or failed.
bool chooseAndSaveRecoverySheetPdf(Messenger& messenger, QWidget* parent, const RecoverySheet& sheet);

// "数据库密钥恢复单": print it, save it as a PDF, or later.
class Tfrm_hfd : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_hfd(Session& session, const RecoverySheet& sheet, QWidget* parent = nullptr);
    QPushButton *btPrint, *btPdf, *btLater;
    // What 保存为PDF does after its file dialog; closes the dialog on success.
    bool saveTo(const QString& file);
    bool sheetMade() const { return done_; }

private:
    RecoverySheet sheet_;
    bool done_ = false;
};

}  // namespace xm
