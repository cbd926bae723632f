#pragma once
// 幼儿信息导入: loads children from a spreadsheet (.xls or .xlsx) with a
// progress bar and a log; the whole file is stored in one transaction, after
// a preview of what it will store has been confirmed.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace xm {

class Session;
namespace children {
struct ImportResult;
}

// The preview of a checked file: the children to be stored, the grades and
// classes to be created, the rows left out (already on file or twice in the
// file), the faulty cells by row (with any, 导入 cannot be clicked); 导入
// stores, 取消 stores nothing.
class Tfrm_importpreview : public QDialog {
    Q_OBJECT
public:
    Tfrm_importpreview(const children::ImportResult& preview, QWidget* parent = nullptr);

    QLabel* summary;
    QListWidget* rows;
    QListWidget* places;
    QListWidget* duplicates;
    QListWidget* faults;
    QPushButton* btnImport;
    QPushButton* btnCancel;
};

class Tfrm_dryexx : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_dryexx(Session& session, QWidget* parent = nullptr);

    // The file box's button: asks for a file, then imports it.
    void chooseFile();
    // Checks file, shows the preview and, when confirmed there, imports it
    // (tests call this directly). True when the file was stored.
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
