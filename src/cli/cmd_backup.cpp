// xinmiao-cli backup FILE: a checked copy of the program folder's database.
#include <QDir>

#include "cli/cli.h"
#include "services/session.h"
#include "db/dbfile.h"
#include "db/serverdata.h"
#include "services/backup.h"
#include "services/head.h"

namespace {

int runBackup(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1 || ctx.args[0].trimmed().isEmpty()) throw xm::cli::UsageError("backup 需要一个备份文件名");
    const QString target = QDir::current().absoluteFilePath(ctx.args[0]);
    ctx.open();
    xm::Session& a = ctx.s();
    if (a.db->isServer()) {
        // The server's tables into the same encrypted file, under the
        // installation's key.
        try {
            xm::writeServerBackup(*a.db, xm::currentDatabaseKey(a), target, true);
        } catch (const xm::FileError& e) {
            throw xm::cli::Failure(QStringLiteral("数据库备份失败：") + e.message());
        }
        return 0;
    }
    try {
        // The data of one moment, while other programs may go on writing; an
        // existing FILE is replaced only by a complete, checked copy.
        xm::copyDatabaseFile(a.db->fileName(), a.db->key(), target, true);
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(QStringLiteral("数据库备份失败：") + e.message());
    }
    return 0;
}

}  // namespace

XM_CLI_COMMAND("backup", "backup FILE", runBackup);
