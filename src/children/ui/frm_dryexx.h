#pragma once
// 幼儿信息导入: loads children from a spreadsheet (.xls or .xlsx) with a
// progress bar and a log; the whole file is stored in one transaction.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace xm {

class Session;

class Tfrm_dryexx : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_dryexx(Session& session, QWidget* parent = nullptr);

    // The file box's button: asks for a file, then imports it.
    void chooseFile();
    // Imports file (tests call this directly). True when the file was stored.
    bool importFile(const QString& file);

    // Whether a file was chosen (or the file dialog opened): the screens that
    // show children must load fresh data afterwards.
    bool touched() const { return touched_; }
    bool busy() const { return busy_; }
    QString logText() const;

    QLineEdit* fileBox;
    QToolButton* btnFile;
    QProgressBar* progress;
    QPlainTextEdit* log;

protected:
    void reject() override;  // not while an import runs

private:
    Session& session_;
    bool touched_ = false;
    bool busy_ = false;
};

}  // namespace xm
