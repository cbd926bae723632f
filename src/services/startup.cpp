#include "services/startup.h"

#include <malloc.h>

#include <QDir>
#include <QFileInfo>

#include "services/session.h"
#include "common/folders.h"
#include "common/inifile.h"
#include "services/settings.h"
#include "common/safefile.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/folderlock.h"
#include "db/schema.h"

namespace xm {

namespace {

// The folder is this program's while it has its data open: shared with the
// other programs, never under one that replaces the data. What interrupted
// writes left in data/ (temporary copies of a compaction, a restore, a new
// key or a first start) is cleared only when no other program holds the
// folder, since another program's copy in progress looks the same.
void holdFolder(Session& a) {
    FolderLock& lock = folderLockOf(a);
    if (lock.mode() == FolderLock::Mode::Shared) return;
    // Held exclusively already: this program is in the middle of such work
    // (it opens the data again after a restore or a new key) and keeps it.
    const bool working = lock.mode() == FolderLock::Mode::Exclusive;
    if (lock.tryExclusive()) {
        const QString data = a.path + QStringLiteral("data");
        removeDatabaseLeftovers(data + QStringLiteral("/yey.db"));
        removeSafeWriteLeftovers(data, QStringLiteral("*"));
    }
    if (working) return;
    // A program that replaces the data (a restore, a new key) is waited for;
    // the settings and the key are read only after it has finished.
    try {
        lock.holdShared();
    } catch (const FileError& e) {
        throw DbError(e.message());
    }
}

}  // namespace

void openProgram(Session& a, const QString& folder) {
    setProgramFolder(a, folder);
    // A first start makes the data folder, its data/ for the user alone (or
    // for the group in the office-wide folder).
    try {
        makeDataFolder(a.path);
    } catch (const FileError& e) {
        throw DbError(e.message());
    }
    holdFolder(a);
    const QString iniFile = resolvePathCI(a.path, QStringLiteral("config/Config.ini"));
    QString key;
    auto db = std::make_unique<Database>();
    db->readClock(&a.clock);
    {
        // A key change or a restore under another key that was interrupted
        // is settled first: the settings name the key that opens the file.
        IniFile ini(iniFile);
        // A settings file that is there but cannot be read is the fault to
        // name: without it the key and the server are unknown, and going on
        // would try the shared key or make a new empty database.
        if (!ini.readable())
            throw DbError(QStringLiteral("设置文件“%1”无法读取（%2），无法打开数据库。请从备份中恢复设置文件"
                                         "（数据库密钥见恢复单）。")
                              .arg(QDir::toNativeSeparators(iniFile), ini.readError()),
                          DbError::kEmptyKey);
        settlePendingDatabaseKey(ini, a.path + QStringLiteral("data/yey.db"));
        key = databaseKey(ini);
        // The settings choose the file or a server.
        try {
            openConfiguredDatabase(*db, a.path, ini, key);
        } catch (const DbError& e) {
            // An emptied settings file gives the shared key, which does not
            // open a database with a key of its own. A missing file is how an
            // installation with the shared key starts, so then the database
            // file is what is wrong; a file without [db] password may be either.
            const QFileInfo info(iniFile);
            if (e.code() != dbcode::NotADb || !info.exists() ||
                ini.valueExists(QStringLiteral("db"), QStringLiteral("password")))
                throw;
            if (info.size() == 0)
                throw DbError(QStringLiteral("设置文件“%1”是空的，无法读取数据库密钥，数据库打不开。请从备份中恢复设置文件"
                                             "（数据库密钥见恢复单）。")
                                  .arg(QDir::toNativeSeparators(iniFile)),
                              DbError::kEmptyKey);
            throw DbError(e.message() + QStringLiteral("。设置文件“%1”中没有数据库密钥（[db] 一节的 password），用的是默认密钥；"
                                                       "如果本园的数据库有自己的密钥，请从备份中恢复设置文件"
                                                       "（数据库密钥见恢复单）。")
                                            .arg(QDir::toNativeSeparators(iniFile)),
                          DbError::kEmptyKey);
        }
    }
    a.db = std::move(db);
    // The kindergarten's shared settings live in the database, the same for
    // every seat; what the file still holds of them moves there (into an
    // empty copy, the first seat's), and a seat whose file said otherwise is
    // told once what the office uses now. The PC's own ([server], the key,
    // printers, folders) stay in the file.
    const QStringList differences = moveSharedSettingsIntoDatabase(*a.db, a.path);
    a.ini = std::make_unique<IniFile>(resolvePathCI(a.path, QStringLiteral("config/Config.ini")));
    keepSharedSettingsInDatabase(a);
    if (!differences.isEmpty())
        showMessage(a.messenger(), sharedSettingsNotice(differences), QStringLiteral("提示"), MsgIcon::Information);
    // The key that opened the file stays in the settings (a pending key that
    // turned out not to be needed is dropped).
    if (databaseKey(*a.ini) != key || !pendingDatabaseKey(*a.ini).isEmpty()) storeDatabaseKey(*a.ini, key);
}

void closeProgram(Session& a) {
    if (a.db) a.db->close();
    a.db.reset();
    a.ini.reset();
    // The folder is given up, unless this program is in the middle of work
    // that holds it exclusively (it opens the data again).
    if (a.folderLock && a.folderLock->mode() == FolderLock::Mode::Shared) a.folderLock->release();
}

void keepFreedMemory() {
    // Up to 128 MB freed at the top of the heap stays with the program, and
    // blocks below 32 MB come from the heap rather than from a mapping of
    // their own that is unmapped again when freed.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace xm
