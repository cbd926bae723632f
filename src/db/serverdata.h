#pragma once
// The data of a server installation as a whole: backups into the same
// encrypted file a file installation writes (so a backup restores into
// either), restoring such a backup into the server, compaction on the server,
// and moving a file installation's data onto an empty server database.
// Backups throw FileError (common/safefile.h), the rest DbError, each with a
// message for the user.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/safefile.h"

namespace xm {

class Database;
class IniFile;
struct ServerSettings;

// Writes every table of the server database into a new encrypted file keyed
// with key at target: made under a temporary name beside it with the
// program's schema, filled in one unchanging state of the server, compared
// table by table (rows, money sums) and checked as any backup (opens with the
// key, integrity, base tables) before it gets its name. Without replace an
// existing target is never touched.
void writeServerBackup(Database& server, const QString& key, const QString& target, bool replace);

// The same into folder under a time-stamped name (uniqueBackupName; the
// folder's last level made when missing, leftovers of killed backups removed
// first). Returns the name of the new backup.
QString backupServerDatabase(Database& server, const QString& key, const QString& folder, const QString& stamp);

// Replaces the server's data with the backup file: the backup must be a whole
// database of ours under key (else FileError, nothing changed); an older one
// is brought up to date on a scratch copy; the current data are first written
// as a backup into keepFolder (stamp + "-还原前.bak"), then every table is
// replaced in one transaction of the server, compared with the backup before
// the commit. Any failure leaves the server's data as they were. Returns the
// name of the kept backup.
QString restoreServerDatabase(Database& server, const QString& backup, const QString& key, const QString& keepFolder,
                              const QString& stamp);

// Compacts the server's tables and refreshes the planner's figures (VACUUM
// (ANALYZE)). Throws DbError when the server refuses.
void compactServerDatabase(Database& server);

// Whether the server database holds data of a kindergarten: a row in any
// table other than those a seat's first start fills (users, ethnic groups,
// the starting grade and class, the running numbers, the settings copy, the
// schema version). Its first such table in *which.
bool serverHoldsData(Database& server, QString* which = nullptr);

// Moves the data of the file database onto the empty server database: the
// server gets the program's tables, every row is copied in one transaction
// and the copies are compared table by table (rows, sums of every money
// column) before and after the commit. Throws DbError (a server holding data,
// any difference; the server then keeps nothing of the copy). Returns the
// number of rows copied.
int64_t moveToServer(Database& file, Database& server);

}  // namespace xm
