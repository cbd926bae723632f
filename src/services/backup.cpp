#include "services/backup.h"

#include <QFileInfo>
#include <exception>
#include <optional>

#include "common/config.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "db/database.h"
#include "db/dbfile.h"
#include "db/folderlock.h"
#include "db/schema.h"
#include "db/serverdata.h"
#include "db/serversettings.h"
#include "services/session.h"
#include "services/settings.h"

namespace xm {

namespace {

// The server the settings of the program folder choose; empty for a file
// installation (and for settings that cannot be read: the file's routines
// then say what is wrong).
std::optional<ServerSettings> configuredServer(const Session& a) {
    try {
        const ServerSettings s = a.ini ? readServerSettings(*a.ini)
                                       : readServerSettings(IniFile(resolvePathCI(a.path, QStringLiteral("config/Config.ini"))));
        if (s.enabled) return s;
    } catch (const DbError&) {
    }
    return std::nullopt;
}

// The session's connection to the server when it is open, else one of its
// own in `own`.
Database& serverConnection(const Session& a, const ServerSettings& server, Database& own) {
    if (a.db && a.db->isOpen() && a.db->isServer()) return *a.db;
    own.openServer(server);
    return own;
}

}  // namespace

bool isServerInstallation(const Session& a) { return configuredServer(a).has_value(); }

QString restoreServerBackup(const Session& a, const QString& backupFile, const QString& key) {
    const auto server = configuredServer(a);
    if (!server) throw FileError(QStringLiteral("这台电脑的数据不在数据库服务器上"));
    // Not under another program of this folder that has the data open.
    const ExclusiveUse use(folderLockOf(a));
    try {
        Database own;
        return restoreServerDatabase(serverConnection(a, *server, own), backupFile, key, backupFolder(a), backupStamp(a.clock));
    } catch (const DbError& e) {
        throw FileError(e.message());
    }
}

bool CompactDatabase(const Session& a, const QString& file, const QString& password) {
    try {
        // Never under another program that has the folder's data open.
        const ExclusiveUse use(folderLockOf(a));
        // On a server the tables are compacted where they are; the file of the
        // program folder, if any, is not in use.
        if (const auto server = configuredServer(a)) {
            Database own;
            compactServerDatabase(serverConnection(a, *server, own));
            return true;
        }
        // Replacing the file under the session's open connection would lose
        // whatever that connection writes afterwards.
        if (a.db && a.db->isOpen() && QFileInfo(a.db->fileName()).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
            return false;
        compactDatabaseFile(file, password);
        return true;
    } catch (const FileError&) {
        return false;
    } catch (const DbError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileCopy(const QString& source, const QString& dest) {
    if (source == dest) return false;
    try {
        copyFileSafely(source, dest);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

QString currentDatabaseKey(const Session& a) {
    if (a.db && !a.db->key().isEmpty()) return a.db->key();
    return databaseKey(IniFile(resolvePathCI(a.path, QStringLiteral("config/Config.ini"))));
}

QString backupFolder(const Session& a) {
    if (a.ini) return cfg::bakpath(*a.ini, a.path);
    return cfg::bakpath(IniFile(resolvePathCI(a.path, QStringLiteral("config/Config.ini"))), a.path);
}

QString backupStamp(const Clock& clock) { return clock.now().toString(QStringLiteral("yyyyMdhhmmss")); }

bool filehy(const Session& a, const QString& backupFile, QString* error, QString* keptCopy) {
    try {
        // The data are replaced as a whole: never under another program.
        const ExclusiveUse use(folderLockOf(a));
        if (isServerInstallation(a)) {
            // The server's tables take the backup's rows; each seat keeps its
            // own settings file.
            const QString kept = restoreServerBackup(a, backupFile, currentDatabaseKey(a));
            if (keptCopy) *keptCopy = kept;
            return true;
        }
        const QString dbFile = a.path + QStringLiteral("data/yey.db");
        const QString key = currentDatabaseKey(a);
        const QString kept = restoreDatabaseFile(backupFile, dbFile, key, backupFolder(a), backupStamp(a.clock));
        if (keptCopy) *keptCopy = kept;
        // Settings made after that backup (its copy lacks them) stay as they are.
        try {
            keepSettingsTheCopyLacks(dbFile, key, a.ini ? a.ini->sharedBytes() : QByteArray());
        } catch (const std::exception&) {
        }
        return true;
    } catch (const FileError& e) {
        if (error) *error = e.message();
        return false;
    }
}

QString FilebackTo(Session& a, const QString& folder, QString* error) {
    const QString key = currentDatabaseKey(a);
    QString target, why;
    try {
        if (const auto server = configuredServer(a)) {
            // The server's data go into the same encrypted file a file
            // installation writes.
            Database own;
            target = backupServerDatabase(serverConnection(a, *server, own), key, folder, backupStamp(a.clock));
        } else {
            // The engine copies the data of one moment through a connection
            // of its own: the session's stays open, and other programs may go
            // on writing meanwhile.
            const QString dbFile = a.db && a.db->isOpen() ? a.db->fileName() : a.path + QStringLiteral("data/yey.db");
            target = backupDatabaseFile(dbFile, key, folder, backupStamp(a.clock));
        }
    } catch (const FileError& e) {
        why = e.message();
    } catch (const DbError& e) {
        why = e.message();
    }
    if (!target.isEmpty())
        showMessage(a.messenger(), QStringLiteral("数据库备份成功"), QStringLiteral("操作提示"));
    else
        showMessage(a.messenger(), QStringLiteral("数据库备份失败！\n%1").arg(why), QStringLiteral("操作提示"), MsgIcon::Warning);
    if (error) *error = why;
    return target;
}

QString Fileback(Session& a, QString* error) { return FilebackTo(a, backupFolder(a), error); }

}  // namespace xm
