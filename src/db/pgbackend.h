#pragma once
// The server database: PostgreSQL through libpq's C API behind db/backend.h.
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
// (year, month and day of 'YYYY-MM-DD...'), as the file engine registers them.
void createServerFunctions(Database& db);
// Gives the connection its own copies of the scratch tables (receipt lines
// being printed, overview totals, punch-clock imports), so that two seats
// filling them at once never see each other's rows.
void makeScratchTablesPrivate(Database& db);

}  // namespace xm
