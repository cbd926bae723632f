#pragma once
// Outside services for a test's session, each answering through the function
// given: what a printer, the loudspeaker, the mail server, the camera, the
// password question or a modal dialog would have got. Set them on the
// TempProgram's session: prog.session().receiptPrinter = test::receiptPrinter(...).
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "common/money.h"
#include "services/outside.h"

namespace xm::test {

namespace fake {
template <class Interface, class Fn>
struct Base : Interface {
    explicit Base(Fn f) : fn(std::move(f)) {}
    Fn fn;
};
struct ReceiptPrinterF : Base<ReceiptPrinter, std::function<void(const QString&)>> {
    using Base::Base;
    void printReceipt(const QString& lsh) override { if (fn) fn(lsh); }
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
    QImage capture(QWidget* parent) override { return fn ? fn(parent) : QImage(); }
};
struct PasswordReentryF : Base<PasswordReentry, std::function<bool(QWidget*)>> {
    using Base::Base;
    bool askAgain(QWidget* parent) override { return fn && fn(parent); }
};
struct ModalRunnerF : Base<ModalRunner, std::function<void(QDialog&)>> {
    using Base::Base;
    int run(QDialog& d) override {
        if (!fn) return d.exec();
        fn(d);
        return d.result();
    }
};
}  // namespace fake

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
    return std::make_unique<fake::ModalRunnerF>(std::move(f));
}

}  // namespace xm::test
