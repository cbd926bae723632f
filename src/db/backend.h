#pragma once
// What a database engine behind Database has to provide. Two engines
// implement it: the encrypted file (SQLCipher, sqlcipherbackend.*) and the
// server (PostgreSQL through libpq, pgbackend.*). Only those files include
// the engines' own headers.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

namespace xm {

// Result codes shared by both engines (the values the file engine uses), so
// that a caller can tell a busy database from a damaged one whatever serves it.
namespace dbcode {
constexpr int Error = 1;
constexpr int Busy = 5;
constexpr int Locked = 6;
constexpr int NoMem = 7;
constexpr int ReadOnly = 8;
constexpr int Interrupt = 9;
constexpr int IoErr = 10;
constexpr int Corrupt = 11;
constexpr int Full = 13;
constexpr int CantOpen = 14;
constexpr int TooBig = 18;
constexpr int Constraint = 19;
constexpr int Mismatch = 20;
constexpr int Misuse = 21;
constexpr int Range = 25;
constexpr int Denied = 23;  // the server's user lacks the right (SQLSTATE 42501)
constexpr int NotADb = 26;
}  // namespace dbcode

// One prepared statement of an engine. Indexes are 1-based for parameters and
// 0-based for result columns. Failures throw DbError.
class StatementImpl {
public:
    virtual ~StatementImpl() = default;
    virtual void bind(int index1, const QVariant& v) = 0;
    // The index of parameter ":name" (name given with its colon); 0 when none.
    virtual int parameterIndex(const QString& name) const = 0;
    virtual bool step() = 0;  // true while a row is available
    virtual int changes() const = 0;  // rows changed by the last run
    virtual void reset() = 0;         // back to the start, bindings cleared
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    virtual QVariant value(int i) const = 0;
    virtual QString text(int i) const = 0;
    // Which open connection made it (a statement is reused on that one only).
    virtual uint64_t connection() const = 0;
};

class Database;

// What differs between the engines' SQL and catalogues. The program's own
// statements are written once for both; the few that cannot be are here.
class Dialect {
public:
    virtual ~Dialect() = default;
    // "file" or "postgresql".
    virtual QString name() const = 0;
    // User tables and views (no system tables), sorted by name.
    virtual QStringList tableNames() = 0;
    virtual bool tableExists(const QString& table);  // ignoring case
    // The columns of a table in their order, as spelt when they were made.
    virtual QStringList columnsOf(const QString& table) = 0;
    virtual bool indexExists(const QString& index) = 0;
    // The statement that begins a transaction that will write.
    virtual QString beginWrite() const = 0;
    // A copy of the whole database written to file, keyed with key (the file
    // engine's compaction and backup).
    virtual void exportTo(const QString& file, const QString& key) = 0;
    // The engine's own check of the stored data; "ok" when sound.
    virtual QStringList integrityCheck() = 0;
    // Changes when another connection has committed (read inside a transaction).
    virtual uint32_t dataVersion() = 0;
    // The statements that make a table, with the program's SQLite-flavoured
    // column types turned into the engine's (BLOB -> bytea ...).
    virtual QString createTableSql(const QString& sql) const { return sql; }
    // Moves column to the end of table's rows (the file engine reads a row up
    // to a column; the server stores wide values apart anyway). False when
    // nothing changed.
    virtual bool moveColumnLast(const QString& table, const QString& column) { return false; }
    // Gives table an own id column numbering its rows in the order they were
    // stored. False when it has one already.
    virtual bool addIdColumn(const QString& table) = 0;
    // Locks the running numbers' counter row for the rest of the transaction
    // (another seat waits for it); a file is locked whole by its write
    // transaction already.
    virtual QString counterSelectForUpdate() const = 0;
    // The statement (parameters: kind, then period or category) that makes
    // the running numbers of one kind and period this transaction's alone
    // until it ends, even before their counter row exists; empty where the
    // write transaction locks everything already (the file).
    virtual QString counterLock() const { return {}; }
    // The statement (parameter: the student number) that makes the payments
    // of one child this transaction's alone until it ends: another seat
    // paying the same child waits here, and then reads what this one stored.
    // Empty where the write transaction locks everything already (the file).
    virtual QString childLock() const { return {}; }
    // An expression an index can be made on that gives the month of the date
    // text in column wherever month(column) has one (and possibly a number
    // where it has none): the birthday lists find a month's children through
    // it and check month() on those alone.
    virtual QString monthKeyOf(const QString& column) const = 0;
};

// An open connection of an engine.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<StatementImpl> prepare(const QString& sql) = 0;
    // Several statements without parameters.
    virtual void execScript(const QString& sql) = 0;
    virtual int64_t lastInsertId() = 0;
    // Rows changed by this connection since it was opened.
    virtual int64_t totalChanges() = 0;
    virtual uint64_t connection() const = 0;
    virtual Dialect& dialect() = 0;
    // Change announcements between the seats of a server (LISTEN/NOTIFY);
    // the file has no other seats, so these do nothing there.
    // The socket that becomes readable when an announcement arrives; -1 for none.
    virtual int notificationSocket() { return -1; }
    // Announcements on channel reach this connection from now on.
    virtual void listen(const QString& channel) {}
    // Announces payload on channel to the other connections listening (when
    // the transaction running, if any, commits).
    virtual void notify(const QString& channel, const QString& payload) {}
    // The payloads announced by other connections since the last call.
    virtual QStringList notifications() { return {}; }
    // Statements sent to the server so far (round trips); 0 for the file.
    virtual int64_t statementsSent() const { return 0; }
    // The connection is about to be closed (its statements are finalized next).
    virtual void closing() {}
    // Stores the rows next hands out (until it returns false) into columns
    // of table in one stream (the server's COPY); -1 where the engine has
    // none (the caller inserts them one by one). Returns the rows stored.
    virtual int64_t copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next) {
        return -1;
    }
    // The Database this connection serves, for the dialect's statements,
    // which go through its statement cache.
    Database* owner = nullptr;
};

}  // namespace xm

namespace xm {
// A number no other open connection of this process has had.
uint64_t nextConnectionId();
}  // namespace xm
