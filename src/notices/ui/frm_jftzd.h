#pragma once
// 缴费通知单与缴费证明: the monthly fee notices and the yearly payment
// statements of one child (opened from the fee screen for the child shown) or
// of a class, a grade or the whole kindergarten (opened from the statistics).
// The list shows whose papers they are; the papers are previewed (and printed
// from the preview), saved as one PDF, the notices exported as a spreadsheet,
// and both mailed to the families with a progress bar, a cancel button and a
// status per child. Mail goes out off the dialog's thread.
#include <QDialog>
#include <atomic>
#include <memory>

#include "notices/notices.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace xm {

class MailingRun;

class Session;
class WidthMemory;

class Tfrm_jftzd : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // xh not empty: the papers of that child only.
    explicit Tfrm_jftzd(Session& session, QWidget* parent = nullptr, const QString& xh = {});
    ~Tfrm_jftzd() override;

    enum Kind { Notices = 0, Statements = 1 };
    Kind kind() const;
    void setKind(Kind k);
    notices::Selection selection() const;

    // Works out the papers of the choices and lists them.
    void refresh();
    void previewPapers();
    // Asks for a file name and writes the papers into it; the file written or empty.
    QString savePdf();
    // Writes the papers into file; false with the message shown.
    bool writePdf(const QString& file);
    QString exportSheet();
    void sendMails();
    void cancelSending();
    bool sending() const;

    const QVector<notices::Notice>& noticeList() const { return notices_; }
    const QVector<notices::Statement>& statementList() const { return statements_; }

    QComboBox *cbKind, *cbScope, *cbName, *cbPerPage;
    QDateEdit* month;
    QSpinBox* year;
    QCheckBox* chkPaid;
    QLabel* lblChild;
    QTableWidget* grid;
    QPushButton *btnQuery, *btnPreview, *btnPdf, *btnExport, *btnMail, *btnCancel, *btnClose;
    QProgressBar* progress;

signals:
    void mailsFinished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fillNames();
    void updateControls();
    QString title() const;
    QString xh_;
    QVector<notices::Notice> notices_;
    QVector<notices::Statement> statements_;
    MailingRun* mailing_ = nullptr;
    WidthMemory* widths_ = nullptr;
};

}  // namespace xm
