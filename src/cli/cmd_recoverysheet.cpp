// xinmiao-cli recovery-sheet --pdf FILE: the recovery sheet of the current
// database key as a PDF.
#include "cli/cli.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/safefile.h"
#include "management/recoverysheet.h"

namespace {

int runRecoverySheet(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    if (pdf.trimmed().isEmpty() || !ctx.args.isEmpty()) throw xm::cli::UsageError("recovery-sheet 需要 --pdf 文件名");
    ctx.open();
    xm::Session& a = ctx.s();
    const xm::RecoverySheet sheet{xm::cfg::dwmc(a.settings()), a.today(), a.database().key()};
    try {
        xm::writeRecoverySheetPdf(sheet, pdf);
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(e.message());
    }
    return 0;
}

}  // namespace

XM_CLI_COMMAND("recovery-sheet", xm::cli::kRecoverySheetUsage, runRecoverySheet);
