// xinmiao-cli restore FILE: replaces the database with a checked backup.
#include <QDir>

#include "cli/cli.h"
#include "common/appstate.h"
#include "common/head.h"
#include "db/dbfile.h"

namespace {

int runRestore(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1 || ctx.args[0].trimmed().isEmpty()) throw xm::cli::UsageError("restore takes one FILE");
    const QString backup = QDir::current().absoluteFilePath(ctx.args[0]);
    // The database in place need not open: restoring is how a damaged one is mended.
    xm::setProgramFolder(ctx.home);
    QString why;
    if (!xm::filehy(backup, &why)) throw xm::cli::Failure(QStringLiteral("数据恢复失败！") + why);
    // As after a restore in the program: the settings saved in the restored
    // database replace the settings file, and the schema is brought up to date.
    ctx.open();
    return 0;
}

}  // namespace

XM_CLI_COMMAND("restore", "restore FILE", runRestore);
