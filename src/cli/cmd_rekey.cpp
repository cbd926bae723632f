// xinmiao-cli rekey: gives the database a new random key of the
// installation's own and prints it once (for the recovery sheet).
#include <optional>

#include "cli/cli.h"
#include "db/folderlock.h"
#include "services/session.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "services/startup.h"
#include "db/dbkey.h"

namespace {

int runRekey(xm::cli::Context& ctx) {
    if (!ctx.args.isEmpty()) throw xm::cli::UsageError("rekey 不带参数");
    ctx.open();
    xm::Session& a = ctx.s();
    // Not while another program has the folder's data open: it would go on
    // with the old key.
    std::optional<xm::ExclusiveUse> use;
    try {
        use.emplace(xm::folderLockOf(a));
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(e.message());
    }
    if (a.db->isServer()) {
        // A server's data carry no key: the installation's key is the one its
        // backups are written under, from now on the new one.
        const QString newKey = xm::generateDatabaseKey();
        try {
            xm::storeDatabaseKey(a.settings(), newKey);
        } catch (const xm::FileError& e) {
            throw xm::cli::Failure(e.message());
        }
        ctx.print(xm::groupedDatabaseKey(newKey));
        return 0;
    }
    const QString dbFile = a.db->fileName();
    const QString oldKey = a.db->key();
    const QString newKey = xm::generateDatabaseKey();
    xm::closeProgram(ctx.s());
    xm::setProgramFolder(ctx.s(), ctx.home);
    try {
        xm::IniFile ini(xm::resolvePathCI(a.path, QStringLiteral("config/Config.ini")));
        xm::rekeyDatabaseFile(dbFile, oldKey, newKey, ini);
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(e.message());
    }
    // Opened once more under the new key: the database's copy of the
    // settings then names it too.
    ctx.open();
    xm::closeProgram(ctx.s());
    ctx.print(xm::groupedDatabaseKey(newKey));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("rekey", "rekey", runRekey);
