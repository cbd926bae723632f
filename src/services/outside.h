#pragma once
// The outside services a session works with: printers, the cash drawer, the
// loudspeaker, the mail server, the camera. The wiring gives the program's
// session the real ones; tests give theirs what they want to watch. A service
// the session lacks is not offered (its button stays disabled, the step is
// skipped).
#include <QImage>
#include <QString>
#include <QStringList>

#include "common/money.h"

class QAbstractItemModel;
class QDialog;
class QWidget;

namespace xm {

namespace report {
class Report;
}

// Prints the receipts of a payment.
class ReceiptPrinter {
public:
    virtual ~ReceiptPrinter() = default;
    // True when the receipts went to the printer (a failure has been shown).
    virtual bool printReceipt(const QString& lsh) = 0;
};

// Prints the receipts of a temporary receipt.
class TempReceiptPrinter {
public:
    virtual ~TempReceiptPrinter() = default;
    virtual void printTempReceipt(const QString& lsh) = 0;
};

// Prints a filled report through the printer dialog over parent; true when
// it was printed.
class ReportPrinter {
public:
    virtual ~ReportPrinter() = default;
    virtual bool printWithDialog(const report::Report& r, QWidget* parent) = 0;
};

// Runs a modal dialog a screen opens (QDialog::exec in the program; tests
// fill in and close the dialogs they open). Returns the dialog's result.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int run(QDialog& dialog) = 0;
};

// Prints the voucher of a goods transaction.
class VoucherPrinter {
public:
    virtual ~VoucherPrinter() = default;
    virtual void printVoucher(const QString& lsh) = 0;
};

// Opens the cash drawer after a payment paid as jffs (one of paymentWays()),
// when it was paid in cash and the settings ask for it.
class CashDrawer {
public:
    virtual ~CashDrawer() = default;
    virtual void open(const QString& jffs) = 0;
};

// Announces the amounts of a payment (due, received) in the background.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(Money due, Money received) = 0;
};

// Mails the receipt of payment lsh to the family of child xh; true when sent.
class ReceiptMailer {
public:
    virtual ~ReceiptMailer() = default;
    virtual bool mailReceipt(const QString& lsh, const QString& xh) = 0;
};

// Takes a photo over parent (the framed part of a snapshot); a null image
// when the user closed it without one.
class PhotoCapturer {
public:
    virtual ~PhotoCapturer() = default;
    virtual QImage capture(QWidget* parent) = 0;
};

}  // namespace xm

namespace xm {

// Asks the signed-in user to type the password again before a guarded step;
// true only when it was typed.
class PasswordReentry {
public:
    virtual ~PasswordReentry() = default;
    virtual bool askAgain(QWidget* parent) = 0;
};

}  // namespace xm

namespace xm {

// Shows the print preview of a grid's rows with a centred title (the birthday
// and attendance lists).
class GridPreviewer {
public:
    virtual ~GridPreviewer() = default;
    virtual void preview(const QAbstractItemModel* model, const QString& title, int titlePointSize,
                         QWidget* parent) = 0;
};

// The save dialog: asks for the name of a file to write (the dialog's
// caption, may be empty; proposed name; one file type like "*.pdf"); empty
// when cancelled. Replacing an existing file is asked by the caller.
class SaveFileAsker {
public:
    virtual ~SaveFileAsker() = default;
    virtual QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                    const QString& filter) = 0;
};

// Hears every clip of the spoken announcements once it has finished (played
// is false when it could not be played); called from the speaking thread.
class AnnouncementListener {
public:
    virtual ~AnnouncementListener() = default;
    virtual void clipFinished(const QString& clip, bool played) = 0;
};

// Starts a new copy of the program and ends this one (after a restore, after
// clearing data): start is QProcess::startDetached in the program, quit ends
// every event loop.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    virtual bool start(const QString& program, const QStringList& args) = 0;
    virtual void quit() = 0;
};

}  // namespace xm
