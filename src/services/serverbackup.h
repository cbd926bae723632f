#pragma once
// Backup, restore and compaction of a server installation, beside those of
// the file (services/backup.h: Fileback, filehy and CompactDatabase take the
// server's way by themselves when the settings choose a server: the backup
// is the same encrypted file, the restore replaces the server's rows in one
// transaction, the compaction runs VACUUM (ANALYZE) on the server).
#include <QString>

namespace xm {

class Session;

// Whether the settings of the program folder put its data on a database
// server (section [server], backend=postgresql).
bool isServerInstallation(const Session& session);

// Restores a backup file made under key into the server of a server
// installation (db/serverdata.h), through the session's connection when it
// is open, else one of its own: the server's current data are kept as a
// backup in the backup folder first; returns its name. Throws FileError with
// the reason; the server's data are then as they were. The settings file
// (the installation's key among it) stays as it is.
QString restoreServerBackup(const Session& session, const QString& backupFile, const QString& key);

}  // namespace xm
