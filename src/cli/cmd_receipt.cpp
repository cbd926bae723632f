// receipt LSH --pdf FILE: the printed receipts of a payment, as a PDF.
#include "cli/cli.h"
#include "common/appstate.h"
#include "fees/receipt.h"

namespace {

int runReceipt(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    if (pdf.isEmpty() || ctx.args.size() != 1) throw xm::cli::UsageError("receipt needs LSH and --pdf FILE");
    const QString lsh = ctx.args.first().trimmed();
    ctx.open();
    QString error;
    if (!xm::renderReceiptsPdf(xm::app().database(), lsh, pdf, &error)) throw xm::cli::Failure(error);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("receipt", "receipt LSH --pdf FILE", runReceipt);
