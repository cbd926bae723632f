#pragma once
// The server database: PostgreSQL through libpq's C API behind db/backend.h.
#include <QStringList>
#include <memory>

#include "db/backend.h"
#include "db/serversettings.h"

namespace xm {

// Connects to the server. Throws DbError with a message for the user.
std::unique_ptr<Backend> openPostgres(const ServerSettings& server);

class Database;
// Takes the server's migration lock for the rest of the transaction: a second
// seat starting at the same moment waits here until the first has migrated.
void lockServerMigration(Database& db);
// Creates the SQL functions the program's statements use on stored date texts
// (year, month and day of 'YYYY-MM-DD...'), as the file engine registers them,
// where they are missing or differ; returns how many it made.
int createServerFunctions(Database& db);
// Gives the connection its own copies of the scratch tables (receipt lines
// being printed, overview totals, punch-clock imports), so that two seats
// filling them at once never see each other's rows.
void makeScratchTablesPrivate(Database& db);


// For copying whole tables (db/tablecopy.h): the views of the database; the
// columns of table that hold whole numbers (money among them); after rows
// were stored with their own ids, numbering the next row after the highest;
// the first statement of a read transaction that must see one unchanging
// state while other seats write.
QStringList serverViewNames(Database& db);
QStringList serverWholeNumberColumns(Database& db, const QString& table);
void numberServerRowsAfter(Database& db, const QString& table);
void holdServerSnapshot(Database& db);
// Compacts the server's tables where they are and refreshes the planner's
// figures (VACUUM (ANALYZE)); outside any transaction.
void vacuumServer(Database& db);

}  // namespace xm
