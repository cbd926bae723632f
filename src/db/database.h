#pragma once
// The one gateway to the program's database: the encrypted file or a
// PostgreSQL server (db/backend.h, the engines behind it). Nothing outside the
// engines' own files includes an engine's header. Every value reaches SQL as a
// bound parameter.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "common/clock.h"
#include "common/money.h"
#include "db/backend.h"

namespace xm {

struct ServerSettings;

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, int code = 1)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    // The engine's result code (dbcode::Busy ...), or kEmptyKey.
    int code() const { return code_; }
    // The text for the user: what went wrong in Chinese, the engine's own
    // words in brackets after it where they help.
    const QString& message() const { return message_; }
    // The file was damaged (some of it is missing or unreadable).
    bool corrupt() const { return (code_ & 0xff) == 11; }

    // The settings hold an empty database key.
    static constexpr int kEmptyKey = 0x10000;
    // The seat could not connect to its server (unreachable, the password
    // refused, the certificate not trusted, the database missing): the
    // connection settings are what to look at.
    static constexpr int kNoServer = 0x20000;
    // The server's schema needs an update its user has no right to make.
    static constexpr int kNeedsOwner = 0x40000;

private:
    int code_;
    QString message_;
};

// The user's text for a failure of the database engine: its meaning in
// Chinese by the result code, the engine's words (technical) in brackets.
QString dbErrorText(int code, const QString& technical);

// A column value as a whole number: an integer, or a number stored as text or
// as a real (cut to its whole part); def for NULL or anything else.
int64_t toInteger(const QVariant& v, int64_t def = 0);

// One result row; columns are found by name ignoring letter case.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVector<QVariant> values)
        : names_(std::move(names)), values_(std::move(values)) {}
    int size() const { return values_.size(); }
    int indexOf(const QString& column) const;
    bool has(const QString& column) const { return indexOf(column) >= 0; }
    QVariant value(int i) const { return i >= 0 && i < values_.size() ? values_[i] : QVariant(); }
    QVariant value(const QString& column) const { return value(indexOf(column)); }
    QVariant operator[](const QString& column) const { return value(column); }
    QVariant operator[](int i) const { return value(i); }
    bool isNull(const QString& column) const { return value(column).isNull(); }
    QString text(const QString& column) const { return value(column).toString(); }
    int64_t integer(const QString& column, int64_t def = 0) const;
    double real(const QString& column) const { return value(column).toDouble(); }
    bool boolean(const QString& column) const { return integer(column) != 0; }
    Money money(const QString& column) const { return Money::fromRaw(integer(column)); }
    QByteArray blob(const QString& column) const { return value(column).toByteArray(); }
    QStringList columns() const { return names_ ? *names_ : QStringList(); }

private:
    std::shared_ptr<const QStringList> names_;
    QVector<QVariant> values_;
};

using Params = QVariantList;

// A prepared statement. Values bound: null QVariant -> NULL; bool/int -> INTEGER;
// double -> REAL; QString -> TEXT; QByteArray -> BLOB; QDate -> 'YYYY-MM-DD';
// QDateTime -> 'YYYY-MM-DD HH:MM:SS'; Money -> INTEGER (ten-thousandths).
class Statement {
public:
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index1, const QVariant& v);        // 1-based
    Statement& bind(const QString& name, const QVariant& v);  // ":name"
    Statement& bindAll(const Params& params);
    bool step();        // true while a row is available
    int run();          // steps to the end, returns rows changed
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    // Column i as text (empty for NULL), without going through a QVariant.
    QString text(int i) const;
    Row row() const;

private:
    friend class Database;
    Statement(class Database* db, std::unique_ptr<StatementImpl> st, QString sql, std::shared_ptr<const QStringList> names);
    class Database* db_ = nullptr;
    std::unique_ptr<StatementImpl> st_;
    QString sql_;  // the text it was prepared from: it goes back to the connection's cache
    mutable std::shared_ptr<const QStringList> names_;
};

class Transaction;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing, if create is true) the file keyed with
    // key and checks it can be read. Throws DbError on failure; a file that is
    // not a database of ours or has another key is left untouched.
    void open(const QString& file, const QString& key, bool create = true);
    // Opens an existing file keyed with key for reading only (checks of
    // backups and copies, which must not change the file).
    void openReadOnly(const QString& file, const QString& key);
    // Connects to a PostgreSQL server (db/serversettings.h). Throws DbError
    // with a message for the user when the server cannot be reached.
    void openServer(const ServerSettings& server);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // The file open, or a description of the server ("postgresql://host/db").
    QString fileName() const { return file_; }
    // Whether a server (rather than the file) serves the database.
    bool isServer() const;
    // What differs between the engines (catalogue look-ups, copies, checks).
    Dialect& dialect();

    Statement prepare(const QString& sql);
    int exec(const QString& sql, const Params& params = {});  // rows changed
    void execScript(const QString& sql);                       // several statements, no params
    QVector<Row> query(const QString& sql, const Params& params = {});
    std::optional<Row> queryOne(const QString& sql, const Params& params = {});
    QVariant scalar(const QString& sql, const Params& params = {});
    bool exists(const QString& sql, const Params& params = {});
    int64_t lastInsertId();
    // What a cache of values read from the file is valid for: it changes
    // whenever the file's content may have changed, by another connection or
    // program (the file's data version, brought up to date by a transaction's
    // first statement) or by this connection, even in a transaction not yet
    // committed (its counts of rows changed, rollbacks and tables made,
    // altered or dropped), and differs between connections and between opens.
    // Read it inside a transaction, after its first statement.
    struct ContentStamp {
        uint64_t connection = 0;
        uint32_t dataVersion = 0;
        int64_t changes = 0;
        int64_t rollbacks = 0;
        int schemaChanges = 0;
        bool operator==(const ContentStamp&) const = default;
    };
    ContentStamp contentStamp();

    // User tables (no sqlite_ system tables) and the columns of a table.
    QStringList tableNames();
    QStringList columnNames(const QString& table);
    bool hasTable(const QString& table);                       // ignoring case
    bool hasColumn(const QString& table, const QString& column);  // ignoring case

    Transaction transaction();
    int transactionDepth() const { return depth_; }

    // Counts DDL statements run through exec() (create/alter/drop), so a
    // caller can tell whether a step changed the schema.
    int ddlCount() const { return ddlCount_; }

    // Writes a compacted copy of the open database to target, keyed with the same key.
    void exportCopy(const QString& target) { dialect().exportTo(target, key_); }
    QString key() const { return key_; }

    // The clock this connection reads: the session's (set when the session
    // opens it; not owned), or a running one without it. "Today" of the SQL
    // functions date() and now() is its date, and logic handed a database
    // stamps what it records with its time.
    void readClock(const Clock* clock) { clock_ = clock; }
    const Clock& clock() const { return clock_ ? *clock_ : running_; }
    QDate today() const { return clock().today(); }

    // Change announcements between the seats of a server (db/backend.h):
    // nothing on the file.
    int notificationSocket() { return db_ ? db_->notificationSocket() : -1; }
    void listen(const QString& channel) {
        if (db_) db_->listen(channel);
    }
    void notify(const QString& channel, const QString& payload) {
        if (db_) db_->notify(channel, payload);
    }
    QStringList notifications() { return db_ ? db_->notifications() : QStringList(); }

    // Statements sent to a server since the connection was opened (each a
    // round trip); 0 on the file. For tests and benchmarks.
    int64_t statementsSent() const { return db_ ? db_->statementsSent() : 0; }

    // Stores the rows next hands out into columns of table (names from the
    // catalogue, never typed) in one stream where the engine has one (the
    // server); -1 where it has none.
    int64_t copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next);

    // Prepared statements kept for reuse (idle ones); for tests and benchmarks.
    int cachedStatements() const { return int(idle_.size()); }

private:
    friend class Statement;
    friend class Transaction;
    friend class ReadTransaction;
    void adopt(std::unique_ptr<Backend> backend, const QString& name, const QString& key);
    // A finished statement goes back to the cache, reset and unbound.
    void giveBack(const QString& sql, std::unique_ptr<StatementImpl> st, std::shared_ptr<const QStringList> names);
    void finalizeCached();
    struct Idle {
        std::unique_ptr<StatementImpl> st;
        std::shared_ptr<const QStringList> names;
    };
    // Statements are prepared once per connection and reused: the screens and
    // the fee engine run the same few texts over and over.
    std::unordered_map<QString, Idle> idle_;
    std::unique_ptr<Backend> db_;
    QString file_;
    QString key_;
    int depth_ = 0;
    int ddlCount_ = 0;
    uint64_t connection_ = 0;  // which open of which Database, for ContentStamp
    int64_t rollbacks_ = 0;    // transactions and savepoints rolled back, for ContentStamp
    const Clock* clock_ = nullptr;
    Clock running_;
};

// Groups many reads into one read transaction: the file is locked and checked
// once instead of once per statement, and every statement sees the same data.
// Inside another transaction it does nothing. Ends (commits) when destroyed.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    Database* db_;
    bool began_ = false;
};

// RAII transaction: rolls back unless commit() was called. Nested
// transactions become savepoints.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(Transaction&& o) noexcept : db_(o.db_), level_(o.level_), done_(o.done_) { o.done_ = true; }
    Transaction(const Transaction&) = delete;
    ~Transaction();
    void commit();
    void rollback();

private:
    Database* db_;
    int level_;
    bool done_ = false;
};

// Guards statements whose failure the caller catches and carries on after.
// On a server a failed statement spoils the whole transaction around it, so
// inside a transaction the guard takes a savepoint that a failure rolls back
// (the destructor, unless release() was called); the file needs none.
class FailureGuard {
public:
    explicit FailureGuard(Database& db) {
        if (db.isServer() && db.transactionDepth() > 0) sp_.emplace(db);
    }
    void release() {
        if (sp_) sp_->commit();
    }

private:
    std::optional<Transaction> sp_;
};

// A LIKE pattern matching values that contain text anywhere; the characters
// %, _ and the backslash typed by the user match themselves. Use with "like ? escape '\\'".
QString containsPattern(const QString& text);

// Text form of dates as stored: 'YYYY-MM-DD' and 'YYYY-MM-DD HH:MM:SS'.
QString dbDate(const QDate& d);
QString dbDateTime(const QDateTime& dt);
// Reads a stored date/date-time text (also accepts one-digit month/day).
QDate parseDbDate(const QVariant& v);
QDateTime parseDbDateTime(const QVariant& v);

}  // namespace xm
