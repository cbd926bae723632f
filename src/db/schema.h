#pragma once
// The database file of a program folder: the initial database, the start-up
// migration that brings an older file up to date, and opening at start-up.
#include <QString>
#include <QStringList>

#include "db/database.h"

namespace xm {

class IniFile;
struct ServerSettings;

struct MigrationStep {
    QString table;
    QString column;  // empty for a table step
    QString sql;
};

// The ordered start-up migration (tables first, then columns).
const QVector<MigrationStep>& migrationSteps();

// The 56 ethnic groups delivered in mzb.
const QStringList& ethnicGroups();

// Writes the base tables, the view v_flxm, mzb and the first user into an
// empty database.
void createInitialDatabase(Database& db);

// Runs every migration step in order (only missing tables and columns are
// created), then isnewnjbj. Returns the number of statements that changed the
// schema. A failing step throws DbError with the database's message.
int migrate(Database& db);

// Start-up: opens path + "data/yey.db" with key, creating the initial
// database when the file is missing, and migrates it. Throws DbError when the
// file cannot be opened as one of our databases (wrong key, foreign file);
// such a file is not written to.
void openProgramDatabase(Database& db, const QString& programFolder, const QString& key);

// Start-up on a server (section [server] of the settings): connects, makes the
// base tables when the server database is empty and migrates, under the
// server's migration lock. Throws DbError (unreachable server, a schema made
// by a newer program).
void openServerDatabase(Database& db, const ServerSettings& server);
// The database the settings choose: the server when [server] says
// backend=postgresql, else the program folder's file keyed with key.
void openConfiguredDatabase(Database& db, const QString& programFolder, const IniFile& ini, const QString& key);

// What keeps the receipt numbers of jfjl from being unique: rows without a
// number and numbers held more than once (texts for the office; empty when
// none). Such rows are kept as they are; the unique index on jfjl.lsh is built
// by the migration once none is left.
QStringList receiptNumberProblems(Database& db);

// The database key: setting db/password (scrambled when the installation
// has its own key, see db/dbkey.h), default "wqte".
QString databaseKey(const class IniFile& ini);

}  // namespace xm
