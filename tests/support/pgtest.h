#pragma once
// The tests' PostgreSQL server: the throw-away cluster scripts/pgcluster.sh
// starts (its socket folder in XM_TEST_PG_HOST). With XM_TEST_BACKEND=postgresql
// each TempProgram gets a fresh database of its own on that cluster.
#include <QString>
#include <optional>

#include "db/serversettings.h"

namespace xm::test {

// Whether the tests run against the server (XM_TEST_BACKEND=postgresql).
bool serverBackendChosen();
// The cluster's settings for database dbname; empty when no cluster is
// reachable (XM_TEST_PG_HOST unset, or the server does not answer).
std::optional<ServerSettings> testServer(const QString& dbname = QStringLiteral("postgres"));
// Creates a database with a name no other test uses; returns its settings.
// Empty when there is no cluster.
std::optional<ServerSettings> createTestDatabase();
// Drops a database createTestDatabase made (every connection to it closed first).
void dropTestDatabase(const ServerSettings& s);
// The message of a test that skips for want of a cluster.
QString noServerMessage();

}  // namespace xm::test
