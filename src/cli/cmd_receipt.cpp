// receipt LSH --pdf FILE: the printed receipts of a payment (or of a temporary
// receipt), as a PDF.
// receipt LSH --escpos FILE: the bytes an ESC/POS roll printer would receive.
#include "cli/cli.h"
#include "services/session.h"
#include "common/safefile.h"
#include "fees/receipt.h"
#include "fees/receiptescpos.h"
#include "tempreceipts/tempreceipts.h"

namespace {

void writeBytes(const QString& file, const QByteArray& bytes) {
    try {
        xm::writeFileSafely(file, bytes);
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(e.message());
    }
}

int runReceipt(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    const QString escpos = ctx.option(QStringLiteral("--escpos"));
    if (pdf.isEmpty() == escpos.isEmpty() || ctx.args.size() != 1)
        throw xm::cli::UsageError("receipt 需要收据号，以及 --pdf 文件名或 --escpos 文件名");
    const QString lsh = ctx.args.first().trimmed();
    ctx.open();
    QString error;
    xm::Database& db = ctx.s().database();
    if (!pdf.isEmpty()) {
        // A temporary receipt's number prints the temporary receipt.
        const bool ok = xm::lssj::isTempReceipt(db, lsh) ? xm::lssj::renderReceiptsPdf(db, ctx.s().settings(), ctx.s().folders(), lsh, pdf, &error)
                                                         : xm::renderReceiptsPdf(ctx.s(), lsh, pdf, &error);
        if (!ok) throw xm::cli::Failure(error);
        return 0;
    }
    QByteArray bytes;
    const int dots = xm::receiptRollDots(ctx.s().settings());
    const bool ok = xm::lssj::isTempReceipt(db, lsh) ? xm::lssj::renderReceiptsEscPos(db, ctx.s().settings(), ctx.s().folders(), lsh, dots, &bytes, &error)
                                                     : xm::renderReceiptsEscPos(ctx.s(), lsh, dots, &bytes, &error);
    if (!ok) throw xm::cli::Failure(error);
    writeBytes(escpos, bytes);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("receipt", xm::cli::kReceiptUsage, runReceipt);
