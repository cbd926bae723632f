#include "services/startup.h"

#include <malloc.h>

#include "services/session.h"
#include "common/inifile.h"
#include "services/settings.h"
#include "db/dbkey.h"
#include "db/schema.h"

namespace xm {

void openProgram(Session& a, const QString& folder) {
    setProgramFolder(a, folder);
    const QString iniFile = resolvePathCI(a.path, QStringLiteral("config/Config.ini"));
    QString key;
    auto db = std::make_unique<Database>();
    db->readClock(&a.clock);
    {
        // A key change or a restore under another key that was interrupted
        // is settled first: the settings name the key that opens the file.
        IniFile ini(iniFile);
        settlePendingDatabaseKey(ini, a.path + QStringLiteral("data/yey.db"));
        key = databaseKey(ini);
        // The settings choose the file or a server.
        openConfiguredDatabase(*db, a.path, ini, key);
    }
    a.db = std::move(db);
    // A seat of a server keeps its own settings file. On the file the copy's
    // shared settings are taken; the PC's own ([server], the key, printers,
    // folders) stay whatever the copy holds.
    if (!a.db->isServer()) readconfig(*a.db, a.path);
    a.ini = std::make_unique<IniFile>(resolvePathCI(a.path, QStringLiteral("config/Config.ini")));
    // The key that opened the file stays in the settings (a pending key that
    // turned out not to be needed is dropped).
    if (databaseKey(*a.ini) != key || !pendingDatabaseKey(*a.ini).isEmpty()) storeDatabaseKey(*a.ini, key);
}

void closeProgram(Session& a) {
    if (a.db) a.db->close();
    a.db.reset();
    a.ini.reset();
}

void keepFreedMemory() {
    // Up to 128 MB freed at the top of the heap stays with the program, and
    // blocks below 32 MB come from the heap rather than from a mapping of
    // their own that is unmapped again when freed.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace xm
