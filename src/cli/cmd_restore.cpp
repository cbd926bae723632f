// xinmiao-cli restore FILE [--key KEY]: replaces the database with a checked
// backup; KEY is the key from the recovery sheet of a backup made under
// another key.
#include <QDir>
#include <QFileInfo>

#include "cli/cli.h"
#include "services/session.h"
#include "services/backup.h"
#include "services/head.h"
#include "services/serverbackup.h"
#include "common/inifile.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/folderlock.h"
#include "db/schema.h"

namespace {

int runRestore(xm::cli::Context& ctx) {
    const QString typedKey = ctx.option(QStringLiteral("--key"));
    if (ctx.args.size() != 1 || ctx.args[0].trimmed().isEmpty()) throw xm::cli::UsageError("restore 需要一个备份文件");
    const QString backup = QDir::current().absoluteFilePath(ctx.args[0]);
    // The database in place need not open: restoring is how a damaged one is mended.
    xm::setProgramFolder(ctx.s(), ctx.home);
    if (xm::isServerInstallation(ctx.s())) {
        // Into the server's tables; a backup made under another key is
        // opened with that key, and the installation keeps its own.
        const QString key = typedKey.trimmed().isEmpty() ? xm::currentDatabaseKey(ctx.s()) : xm::normalizeDatabaseKey(typedKey);
        try {
            xm::restoreServerBackup(ctx.s(), backup, key);
        } catch (const xm::FileError& e) {
            QString why = e.message();
            if (typedKey.trimmed().isEmpty() && QFileInfo(backup).isFile() && QFileInfo(backup).size() > 0 &&
                !xm::isDatabaseOfOurs(backup, key))
                why += QStringLiteral("。若备份是用另一个数据库密钥做的，请用 --key 给出它的恢复单上的密钥");
            throw xm::cli::Failure(QStringLiteral("数据恢复失败！") + why);
        }
    } else if (!typedKey.trimmed().isEmpty()) {
        const QString key = xm::normalizeDatabaseKey(typedKey);
        xm::Session& a = ctx.s();
        try {
            // Never under another program that has the folder's data open.
            const xm::ExclusiveUse use(xm::folderLockOf(a));
            xm::IniFile ini(xm::resolvePathCI(a.path, QStringLiteral("config/Config.ini")));
            xm::restoreDatabaseFileWithKey(backup, a.path + QStringLiteral("data/yey.db"), xm::databaseKey(ini), key, ini,
                                           xm::backupFolder(ctx.s()), xm::backupStamp(ctx.s().clock));
        } catch (const xm::FileError& e) {
            throw xm::cli::Failure(QStringLiteral("数据恢复失败！") + e.message());
        }
    } else {
        QString why;
        if (!xm::filehy(ctx.s(), backup, &why)) {
            if (QFileInfo(backup).isFile() && QFileInfo(backup).size() > 0 && !xm::isDatabaseOfOurs(backup, xm::currentDatabaseKey(ctx.s())))
                why += QStringLiteral("。若备份是用另一个数据库密钥做的，请用 --key 给出它的恢复单上的密钥");
            throw xm::cli::Failure(QStringLiteral("数据恢复失败！") + why);
        }
    }
    // As after a restore in the program: the settings saved in the restored
    // database replace the settings file, and the schema is brought up to date.
    ctx.open();
    return 0;
}

}  // namespace

XM_CLI_COMMAND("restore", "restore FILE [--key KEY]", runRestore);
