#include "fees/ui/printxb.h"

#include <QApplication>
#include <QCursor>

#include "common/appstate.h"
#include "common/messages.h"
#include "fees/receipt.h"
#include "report/ui/reportprint.h"

namespace xm {

bool printxb(const QString& lsh) {
    ReceiptJob job;
    QString error;
    try {
        if (!prepareReceipts(app().database(), lsh, &job, &error)) {
            showMessage(error, QStringLiteral("错误"), MsgIcon::Error);
            return false;
        }
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    if (job.receipts.isEmpty()) return true;
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    // The screen waits until the job is handed to the printer.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool ok = report::printDirect(list, app().printname, &error, QStringLiteral("小票 ") + lsh);
    QApplication::restoreOverrideCursor();
    if (!ok) showMessage(error, QStringLiteral("错误"), MsgIcon::Error);
    return ok;
}


}  // namespace xm
