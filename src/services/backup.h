#pragma once
// Backup, restore and compaction of the program folder's data, on the file
// and on a server (services/serverbackup.h). A backup is taken while the
// program (and others) go on working: the engine copies the data of one
// moment. A restore and a compaction replace the data as a whole: they hold
// the program folder exclusively (db/folderlock.h) and are refused, changing
// nothing, while another program has the folder's data open.
#include <QString>

#include "common/clock.h"
#include "services/serverbackup.h"

namespace xm {

class Session;

// Compacts the (closed) database file in place, keeping its key (on a
// server, the server's tables). Never throws; false when it failed (another
// program has the data open, among other reasons), the file then being as it
// was.
bool CompactDatabase(const Session& session, const QString& file, const QString& password);
// Copies source to dest (same modification time and permissions); false when
// source and dest are the same text, either cannot be opened or the copy could
// not be written completely (dest then stays as it was).
bool FileCopy(const QString& source, const QString& dest);
// Restores a backup over data/yey.db of the program folder (the session's
// connection must be closed). Refused, changing nothing, while another
// program has the folder's data open, and for a file that is not a whole
// database of ours with our key; keeps the current database in the backup
// folder first (its name in keptCopy). On failure error holds the reason.
bool filehy(const Session& session, const QString& backupFile, QString* error = nullptr, QString* keptCopy = nullptr);
// Backup of the data into the backup folder (setting bakdb/bakpath) under a
// time-stamped name that never overwrites an existing backup; the copy is
// checked before it gets its name. The session's connection stays open, and
// other programs may go on writing meanwhile. Shows "数据库备份成功" on
// success and the reason on failure. Returns the backup file name, empty on
// failure.
QString Fileback(Session& session, QString* error = nullptr);
// The same into another folder (a removable drive).
QString FilebackTo(Session& session, const QString& folder, QString* error = nullptr);

// The key of the program folder's database: the open connection's, else the
// setting db/password of the settings file.
QString currentDatabaseKey(const Session& session);
// The backup folder of the settings (bakdb/bakpath, default program folder + "bakpath/").
QString backupFolder(const Session& session);
// The time stamp of backup names, "yyyyMdhhmmss" of the clock's now.
QString backupStamp(const Clock& clock);

}  // namespace xm
