// receipt LSH --pdf FILE: the printed receipts of a payment (or of a temporary
// receipt), as a PDF.
#include "cli/cli.h"
#include "common/appstate.h"
#include "fees/receipt.h"
#include "tempreceipts/tempreceipts.h"

namespace {

int runReceipt(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    if (pdf.isEmpty() || ctx.args.size() != 1) throw xm::cli::UsageError("receipt needs LSH and --pdf FILE");
    const QString lsh = ctx.args.first().trimmed();
    ctx.open();
    QString error;
    xm::Database& db = xm::app().database();
    // A temporary receipt's number prints the temporary receipt.
    const bool ok = xm::lssj::isTempReceipt(db, lsh) ? xm::lssj::renderReceiptsPdf(db, lsh, pdf, &error)
                                                     : xm::renderReceiptsPdf(db, lsh, pdf, &error);
    if (!ok) throw xm::cli::Failure(error);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("receipt", "receipt LSH --pdf FILE", runReceipt);
