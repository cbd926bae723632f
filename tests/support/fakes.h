#pragma once
// Outside services for a test's session, each answering through the function
// given: what a printer, the loudspeaker, the mail server, the camera, the
// password question or a modal dialog would have got. Set them on the
// TempProgram's session: prog.session().receiptPrinter = test::receiptPrinter(...).
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/money.h"
#include "services/outside.h"

namespace xm::test {

namespace fake {
// Holds the test's function next to the interface it implements. The subclasses inherit this
// constructor and call fn only after checking that it is set.
template <class Interface, class Fn>
struct Base : Interface {
    explicit Base(Fn f) : fn(std::move(f)) {}
    Fn fn;
};
struct ReceiptPrinterF : Base<ReceiptPrinter, std::function<void(const QString&)>> {
    using Base::Base;
    // Reports a successful print whether or not a function was given, so a screen's path after
    // printing goes on as usual.
    bool printReceipt(const QString& lsh) override {
        if (fn) fn(lsh);
        return true;
    }
};
struct TempReceiptPrinterF : Base<TempReceiptPrinter, std::function<void(const QString&)>> {
    using Base::Base;
    void printTempReceipt(const QString& lsh) override { if (fn) fn(lsh); }
};
struct VoucherPrinterF : Base<VoucherPrinter, std::function<void(const QString&)>> {
    using Base::Base;
    void printVoucher(const QString& lsh) override { if (fn) fn(lsh); }
};
struct ReportPrinterF : Base<ReportPrinter, std::function<bool(const report::Report&, QWidget*)>> {
    using Base::Base;
    // An empty function counts as a print that did not happen.
    bool printWithDialog(const report::Report& r, QWidget* parent) override { return fn && fn(r, parent); }
};
struct CashDrawerF : Base<CashDrawer, std::function<void(const QString&)>> {
    using Base::Base;
    void open(const QString& jffs) override { if (fn) fn(jffs); }
};
struct AnnouncerF : Base<Announcer, std::function<void(Money, Money)>> {
    using Base::Base;
    void announce(Money due, Money received) override { if (fn) fn(due, received); }
};
struct ReceiptMailerF : Base<ReceiptMailer, std::function<bool(const QString&, const QString&)>> {
    using Base::Base;
    bool mailReceipt(const QString& lsh, const QString& xh) override { return fn && fn(lsh, xh); }
};
struct PhotoCapturerF : Base<PhotoCapturer, std::function<QImage(QWidget*)>> {
    using Base::Base;
    // Without a function the capture yields a null QImage.
    QImage capture(QWidget* parent) override { return fn ? fn(parent) : QImage(); }
};
struct PasswordReentryF : Base<PasswordReentry, std::function<bool(QWidget*)>> {
    using Base::Base;
    bool askAgain(QWidget* parent) override { return fn && fn(parent); }
};
struct ModalRunnerF : Base<ModalRunner, std::function<void(QDialog&)>> {
    using Base::Base;
    // Without a function, the dialog really runs through exec. With one, f replaces the event
    // loop. The value returned is whatever result the dialog holds once f returns, so f must
    // accept, reject or call done for the screen to see a decision.
    int run(QDialog& d) override {
        if (!fn) return d.exec();
        fn(d);
        return d.result();
    }
};
struct GridPreviewerF : Base<GridPreviewer, std::function<void(const QAbstractItemModel*, const QString&, int, QWidget*)>> {
    using Base::Base;
    void preview(const QAbstractItemModel* m, const QString& title, int pt, QWidget* parent) override {
        if (fn) fn(m, title, pt, parent);
    }
};
struct SaveFileAskerF : Base<SaveFileAsker, std::function<QString()>> {
    using Base::Base;
    // The parent, title, folder and filter are ignored. Only the function decides the name.
    QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return fn ? fn() : QString();
    }
};
struct AnnouncementListenerF : Base<AnnouncementListener, std::function<void(const QString&, bool)>> {
    using Base::Base;
    void clipFinished(const QString& clip, bool played) override { if (fn) fn(clip, played); }
};
// Holds two separate functions rather than deriving from Base, because the interface has two
// calls. Each function falls back on its own when it is empty.
struct ProgramStarterF : ProgramStarter {
    std::function<bool(const QString&, const QStringList&)> startFn;
    std::function<void()> quitFn;
    // An empty start function reports that the new copy could not be started.
    bool start(const QString& program, const QStringList& args) override { return startFn && startFn(program, args); }
    void quit() override { if (quitFn) quitFn(); }
};
}  // namespace fake

// Each factory moves the function into a new fake that the caller owns.
inline std::unique_ptr<ReceiptPrinter> receiptPrinter(std::function<void(const QString&)> f) {
    return std::make_unique<fake::ReceiptPrinterF>(std::move(f));
}
inline std::unique_ptr<TempReceiptPrinter> tempReceiptPrinter(std::function<void(const QString&)> f) {
    return std::make_unique<fake::TempReceiptPrinterF>(std::move(f));
}
inline std::unique_ptr<VoucherPrinter> voucherPrinter(std::function<void(const QString&)> f) {
    return std::make_unique<fake::VoucherPrinterF>(std::move(f));
}
inline std::unique_ptr<ReportPrinter> reportPrinter(std::function<bool(const report::Report&, QWidget*)> f) {
    return std::make_unique<fake::ReportPrinterF>(std::move(f));
}
inline std::unique_ptr<CashDrawer> cashDrawer(std::function<void(const QString&)> f) {
    return std::make_unique<fake::CashDrawerF>(std::move(f));
}
inline std::unique_ptr<Announcer> announcer(std::function<void(Money, Money)> f) {
    return std::make_unique<fake::AnnouncerF>(std::move(f));
}
inline std::unique_ptr<ReceiptMailer> receiptMailer(std::function<bool(const QString&, const QString&)> f) {
    return std::make_unique<fake::ReceiptMailerF>(std::move(f));
}
inline std::unique_ptr<PhotoCapturer> photoCapturer(std::function<QImage(QWidget*)> f) {
    return std::make_unique<fake::PhotoCapturerF>(std::move(f));
}
inline std::unique_ptr<PasswordReentry> passwordReentry(std::function<bool(QWidget*)> f) {
    return std::make_unique<fake::PasswordReentryF>(std::move(f));
}
// Runs each modal dialog through f instead of exec (f fills it in and
// accepts or closes it); the dialog's result is what the screen sees.
inline std::unique_ptr<ModalRunner> modalRunner(std::function<void(QDialog&)> f) {
    // f receives the dialog by reference, so it can set its widgets before closing it.
    return std::make_unique<fake::ModalRunnerF>(std::move(f));
}

// Shows no preview: f sees what would have been previewed.
inline std::unique_ptr<GridPreviewer> gridPreviewer(
    std::function<void(const QAbstractItemModel*, const QString& title, int pointSize, QWidget*)> f) {
    return std::make_unique<fake::GridPreviewerF>(std::move(f));
}
// Answers every save dialog with the file name *name holds at that moment
// (empty: cancelled).
inline std::unique_ptr<SaveFileAsker> saveFileAnswer(const QString* name) {
    // The pointer is captured rather than the text, so a test can change the name between two save
    // dialogs. The QString must outlive the asker. A null pointer always answers with an empty
    // name.
    return std::make_unique<fake::SaveFileAskerF>([name] { return name ? *name : QString(); });
}
inline std::unique_ptr<AnnouncementListener> announcementListener(std::function<void(const QString&, bool)> f) {
    return std::make_unique<fake::AnnouncementListenerF>(std::move(f));
}
// Starts the new copy through start, ends this one through quit (nullptr:
// the way the program ends, endThisCopy).
std::unique_ptr<ProgramStarter> programStarter(std::function<bool(const QString& program, const QStringList& args)> start,
                                               std::function<void()> quit);

}  // namespace xm::test
