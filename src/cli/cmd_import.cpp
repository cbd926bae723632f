// import-children FILE [--dry-run]: loads children from a spreadsheet (.xls or
// .xlsx) and prints the import log; --dry-run checks and reports without storing.
#include <QFileInfo>

#include "children/childimport.h"
#include "cli/cli.h"
#include "services/session.h"

namespace {

int runImportChildren(xm::cli::Context& ctx) {
    const bool dryRun = ctx.args.removeAll(QStringLiteral("--dry-run")) > 0;
    if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--")))
        throw xm::cli::UsageError("import-children 需要一个表格文件（可加 --dry-run）");
    const QString file = QFileInfo(ctx.args.first()).absoluteFilePath();
    ctx.open();
    xm::children::ImportOptions options;
    options.dryRun = dryRun;
    options.folder = ctx.s().folders();
    const xm::children::ImportResult r = xm::children::importChildrenFile(ctx.s().database(), file, options);
    if (!r.ok) {
        // Every line but the last (the reason, which goes to standard error).
        for (int i = 0; i + 1 < r.log.size(); ++i) ctx.print(r.log[i]);
        throw xm::cli::Failure(r.error);
    }
    for (const QString& line : r.log) ctx.print(line);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("import-children", xm::cli::kImportChildrenUsage, runImportChildren);
