#pragma once
// The database file as a whole: checking that a file is a complete database
// of ours, backing it up, restoring it and compacting it. Every new file is
// written completely under a temporary name beside its destination, checked,
// and only then renamed into place, so that a failure (a full disk, a foreign
// file) leaves the database and the backups exactly as they were. All of
// them throw FileError (common/safefile.h) with a message for the user.
#include <QString>
#include <QStringList>
#include <functional>

#include "common/safefile.h"

namespace xm {

// The tables every database of ours holds, from the oldest version on.
const QStringList& baseTables();

// Throws FileError unless file opens with key, PRAGMA integrity_check says
// ok and the base tables are there. Reads only.
void verifyDatabaseFile(const QString& file, const QString& key);
// The same as a yes/no with the reason.
bool isDatabaseOfOurs(const QString& file, const QString& key, QString* why = nullptr);

// A backup of the database file at target, while other programs may go on
// writing the file: the engine exports the file's content at one moment
// (inside one read transaction of a connection of its own, which also
// counts the rows and sums the money of every table at that moment) into a
// new file beside target keyed with key; the copy is checked (opens with the
// key, integrity, base tables, the same rows and sums) before it gets its
// name. Without replace an existing target is never touched.
void copyDatabaseFile(const QString& dbFile, const QString& key, const QString& target, bool replace);

// A name in folder for a backup made at stamp ("yyyyMdhhmmss"): stamp +
// suffix + ".bak", or with "-2", "-3", ... when that name is taken.
QString uniqueBackupName(const QString& folder, const QString& stamp, const QString& suffix = {});

// A new backup in folder (made when missing, its last level only) under a
// name for stamp (uniqueBackupName) that no file has: leftovers of killed
// backups in folder go first; write makes the backup under the name it is
// given (never replacing a file) and throws FileError; a name taken
// meanwhile is skipped. Returns the name of the new backup.
QString backupIntoFolder(const QString& folder, const QString& stamp, const std::function<void(const QString&)>& write);

// Backup of the database file (copyDatabaseFile) into folder (made when missing, its
// last level only). Leftovers of interrupted backups in folder are removed
// first. Returns the name of the new backup.
QString backupDatabaseFile(const QString& dbFile, const QString& key, const QString& folder, const QString& stamp);

// Replaces the (closed) database file with the backup; the caller holds the
// program folder exclusively (db/folderlock.h). The backup must be a
// complete database of ours with this key, otherwise nothing is changed.
// Before the replacement the current database (under currentKey, default
// key) is backed up into keepFolder (or, when that cannot be made, beside
// the database) as stamp + "-还原前.bak" (its bytes as they are when the
// engine cannot read it); returns that copy's name (empty when there was no
// current database).
QString restoreDatabaseFile(const QString& backup, const QString& dbFile, const QString& key,
                            const QString& keepFolder, const QString& stamp, const QString& currentKey = {});

// Compacts the (closed) database file in place, keeping its key (the caller
// holds the program folder exclusively): the
// engine writes the compacted copy beside the file, the copy is checked and
// renamed over the file.
void compactDatabaseFile(const QString& dbFile, const QString& key);

// Removes what interrupted writes left beside dbFile (temporary copies of a
// compaction, a restore or the first start). Returns how many were removed.
int removeDatabaseLeftovers(const QString& dbFile);

// A path with the system's separators, as messages show it.
QString nativePath(const QString& f);

// Removes a database file and the journal, log and shared-memory files beside it.
void removeWithJournals(const QString& file);

}  // namespace xm
