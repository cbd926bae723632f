// receipt LSH --pdf FILE: the printed receipts of a payment, as a PDF.
// receipt LSH --escpos FILE: the bytes an ESC/POS roll printer would receive.
#include <QSaveFile>

#include "cli/cli.h"
#include "common/appstate.h"
#include "fees/receipt.h"
#include "fees/receiptescpos.h"

namespace {

void writeBytes(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(bytes) != bytes.size() || !out.commit())
        throw xm::cli::Failure(QStringLiteral("无法写入文件：%1 %2").arg(file, out.errorString()));
}

int runReceipt(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    const QString escpos = ctx.option(QStringLiteral("--escpos"));
    if (pdf.isEmpty() == escpos.isEmpty() || ctx.args.size() != 1)
        throw xm::cli::UsageError("receipt needs LSH and either --pdf FILE or --escpos FILE");
    const QString lsh = ctx.args.first().trimmed();
    ctx.open();
    QString error;
    if (!pdf.isEmpty()) {
        if (!xm::renderReceiptsPdf(xm::app().database(), lsh, pdf, &error)) throw xm::cli::Failure(error);
        return 0;
    }
    QByteArray bytes;
    if (!xm::renderReceiptsEscPos(xm::app().database(), lsh, xm::receiptRollDots(xm::app().settings()), &bytes, &error))
        throw xm::cli::Failure(error);
    writeBytes(escpos, bytes);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("receipt", "receipt LSH --pdf FILE | receipt LSH --escpos FILE", runReceipt);
