#pragma once
// 收款对账: fees paid by transfer. The clerk opens the statement downloaded
// from the mobile-payment service or the bank (docs/reconcile.md); every line
// of money received is listed with the child and month it was matched to and
// why. Exact matches come ticked, suggestions wait for the clerk's tick (a
// smaller amount only as a discount the clerk agrees to), unmatched lines can
// be assigned to a child and month by hand. 记录所选 records the ticked lines
// as payments through the fee desk, away from the screen's thread, with a
// progress bar and a cancel; their receipts are then printed, saved as one
// PDF or mailed. The lines that are not money received (refunds, fees, money
// paid out) are listed apart.
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <atomic>
#include <memory>

#include "reconcile/matching.h"
#include "reconcile/recording.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QThread;

namespace xm {

class MailingRun;
class Session;
class WidthMemory;

class Tfrm_skdz : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_skdz(Session& session, QWidget* parent = nullptr);
    ~Tfrm_skdz() override;

    // The review list's columns.
    enum Column { Tick, Line, Date, Payer, Amount, Remark, Child, Class, Month, Due, Kind, Reason, Outcome, kColumns };

    // 打开对账单: the file dialog, then openStatement.
    void chooseFile();
    // Reads file with the format chosen (自动识别 or a saved bank layout) and
    // matches it. False with the message shown; a bank file that is not
    // recognised offers to set up its layout.
    bool openStatement(const QString& file);
    // 重新核对: reads and matches the statement again (the ticks are set anew).
    void rematch();
    // The tick of review row `row`, as a click on it: a line that cannot be
    // recorded is not ticked (the reason is shown), a smaller amount asks
    // whether to record the difference as a discount.
    void setTicked(int row, bool ticked);
    // 指定幼儿 of review row `row`: the child and the month the line pays.
    // False when nothing can be recorded for them (the reason is shown in the row).
    bool assignRow(int row, const QString& xh, const QDate& month);
    // 指定幼儿…: the child picker and the month for the current row.
    void assignCurrent();
    // 格式设置…: the bank layouts, over the file open; the format saved
    // there is chosen and the file read with it. True when it was.
    bool editLayouts();
    // 记录所选: records the ticked lines (after a question) away from the
    // screen's thread; recordingFinished() at the end.
    void startRecording();
    void cancel();
    bool busy() const;

    // The receipts of the payments this window recorded.
    void printReceipts();
    QString saveReceiptsPdf();
    bool writeReceiptsPdf(const QString& file);
    void mailReceipts();
    const QStringList& recordedReceipts() const { return recorded_; }

    const reconcile::Reconciliation& reconciliation() const { return rec_; }
    // The review row of statement line `line` (index into the statement), -1 when none.
    int rowOfLine(int line) const;

    QComboBox* cbFormat;
    QLabel *lblFile, *lblSummary;
    QTabWidget* tabs;
    QTableWidget *grid, *apartGrid;
    QPushButton *btnOpen, *btnLayouts, *btnRematch, *btnAssign, *btnRecord, *btnCancel, *btnPrint, *btnPdf, *btnMail,
        *btnClose;
    QProgressBar* progress;

signals:
    void recordingFinished();
    void mailsFinished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fillFormats(const QString& select = {});
    const reconcile::ColumnLayout* chosenLayout();
    void showStatement();
    void showRow(int row);
    void showSummary();
    void updateControls();
    void finishRecording();
    QString receiptsTitle() const;

    QString file_;
    reconcile::StatementRows rows_;  // the file's rows, for the layout dialog
    std::optional<reconcile::ColumnLayout> layout_;
    reconcile::Reconciliation rec_;
    QHash<int, reconcile::RecordOutcome> outcomes_;  // by statement line
    QStringList recorded_;                           // receipt numbers recorded here
    QHash<QString, QString> childOf_;                // receipt number -> xh
    bool filling_ = false;

    // The recording run.
    QThread* thread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::unique_ptr<Session> worker_;
    QVector<int> running_;  // review rows being recorded
    std::shared_ptr<QVector<reconcile::RecordOutcome>> results_;
    bool printing_ = false;

    MailingRun* mailing_ = nullptr;
    WidthMemory* widths_ = nullptr;
};

}  // namespace xm
