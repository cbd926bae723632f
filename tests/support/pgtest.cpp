/*
 * Finds the PostgreSQL test cluster from environment variables, and creates and drops one private
 * database per test on it. Both createTestDatabase and dropTestDatabase work through the settings
 * of the administrative database that testServer returns.
 */
#include "support/pgtest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <atomic>

#include "db/database.h"

namespace xm::test {

bool serverBackendChosen() {
    return qEnvironmentVariable("XM_TEST_BACKEND").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString noServerMessage() {
    return QStringLiteral("no PostgreSQL cluster for the tests (XM_TEST_PG_HOST; scripts/test.sh starts one)");
}

std::optional<ServerSettings> testServer(const QString& dbname) {
    const QString host = qEnvironmentVariable("XM_TEST_PG_HOST");
    if (host.isEmpty()) return std::nullopt;
    ServerSettings s;
    s.enabled = true;
    s.host = host;
    // An unset or non-numeric XM_TEST_PG_PORT reads as 0 and falls back to 5432.
    s.port = qEnvironmentVariableIntValue("XM_TEST_PG_PORT") ? qEnvironmentVariableIntValue("XM_TEST_PG_PORT") : 5432;
    s.user = qEnvironmentVariable("XM_TEST_PG_USER", QStringLiteral("postgres"));
    s.dbname = dbname;
    try {
        // A cluster counts as reachable only when a connection to dbname really opens. Any DbError
        // means no cluster.
        Database probe;
        probe.openServer(s);
    } catch (const DbError&) {
        return std::nullopt;
    }
    return s;
}

std::optional<ServerSettings> createTestDatabase() {
    auto admin = testServer();
    if (!admin) return std::nullopt;
    static std::atomic<int> made{0};
    // The process id, a per-process counter and a random number together keep names apart across
    // parallel test processes and repeated calls.
    const QString name = QStringLiteral("xmt_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++made)
                             .arg(QRandomGenerator::global()->bounded(1000000));
    Database db;
    db.openServer(*admin);
    db.execScript(QStringLiteral("create database %1").arg(name));
    ServerSettings s = *admin;
    s.dbname = name;
    return s;
}

void dropTestDatabase(const ServerSettings& s) {
    auto admin = testServer();
    if (!admin) return;
    try {
        Database db;
        db.openServer(*admin);
        // with (force) closes other connections first. Errors are swallowed, so cleanup never
        // throws.
        db.execScript(QStringLiteral("drop database if exists %1 with (force)").arg(s.dbname));
    } catch (const DbError&) {
    }
}

}  // namespace xm::test
