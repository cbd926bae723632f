#include "fees/ui/printxb.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include "kit/gridtools.h"

#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/config.h"
#include "common/messages.h"
#include "fees/receipt.h"
#include "fees/receiptescpos.h"
#include "kit/reportprint.h"

namespace xm {

namespace {

// Receipts straight to an ESC/POS roll printer.
bool printxbEscPos(Session& session, const QString& lsh, const escpos::Destination& to) {
    QByteArray bytes;
    QString error;
    try {
        if (!renderReceiptsEscPos(session, lsh, receiptRollDots(session.settings()), &bytes, &error)) {
            showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
            return false;
        }
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
        return false;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool ok = awayFromTheWindow([&] { return escpos::send(to, bytes, &error); });
    QApplication::restoreOverrideCursor();
    if (!ok) showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    return ok;
}

bool saveReceiptAsPdf(Session& session, const QVector<const report::Report*>& list, const QString& lsh) {
    if (!askQuestion(session.messenger(), QStringLiteral("系统中没有默认打印机，无法打印。\n要把小票保存为 PDF 文件吗？"),
                     QStringLiteral("询问"), MsgIcon::Question))
        return false;
    QString file = askSaveFileName(session, QApplication::activeWindow(), QStringLiteral("小票") + lsh + QStringLiteral(".pdf"),
                                   QStringLiteral("*.pdf"));
    if (file.isEmpty()) return false;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) file += QLatin1String(".pdf");
    if (QFileInfo::exists(file) &&
        !askQuestion(session.messenger(), QStringLiteral("文件已存在，要替换吗？"), QStringLiteral("询问"), MsgIcon::Question))
        return false;
    QString error;
    if (!report::writePdf(list, file, &error)) {
        showMessage(session.messenger(), QStringLiteral("小票未能保存为 PDF 文件“%1”：%2").arg(QFileInfo(file).fileName(), error),
                    QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    showMessage(session.messenger(), QStringLiteral("小票已保存为 PDF 文件：") + QDir::toNativeSeparators(file), QStringLiteral("信息提示"),
                MsgIcon::Information);
    return true;
}

}  // namespace

bool openCashDrawer(Session& session, const QString& jffs) {
    // Most payments have no drawer to open: no waiting loop for them.
    escpos::Destination to;
    if (jffs.trimmed() != QStringLiteral("现金") || !cfg::cashDrawer(session.settings()) ||
        !receiptEscPosDestination(session.settings(), &to))
        return true;
    QString error;
    bool ok = true;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ok = awayFromTheWindow([&] { return openCashDrawerAfterPayment(session.settings(), jffs, &error); });
    QApplication::restoreOverrideCursor();
    if (!ok) showMessage(session.messenger(), QStringLiteral("钱箱没有打开。\n") + error, QStringLiteral("错误"), MsgIcon::Error);
    return ok;
}

bool printxb(Session& session, const QString& lsh) {
    escpos::Destination escposPrinter;
    if (receiptEscPosDestination(session.settings(), &escposPrinter)) return printxbEscPos(session, lsh, escposPrinter);
    ReceiptJob job;
    QString error;
    try {
        if (!prepareReceipts(session, lsh, &job, &error)) {
            showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
            return false;
        }
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
        return false;
    }
    if (job.receipts.isEmpty()) return true;
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    // No printer named and none installed as the default: the receipt can
    // still be kept, as a PDF file.
    if (session.printname.trimmed().isEmpty() && report::defaultPrinterName().isEmpty())
        return saveReceiptAsPdf(session, list, lsh);
    // The screen waits until the job is handed to the printer.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool ok = report::printDirect(list, session.printname, &error, QStringLiteral("小票 ") + lsh);
    QApplication::restoreOverrideCursor();
    if (!ok) showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    return ok;
}

}  // namespace xm
