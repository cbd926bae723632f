#pragma once
// The key of the program folder's database. An installation starts with the
// shared default key ("wqte") and can be given a random key of its own: 28
// characters of an alphabet without look-alikes (no 0/O, 1/I/L), about 138
// bits, shown in groups of four. The key is kept in the settings file
// (section db, key password), scrambled like the mail password when it is
// an installation's own key. Changing the key writes a new copy of the file
// under the new key, checks it and only then renames it over the file; until
// the settings name the new key, it is recorded beside the old one as the
// pending key, so that a program killed at any moment starts with whichever
// of the two opens the file.
#include <QString>

namespace xm {

class Database;
class IniFile;

// The key of an installation that never chose its own.
inline QString defaultDatabaseKey() { return QStringLiteral("wqte"); }

// The characters of generated keys, and how many a key has.
QString databaseKeyAlphabet();
constexpr int kDatabaseKeyLength = 28;

// A new random key (system random source) in its stored form (28 characters,
// no separators).
QString generateDatabaseKey();
// The key as shown and printed: groups of four separated by "-" for a
// generated key; any other key as it is.
QString groupedDatabaseKey(const QString& key);
// The key as typed from a recovery sheet: spaces and dashes dropped and
// letters made upper case when that gives a generated key; otherwise the text
// trimmed (an older key such as "wqte").
QString normalizeDatabaseKey(const QString& typed);
// Whether key has the form of a generated key.
bool isGeneratedDatabaseKey(const QString& key);

// The key the settings name: db/password (unscrambled when db/scrambled is
// set), default "wqte".
QString storedDatabaseKey(const IniFile& ini);
// Writes key into the settings: the default key as it is, any other key
// scrambled. Removes a pending key. The file is saved at once.
void storeDatabaseKey(IniFile& ini, const QString& key);
// The pending key written before a key change replaces the file; empty when none.
QString pendingDatabaseKey(const IniFile& ini);
void storePendingDatabaseKey(IniFile& ini, const QString& key);

// At start-up, before the file is opened: when a key change was interrupted
// (a pending key is recorded), the settings are made to name the key that
// opens dbFile and the pending key is removed. Nothing happens otherwise.
void settlePendingDatabaseKey(IniFile& ini, const QString& dbFile);

// Gives the closed database file dbFile newKey: a copy under the new key is
// written beside it, synced and verified (opens with the new key, integrity
// check, base tables), the pending key is recorded in ini, the copy is renamed
// over the file, and the settings then name the new key. Throws FileError with
// a message for the user; the file and the settings are then as they were.
void rekeyDatabaseFile(const QString& dbFile, const QString& oldKey, const QString& newKey, IniFile& ini);

// Restores a backup made under another key over the closed database file:
// the backup must be a whole database of ours under backupKey (otherwise
// FileError and nothing changed), the current database is kept as by
// restoreDatabaseFile, and the settings then name backupKey. Returns the
// name of the kept copy.
QString restoreDatabaseFileWithKey(const QString& backup, const QString& dbFile, const QString& currentKey,
                                   const QString& backupKey, IniFile& ini, const QString& keepFolder,
                                   const QString& stamp);

// Whether file opens with key (read only; nothing is written).
bool fileOpensWithKey(const QString& file, const QString& key);

// The message for a backup that does not open with the key it was tried with.
QString wrongBackupKeyMessage();

}  // namespace xm
