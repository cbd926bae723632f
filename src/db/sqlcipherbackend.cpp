#include "db/sqlcipherbackend.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"

namespace xm {

namespace {

void datePartFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const int part = int(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    int y, m, d;
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL || !splitDateText(sqlite3_value_text(argv[0]), y, m, d)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, part == 0 ? y : part == 1 ? m : d);
}

// "Today" of the connection the function runs on: its Database's clock.
QDate todayOf(sqlite3_context* ctx) {
    const auto* b = static_cast<const Backend*>(sqlite3_user_data(ctx));
    return b && b->owner ? b->owner->today() : QDate::currentDate();
}

void todayFn(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray t = dbDate(todayOf(ctx)).toUtf8();
    sqlite3_result_text(ctx, t.constData(), t.size(), SQLITE_TRANSIENT);
}

void nowFn(sqlite3_context* ctx, int, sqlite3_value**) {
    QDateTime now = QDateTime::currentDateTime();
    now.setDate(todayOf(ctx));
    const QByteArray t = dbDateTime(now).toUtf8();
    sqlite3_result_text(ctx, t.constData(), t.size(), SQLITE_TRANSIENT);
}

[[noreturn]] void failWith(sqlite3* h, int rc, const QString& context = {}) {
    QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) msg = context + QStringLiteral(": ") + msg;
    throw DbError(dbErrorText(rc, msg), rc);
}

QString quoted(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

class SqlCipherStatement final : public StatementImpl {
public:
    SqlCipherStatement(sqlite3* db, sqlite3_stmt* st, uint64_t connection) : db_(db), st_(st), connection_(connection) {}
    ~SqlCipherStatement() override { sqlite3_finalize(st_); }

    void bind(int i, const QVariant& v) override {
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st_, i);
        } else if (v.metaType() == QMetaType::fromType<Money>()) {
            rc = sqlite3_bind_int64(st_, i, v.value<Money>().raw());
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool: rc = sqlite3_bind_int(st_, i, v.toBool() ? 1 : 0); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short: rc = sqlite3_bind_int64(st_, i, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(st_, i, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st_, i, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: rc = bindText(i, dbDate(v.toDate())); break;
            case QMetaType::QDateTime: rc = bindText(i, dbDateTime(v.toDateTime())); break;
            default: rc = bindText(i, v.toString());
            }
        }
        if (rc != SQLITE_OK) failWith(db_, rc, QStringLiteral("bind"));
    }

    int parameterIndex(const QString& name) const override {
        return sqlite3_bind_parameter_index(st_, name.toUtf8().constData());
    }

    bool step() override {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3_reset(st_);
        failWith(db_, rc);
    }

    int changes() const override { return sqlite3_changes(db_); }

    void reset() override {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    int columnCount() const override { return sqlite3_column_count(st_); }
    QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(st_, i)); }

    QVariant value(int i) const override {
        switch (sqlite3_column_type(st_, i)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st_, i)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st_, i));
        case SQLITE_TEXT: return QVariant(columnText(i));
        case SQLITE_BLOB:
            return QVariant(QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st_, i)),
                                       sqlite3_column_bytes(st_, i)));
        default: return QVariant();
        }
    }

    QString text(int i) const override { return columnText(i); }

    uint64_t connection() const override { return connection_; }

private:
    // Column i's text (empty for NULL). A short text equal to one of the two
    // last read from the column shares that string: a long list repeats the
    // same marks (是, 否), sexes, classes and dates on row after row, and
    // holding each of them once keeps the list small.
    QString columnText(int i) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        if (!t) return {};
        const int n = sqlite3_column_bytes(st_, i);
        if (n > kRecentTextBytes || i < 0) return QString::fromUtf8(t, n);
        if (size_t(i) >= recent_.size()) recent_.resize(size_t(i) + 1);
        RecentTexts& r = recent_[size_t(i)];
        for (int k = 0; k < 2; ++k)
            if (r.used[k] && r.utf8[k].size() == size_t(n) && std::memcmp(r.utf8[k].data(), t, size_t(n)) == 0) return r.text[k];
        // The newer one moves to the second place, the text read takes the first.
        std::swap(r.utf8[0], r.utf8[1]);
        std::swap(r.text[0], r.text[1]);
        r.used[1] = r.used[0];
        r.utf8[0].assign(t, size_t(n));
        r.text[0] = QString::fromUtf8(t, n);
        r.used[0] = true;
        return r.text[0];
    }

    static constexpr int kRecentTextBytes = 48;
    struct RecentTexts {
        std::string utf8[2];
        QString text[2];
        bool used[2] = {false, false};
    };
    mutable std::vector<RecentTexts> recent_;

    int bindText(int i, const QString& s) {
        const QByteArray t = s.toUtf8();
        return sqlite3_bind_text(st_, i, t.constData(), t.size(), SQLITE_TRANSIENT);
    }
    sqlite3* db_;
    sqlite3_stmt* st_;
    uint64_t connection_;
};

// ---- Rebuilding a table (the file engine cannot move or add a key column in place)

// The column definitions and table constraints of a CREATE TABLE statement,
// split at the commas outside parentheses and quotes; empty when the text has
// no parenthesised list.
QStringList definitionParts(const QString& sql) {
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) return {};
    QStringList parts;
    QString current;
    int depth = 0;
    QChar quoteEnd;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = sql[i];
        current += c;
        if (!quoteEnd.isNull()) {
            if (c == quoteEnd) quoteEnd = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quoteEnd = c;
        } else if (c == QLatin1Char('[')) {
            quoteEnd = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            current.chop(1);
            parts << current.trimmed();
            current.clear();
        }
    }
    parts << current.trimmed();
    return parts;
}

// The first word of a column definition or table constraint, unquoted.
QString firstWord(const QString& part) {
    QString w = part.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    if (w.size() >= 2 && QStringLiteral("\"`[").contains(w.front())) w = w.mid(1, w.size() - 2);
    return w;
}

bool isTableConstraint(const QString& part) {
    static const QStringList words = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("UNIQUE"),
                                      QStringLiteral("CHECK"), QStringLiteral("FOREIGN")};
    return words.contains(firstWord(part), Qt::CaseInsensitive);
}

class SqlCipherBackend;

class SqlCipherDialect final : public Dialect {
public:
    explicit SqlCipherDialect(SqlCipherBackend& b) : b_(b) {}
    QString name() const override { return QStringLiteral("file"); }
    // Only the engine's own functions, so that any tool can still write the
    // table: after the leading blanks come four digits and a separator, and
    // the month's one or two digits start at the sixth character (a cast
    // reads the digits at the front of "3-", "03" or "3/").
    QString monthKeyOf(const QString& column) const override {
        return QStringLiteral("cast(substr(ltrim(%1,' '||char(9,10,11,12,13)),6,2) as integer)").arg(column);
    }
    QStringList tableNames() override;
    QStringList columnsOf(const QString& table) override;
    bool indexExists(const QString& index) override;
    QString beginWrite() const override { return QStringLiteral("begin immediate"); }
    void exportTo(const QString& file, const QString& key) override;
    QStringList integrityCheck() override;
    uint32_t dataVersion() override;
    bool moveColumnLast(const QString& table, const QString& column) override;
    bool addIdColumn(const QString& table) override;
    QString counterSelectForUpdate() const override { return QStringLiteral("select zdh from bhb where lb=? and qz=?"); }

private:
    // Makes table anew from parts (its column definitions and constraints),
    // copying columns (into targets, default the same names) from the old
    // rows, with indexes and triggers, in one transaction.
    void rebuild(const QString& table, const QStringList& parts, const QString& targets, const QString& sources);
    QString tableSql(const QString& table);
    Database& db();
    SqlCipherBackend& b_;
};

class SqlCipherBackend final : public Backend {
public:
    explicit SqlCipherBackend(sqlite3* h) : h_(h), dialect_(*this), connection_(nextConnectionId()) {
        // date() and now() read the clock of the Database this connection serves.
        sqlite3_create_function_v2(h, "date", 0, SQLITE_UTF8, static_cast<Backend*>(this), todayFn, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "now", 0, SQLITE_UTF8, static_cast<Backend*>(this), nowFn, nullptr, nullptr, nullptr);
    }
    ~SqlCipherBackend() override { sqlite3_close_v2(h_); }

    std::unique_ptr<StatementImpl> prepare(const QString& sql) override {
        sqlite3_stmt* st = nullptr;
        const QByteArray s = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(h_, s.constData(), s.size(), &st, nullptr);
        if (rc != SQLITE_OK) failWith(h_, rc);
        if (!st) throw DbError(QStringLiteral("数据库操作失败：空的SQL语句"), SQLITE_MISUSE);
        return std::make_unique<SqlCipherStatement>(h_, st, connection_);
    }

    void execScript(const QString& sql) override {
        char* err = nullptr;
        const int rc = sqlite3_exec(h_, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
            throw DbError(dbErrorText(rc, msg), rc);
        }
    }

    int64_t lastInsertId() override { return sqlite3_last_insert_rowid(h_); }
    int64_t totalChanges() override { return sqlite3_total_changes(h_); }
    uint64_t connection() const override { return connection_; }
    Dialect& dialect() override { return dialect_; }

private:
    sqlite3* h_;
    SqlCipherDialect dialect_;
    uint64_t connection_;
};

Database& SqlCipherDialect::db() { return *b_.owner; }

QStringList SqlCipherDialect::tableNames() {
    QStringList names;
    for (const Row& r : db().query(QStringLiteral(
             "select name from sqlite_master where type in ('table','view') and name not like 'sqlite\\_%' escape '\\' order by name")))
        names << r.text(QStringLiteral("name"));
    return names;
}

QStringList SqlCipherDialect::columnsOf(const QString& table) {
    // The probe of the running code: the field list of "select * from table".
    Statement st = db().prepare(QStringLiteral("select * from %1 limit 0").arg(quoted(table)));
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i) names << st.columnName(i);
    return names;
}

bool SqlCipherDialect::indexExists(const QString& index) {
    return db().exists(QStringLiteral("select 1 from sqlite_master where type='index' and name=? collate nocase"), {index});
}

void SqlCipherDialect::exportTo(const QString& target, const QString& key) {
    Database& d = db();
    d.exec(QStringLiteral("attach database ? as xmcopy key ?"), {target, key});
    try {
        d.scalar(QStringLiteral("select sqlcipher_export('xmcopy')"));
    } catch (...) {
        try { d.exec(QStringLiteral("detach database xmcopy")); } catch (...) {}
        throw;
    }
    d.exec(QStringLiteral("detach database xmcopy"));
}

QStringList SqlCipherDialect::integrityCheck() {
    QStringList out;
    for (const Row& r : db().query(QStringLiteral("PRAGMA integrity_check"))) out << r.value(0).toString();
    return out;
}

uint32_t SqlCipherDialect::dataVersion() {
    return uint32_t(db().scalar(QStringLiteral("pragma data_version")).toLongLong());
}

QString SqlCipherDialect::tableSql(const QString& table) {
    return db().scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=? collate nocase"), {table}).toString();
}

void SqlCipherDialect::rebuild(const QString& table, const QStringList& parts, const QString& targets, const QString& sources) {
    Database& d = db();
    QStringList again;
    for (const Row& r : d.query(QStringLiteral("select sql from sqlite_master where tbl_name=? collate nocase and type in ('index','trigger') "
                                               "and sql is not null"),
                                {table}))
        again << r.text(QStringLiteral("sql"));
    const QString fresh = QStringLiteral("xm_") + table + QStringLiteral("_new");
    Transaction tx(d);
    const qint64 rows = d.scalar(QStringLiteral("select count(*) from %1").arg(quoted(table))).toLongLong();
    d.exec(QStringLiteral("create table %1 (").arg(quoted(fresh)) + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
    d.exec(QStringLiteral("insert into %1 (%2) select %3 from %4").arg(quoted(fresh), targets, sources, quoted(table)));
    if (d.scalar(QStringLiteral("select count(*) from %1").arg(quoted(fresh))).toLongLong() != rows)
        throw DbError(QStringLiteral("升级数据库时数据表 %1 没有全部复制，数据库没有改变").arg(table));
    d.exec(QStringLiteral("drop table %1").arg(quoted(table)));
    // The view over the table names it; the rename must not try to rewrite
    // it meanwhile (newer SQLite versions do unless told).
    d.exec(QStringLiteral("pragma legacy_alter_table=on"));
    d.exec(QStringLiteral("alter table %1 rename to %2").arg(quoted(fresh), quoted(table)));
    d.exec(QStringLiteral("pragma legacy_alter_table=off"));
    for (const QString& statement : again) d.exec(statement);
    tx.commit();
}

bool SqlCipherDialect::moveColumnLast(const QString& table, const QString& column) {
    const QStringList columns = columnsOf(table);
    if (!columns.contains(column, Qt::CaseInsensitive) || columns.last().compare(column, Qt::CaseInsensitive) == 0)
        return false;
    QStringList parts = definitionParts(tableSql(table));
    int moved = -1, lastColumn = -1;
    for (int i = 0; i < parts.size(); ++i) {
        if (isTableConstraint(parts[i])) continue;
        lastColumn = i;
        if (firstWord(parts[i]).compare(column, Qt::CaseInsensitive) == 0) moved = i;
    }
    if (moved < 0 || moved >= lastColumn) return false;
    const QString definition = parts.takeAt(moved);
    parts.insert(lastColumn, definition);
    QStringList q;
    for (const QString& c : columns) q << quoted(c);
    rebuild(table, parts, q.join(QLatin1Char(',')), q.join(QLatin1Char(',')));
    return true;
}

bool SqlCipherDialect::addIdColumn(const QString& table) {
    const QStringList columns = columnsOf(table);
    if (columns.isEmpty() || columns.contains(QStringLiteral("id"), Qt::CaseInsensitive)) return false;
    QStringList parts = definitionParts(tableSql(table));
    if (parts.isEmpty()) return false;
    // The new column takes the row numbers the file gave the rows, so their
    // order stays the order they were stored in. It goes after the other
    // columns but before a photo, which stays last.
    int at = 0;
    for (int i = 0; i < parts.size(); ++i)
        if (!isTableConstraint(parts[i])) at = i + 1;
    if (at > 0 && firstWord(parts[at - 1]).compare(QLatin1String("zp"), Qt::CaseInsensitive) == 0) --at;
    // A key the table had (a vehicle's plate) stays unique but is no longer
    // the rows' key.
    static const QRegularExpression key(QStringLiteral("\\bprimary\\s+key\\b"), QRegularExpression::CaseInsensitiveOption);
    for (QString& p : parts) p.replace(key, QStringLiteral("unique"));
    parts.insert(at, QStringLiteral("id INTEGER primary key"));
    QStringList q;
    for (const QString& c : columns) q << quoted(c);
    const QString list = q.join(QLatin1Char(','));
    rebuild(table, parts, list + QStringLiteral(",id"), list + QStringLiteral(",rowid"));
    return true;
}

// ---- The file layer under the engine
//
// Every read transaction costs the engine a round of system calls on the
// database file: taking the shared lock (three calls), looking for a journal
// left behind by a program that died while writing, the size of the file,
// the change counter (16 bytes at offset 24) that tells whether another
// connection changed the file since this one last read it, looking for a log
// of the other journal mode, and giving the lock up again. On a machine where
// a system call is expensive that is most of a short read. This layer (the
// "xm-unix" file layer, over the system's own "unix" one) keeps the main
// database file's shared lock steady instead:
//
// - Kept: when the engine gives up a shared lock under which this connection
//   wrote nothing, the lock itself stays taken for a moment (about 2 ms), and
//   the next read of this connection takes it back without a system call.
// - Why that is safe: while this program holds the shared lock without a
//   break, nobody can change the file: a writer needs every shared lock gone
//   before it writes the file (the system's locks for other programs; the
//   system layer refuses the exclusive lock inside this program while another
//   connection holds a shared one). So what the layer saw at its last real
//   look still holds: the size of the file, the change counter, and that
//   neither a journal nor a log lay beside the file. A journal that appears
//   meanwhile belongs to a writer that has not written the file (and, if it
//   died, left the file as it was), so reading the file is still right; the
//   first real look after the lock was really given up sees that journal and
//   lets the engine undo it. The look for a journal or a log asks by the
//   file's name, not by the connection, so it is answered from what a steady
//   connection saw only while every open connection of this program to that
//   name has the same file (a file replaced under an open connection is
//   another file).
// - Given up: about 2 ms after the engine gave the lock up (a thread of its
//   own does it); at once when a connection of this program waits for the
//   file (its busy handler first lets go every kept lock); when the lock was
//   taken more than about 10 ms ago, a read gives it up and takes it anew
//   (honouring a writer of another program waiting for it); on closing the
//   file. A write, a truncation, a file control that may change the file, a
//   lock above shared or a failed read end the steady state, and the lock is
//   really given up with the engine's.
// Files other than main database files (journals, temporary files) go
// straight to the system layer, but for their size, which is kept between
// this connection's own changes while it holds a lock.

using SteadyClock = std::chrono::steady_clock;
constexpr auto kKeptFor = std::chrono::milliseconds(2);
constexpr auto kRetakeAfter = std::chrono::milliseconds(10);

struct SizeKeptFile {
    sqlite3_file base;   // pMethods: kSizeKeptMethods
    sqlite3_file* real;  // the system layer's file, in the same block after this one
    int lock;            // the lock the engine holds on the file (SQLITE_LOCK_*)
    bool sizeKnown;
    sqlite3_int64 size;
    // Main database files only. From osShared on, fields change under the
    // layer's mutex. The kept size and change counter change on the engine's
    // thread while the engine holds a lock (nothing else touches the file
    // then), otherwise under the mutex; the engine's thread reads the steady
    // state and what is kept without the mutex only while it holds a lock.
    bool mainDb;
    bool headKnown;
    unsigned char head[16];  // the 16 bytes at offset 24
    const char* name;        // the full path (valid until the file is closed)
    dev_t device;
    ino_t inode;
    bool osShared;       // the system layer holds (at least) the shared lock
    bool idleHeld;       // osShared, kept after the engine gave the lock up
    bool steady;         // osShared without a break since the last real look, nothing written
    bool journalAbsent;  // at the last real look, no journal beside the file
    bool logAbsent;      // nor a log
    SteadyClock::time_point takenAt;    // when the shared lock was really taken
    SteadyClock::time_point idleSince;  // when the engine gave it up (idleHeld)
};

constexpr int kRealFileOffset = int((sizeof(SizeKeptFile) + 15) & ~size_t(15));

SizeKeptFile* kept(sqlite3_file* f) { return reinterpret_cast<SizeKeptFile*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return kept(f)->real; }

// The open main database files and the thread that gives kept locks up.
struct SteadyLocks {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<SizeKeptFile*> files;
    bool releaserStarted = false;
    bool releaserArmed = false;  // the thread waits for a kept lock's time
    int pauses = 0;              // KeptLocksPause alive: nothing is kept
};
SteadyLocks& steadyLocks() {
    // Never destroyed: the detached thread may still wait on it at exit.
    static SteadyLocks* const s = new SteadyLocks;
    return *s;
}

// Under the mutex.
void endSteady(SizeKeptFile* k) {
    k->steady = false;
    k->headKnown = false;
    k->journalAbsent = false;
    k->logAbsent = false;
}

// Under the mutex: gives up the system layer's lock kept for an idle file.
void releaseKept(SizeKeptFile* k) {
    k->real->pMethods->xUnlock(k->real, SQLITE_LOCK_NONE);
    k->osShared = false;
    k->idleHeld = false;
    k->sizeKnown = false;
    endSteady(k);
}

void releaserLoop() {
    SteadyLocks& s = steadyLocks();
    std::unique_lock<std::mutex> hold(s.mutex);
    for (;;) {
        const auto now = SteadyClock::now();
        auto next = SteadyClock::time_point::max();
        for (SizeKeptFile* k : s.files) {
            if (!k->idleHeld) continue;
            if (now - k->idleSince >= kKeptFor)
                releaseKept(k);
            else
                next = std::min(next, k->idleSince + kKeptFor);
        }
        s.releaserArmed = next != SteadyClock::time_point::max();
        if (s.releaserArmed)
            s.wake.wait_until(hold, next);
        else
            s.wake.wait(hold);
    }
}

// Under the mutex: a lock was just kept; the thread gives it up in time.
void armReleaser(SteadyLocks& s) {
    if (!s.releaserStarted) {
        s.releaserStarted = true;
        s.releaserArmed = true;
        std::thread(releaserLoop).detach();
    } else if (!s.releaserArmed) {
        s.releaserArmed = true;
        s.wake.notify_one();
    }
}

// Gives up every lock this program keeps for an idle file; how many.
int releaseKeptLocks() {
    SteadyLocks& s = steadyLocks();
    std::lock_guard<std::mutex> hold(s.mutex);
    int n = 0;
    for (SizeKeptFile* k : s.files)
        if (k->idleHeld) {
            releaseKept(k);
            ++n;
        }
    return n;
}

// The busy handler of every connection: a file this program itself keeps
// locked is let go at once; otherwise it waits, in growing steps, up to 5 s
// for the other program (or connection) to finish.
int waitWhileBusy(void*, int count) {
    thread_local SteadyClock::time_point since;
    thread_local int sleeps = 0;
    if (count == 0) {
        since = SteadyClock::now();
        sleeps = 0;
    }
    if (releaseKeptLocks() > 0 && count < 8) return 1;
    constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const auto waited = SteadyClock::now() - since;
    const auto limit = std::chrono::milliseconds(5000);
    if (waited >= limit) return 0;
    auto step = std::chrono::milliseconds(steps[std::min(sleeps, int(std::size(steps)) - 1)]);
    step = std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(limit - waited) + std::chrono::milliseconds(1));
    ++sleeps;
    std::this_thread::sleep_for(step);
    return 1;
}

int keptClose(sqlite3_file* f) {
    SizeKeptFile* k = kept(f);
    int rc;
    if (k->mainDb) {
        SteadyLocks& s = steadyLocks();
        std::lock_guard<std::mutex> hold(s.mutex);
        s.files.erase(std::remove(s.files.begin(), s.files.end(), k), s.files.end());
        k->idleHeld = k->osShared = false;
        endSteady(k);
        rc = k->real->pMethods->xClose(k->real);  // gives up whatever lock is held
    } else {
        rc = k->real->pMethods->xClose(k->real);
    }
    f->pMethods = nullptr;
    return rc;
}

// This connection may change the file, or something went wrong: nothing
// kept of it holds any longer.
void forgetKept(SizeKeptFile* k) {
    if (!k->mainDb) {
        k->sizeKnown = false;
        return;
    }
    std::lock_guard<std::mutex> hold(steadyLocks().mutex);
    k->sizeKnown = false;
    endSteady(k);
}
// Whether forgetKept is needed (the steady state is read without the mutex
// only while the engine holds a lock: nothing else changes it then).
bool mayKeep(const SizeKeptFile* k) { return k->mainDb && (k->lock < SQLITE_LOCK_SHARED || k->steady); }

int keptRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    SizeKeptFile* k = kept(f);
    const bool counter = k->mainDb && n == 16 && at == 24 && k->lock >= SQLITE_LOCK_SHARED && k->steady;
    if (counter && k->headKnown) {
        std::memcpy(buf, k->head, 16);
        return SQLITE_OK;
    }
    const int rc = k->real->pMethods->xRead(k->real, buf, n, at);
    if (counter && rc == SQLITE_OK) {
        std::memcpy(k->head, buf, 16);
        k->headKnown = true;
    } else if (rc != SQLITE_OK && mayKeep(k)) {
        forgetKept(k);
    }
    return rc;
}
int keptWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    SizeKeptFile* k = kept(f);
    if (mayKeep(k)) forgetKept(k);
    else k->sizeKnown = false;
    return k->real->pMethods->xWrite(k->real, buf, n, at);
}
int keptTruncate(sqlite3_file* f, sqlite3_int64 size) {
    SizeKeptFile* k = kept(f);
    if (mayKeep(k)) forgetKept(k);
    else k->sizeKnown = false;
    return k->real->pMethods->xTruncate(k->real, size);
}
int keptSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int keptFileSize(sqlite3_file* f, sqlite3_int64* size) {
    SizeKeptFile* k = kept(f);
    if (k->lock < SQLITE_LOCK_SHARED) return k->real->pMethods->xFileSize(k->real, size);
    if (k->sizeKnown) {
        *size = k->size;
        return SQLITE_OK;
    }
    const int rc = k->real->pMethods->xFileSize(k->real, size);
    k->sizeKnown = rc == SQLITE_OK;
    if (k->sizeKnown) k->size = *size;
    return rc;
}
int keptLock(sqlite3_file* f, int level) {
    SizeKeptFile* k = kept(f);
    if (!k->mainDb) {
        if (k->lock < SQLITE_LOCK_SHARED) k->sizeKnown = false;  // the file may have changed while unlocked
        const int rc = k->real->pMethods->xLock(k->real, level);
        if (rc == SQLITE_OK && level > k->lock) k->lock = level;
        return rc;
    }
    std::lock_guard<std::mutex> hold(steadyLocks().mutex);
    if (level == SQLITE_LOCK_SHARED && k->lock == SQLITE_LOCK_NONE) {
        const auto now = SteadyClock::now();
        if (k->idleHeld) {
            k->idleHeld = false;
            if (now - k->takenAt < kRetakeAfter) {
                k->lock = SQLITE_LOCK_SHARED;
                return SQLITE_OK;
            }
            // Held long enough: given up and taken anew, so that a writer
            // waiting for it (another program's pending lock) gets its turn.
            releaseKept(k);
        }
        k->sizeKnown = false;
        endSteady(k);
        const int rc = k->real->pMethods->xLock(k->real, level);
        if (rc == SQLITE_OK) {
            k->lock = level;
            k->osShared = true;
            k->steady = true;
            k->takenAt = now;
        }
        return rc;
    }
    if (level > SQLITE_LOCK_SHARED) endSteady(k);  // this connection is about to write
    const int rc = k->real->pMethods->xLock(k->real, level);
    if (rc == SQLITE_OK && level > k->lock) k->lock = level;
    if (k->lock >= SQLITE_LOCK_SHARED) k->osShared = true;
    return rc;
}
int keptUnlock(sqlite3_file* f, int level) {
    SizeKeptFile* k = kept(f);
    if (!k->mainDb) {
        const int rc = k->real->pMethods->xUnlock(k->real, level);
        // Whatever the outcome, the size is not trusted past a lower lock.
        if (level < k->lock) k->lock = level;
        if (k->lock < SQLITE_LOCK_SHARED || rc != SQLITE_OK) k->sizeKnown = false;
        return rc;
    }
    SteadyLocks& s = steadyLocks();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (level == SQLITE_LOCK_NONE && k->lock == SQLITE_LOCK_SHARED && k->steady && k->osShared && s.pauses == 0) {
        k->lock = SQLITE_LOCK_NONE;
        k->idleHeld = true;
        k->idleSince = SteadyClock::now();
        armReleaser(s);
        return SQLITE_OK;
    }
    const int rc = k->real->pMethods->xUnlock(k->real, level);
    if (level < k->lock) k->lock = level;
    if (k->lock < SQLITE_LOCK_SHARED) {
        k->osShared = false;
        k->idleHeld = false;
    }
    if (k->lock < SQLITE_LOCK_SHARED || rc != SQLITE_OK) {
        k->sizeKnown = false;
        endSteady(k);
    }
    return rc;
}
int keptCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
// File controls that neither change the file nor what is kept of it.
bool leavesFileAlone(int op) {
    switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
    case SQLITE_FCNTL_LAST_ERRNO:
    case SQLITE_FCNTL_CHUNK_SIZE:
    case SQLITE_FCNTL_FILE_POINTER:
    case SQLITE_FCNTL_PERSIST_WAL:
    case SQLITE_FCNTL_VFSNAME:
    case SQLITE_FCNTL_POWERSAFE_OVERWRITE:
    case SQLITE_FCNTL_PRAGMA:
    case SQLITE_FCNTL_BUSYHANDLER:
    case SQLITE_FCNTL_TEMPFILENAME:
    case SQLITE_FCNTL_MMAP_SIZE:
    case SQLITE_FCNTL_TRACE:
    case SQLITE_FCNTL_HAS_MOVED:
    case SQLITE_FCNTL_VFS_POINTER:
        return true;
    default: return false;
    }
}
int keptFileControl(sqlite3_file* f, int op, void* arg) {
    SizeKeptFile* k = kept(f);
    if (!leavesFileAlone(op)) {
        forgetKept(k);  // a size hint grows the file, others may change it too
    }
    return k->real->pMethods->xFileControl(k->real, op, arg);
}
int keptSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int keptDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int keptShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion < 2 || !m->xShmMap) return SQLITE_IOERR;
    return m->xShmMap(realOf(f), page, size, extend, p);
}
int keptShmLock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion < 2 || !m->xShmLock) return SQLITE_IOERR;
    return m->xShmLock(realOf(f), offset, n, flags);
}
void keptShmBarrier(sqlite3_file* f) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(realOf(f));
}
int keptShmUnmap(sqlite3_file* f, int deleteFlag) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion < 2 || !m->xShmUnmap) return SQLITE_OK;
    return m->xShmUnmap(realOf(f), deleteFlag);
}
int keptFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion < 3 || !m->xFetch) {
        *p = nullptr;
        return SQLITE_OK;
    }
    return m->xFetch(realOf(f), at, n, p);
}
int keptUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion < 3 || !m->xUnfetch) return SQLITE_OK;
    return m->xUnfetch(realOf(f), at, p);
}

const sqlite3_io_methods kSizeKeptMethods = {
    3,
    keptClose,
    keptRead,
    keptWrite,
    keptTruncate,
    keptSync,
    keptFileSize,
    keptLock,
    keptUnlock,
    keptCheckReservedLock,
    keptFileControl,
    keptSectorSize,
    keptDeviceCharacteristics,
    keptShmMap,
    keptShmLock,
    keptShmBarrier,
    keptShmUnmap,
    keptFetch,
    keptUnfetch,
};

sqlite3_vfs* systemVfs(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

int keptOpen(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    SizeKeptFile* k = kept(f);
    k->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealFileOffset);
    k->real->pMethods = nullptr;
    k->lock = SQLITE_LOCK_NONE;
    k->sizeKnown = false;
    k->size = 0;
    k->mainDb = false;
    k->headKnown = false;
    k->name = name;
    k->device = 0;
    k->inode = 0;
    k->osShared = k->idleHeld = false;
    k->steady = k->journalAbsent = k->logAbsent = false;
    sqlite3_vfs* sys = systemVfs(v);
    const int rc = sys->xOpen(sys, name, k->real, flags, outFlags);
    // SQLite closes a file whose methods are set even when the open failed.
    f->pMethods = k->real->pMethods ? &kSizeKeptMethods : nullptr;
    struct stat st {};
    if (rc == SQLITE_OK && f->pMethods && name && (flags & SQLITE_OPEN_MAIN_DB) && ::stat(name, &st) == 0) {
        k->mainDb = true;
        k->device = st.st_dev;
        k->inode = st.st_ino;
        SteadyLocks& s = steadyLocks();
        std::lock_guard<std::mutex> hold(s.mutex);
        s.files.push_back(k);
    }
    return rc;
}
int keptDelete(sqlite3_vfs* v, const char* name, int syncDir) { return systemVfs(v)->xDelete(systemVfs(v), name, syncDir); }

// Under the mutex: whether k is named name's first len bytes.
bool named(const SizeKeptFile* k, const char* name, size_t len) {
    return std::strncmp(k->name, name, len) == 0 && k->name[len] == '\0';
}
// Under the mutex: whether the open main database files so named are all one
// file (a file replaced under an open connection is another one).
bool oneFileNamed(const SteadyLocks& s, const char* name, size_t len) {
    const SizeKeptFile* first = nullptr;
    for (const SizeKeptFile* k : s.files) {
        if (!named(k, name, len)) continue;
        if (!first) first = k;
        else if (k->device != first->device || k->inode != first->inode) return false;
    }
    return first != nullptr;
}

int keptAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
    sqlite3_vfs* sys = systemVfs(v);
    // The look for a journal or a log beside a main database file.
    bool SizeKeptFile::*absent = nullptr;
    size_t len = 0;
    if (flags == SQLITE_ACCESS_EXISTS && name) {
        const size_t n = std::strlen(name);
        static const char journal[] = "-journal", log[] = "-wal";
        if (n > sizeof journal - 1 && std::strcmp(name + n - (sizeof journal - 1), journal) == 0) {
            absent = &SizeKeptFile::journalAbsent;
            len = n - (sizeof journal - 1);
        } else if (n > sizeof log - 1 && std::strcmp(name + n - (sizeof log - 1), log) == 0) {
            absent = &SizeKeptFile::logAbsent;
            len = n - (sizeof log - 1);
        }
    }
    if (!absent) return sys->xAccess(sys, name, flags, out);
    SteadyLocks& s = steadyLocks();
    // Held through the real look, so that a file steady after it was steady
    // while the answer was true.
    std::lock_guard<std::mutex> hold(s.mutex);
    const bool one = oneFileNamed(s, name, len);
    if (one)
        for (const SizeKeptFile* k : s.files)
            if (k->steady && k->*absent && named(k, name, len)) {
                *out = 0;
                return SQLITE_OK;
            }
    const int rc = sys->xAccess(sys, name, flags, out);
    if (one && rc == SQLITE_OK && *out == 0)
        for (SizeKeptFile* k : s.files)
            if (k->steady && named(k, name, len)) k->*absent = true;
    return rc;
}
int keptFullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
    return systemVfs(v)->xFullPathname(systemVfs(v), name, n, out);
}
void* keptDlOpen(sqlite3_vfs* v, const char* name) { return systemVfs(v)->xDlOpen(systemVfs(v), name); }
void keptDlError(sqlite3_vfs* v, int n, char* out) { systemVfs(v)->xDlError(systemVfs(v), n, out); }
void (*keptDlSym(sqlite3_vfs* v, void* h, const char* sym))(void) { return systemVfs(v)->xDlSym(systemVfs(v), h, sym); }
void keptDlClose(sqlite3_vfs* v, void* h) { systemVfs(v)->xDlClose(systemVfs(v), h); }
int keptRandomness(sqlite3_vfs* v, int n, char* out) { return systemVfs(v)->xRandomness(systemVfs(v), n, out); }
int keptSleep(sqlite3_vfs* v, int us) { return systemVfs(v)->xSleep(systemVfs(v), us); }
int keptCurrentTime(sqlite3_vfs* v, double* t) { return systemVfs(v)->xCurrentTime(systemVfs(v), t); }
int keptGetLastError(sqlite3_vfs* v, int n, char* out) {
    return systemVfs(v)->xGetLastError ? systemVfs(v)->xGetLastError(systemVfs(v), n, out) : 0;
}
int keptCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* t) {
    sqlite3_vfs* sys = systemVfs(v);
    if (sys->iVersion >= 2 && sys->xCurrentTimeInt64) return sys->xCurrentTimeInt64(sys, t);
    double d = 0;
    const int rc = sys->xCurrentTime(sys, &d);
    *t = sqlite3_int64(d * 86400000.0);
    return rc;
}

// The name of the file layer the program's connections open the file with;
// null (SQLite's default layer) when it could not be set up.
const char* sizeKeptVfs() {
    static const char* const name = []() -> const char* {
        sqlite3_vfs* sys = sqlite3_vfs_find("unix");
        if (!sys) return nullptr;
        static sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = kRealFileOffset + sys->szOsFile;
        v.mxPathname = sys->mxPathname;
        v.zName = "xm-unix";
        v.pAppData = sys;
        v.xOpen = keptOpen;
        v.xDelete = keptDelete;
        v.xAccess = keptAccess;
        v.xFullPathname = keptFullPathname;
        v.xDlOpen = keptDlOpen;
        v.xDlError = keptDlError;
        v.xDlSym = keptDlSym;
        v.xDlClose = keptDlClose;
        v.xRandomness = keptRandomness;
        v.xSleep = keptSleep;
        v.xCurrentTime = keptCurrentTime;
        v.xGetLastError = keptGetLastError;
        v.xCurrentTimeInt64 = keptCurrentTimeInt64;
        if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) return nullptr;
        return v.zName;
    }();
    return name;
}

}  // namespace

KeptLocksPause::KeptLocksPause() {
    SteadyLocks& s = steadyLocks();
    std::lock_guard<std::mutex> hold(s.mutex);
    ++s.pauses;
    for (SizeKeptFile* k : s.files)
        if (k->idleHeld) releaseKept(k);
}

KeptLocksPause::~KeptLocksPause() {
    SteadyLocks& s = steadyLocks();
    std::lock_guard<std::mutex> hold(s.mutex);
    --s.pauses;
}

std::unique_ptr<Backend> openSqlCipher(const QString& file, const QString& key, bool readOnly, bool create) {
    // An empty key would leave the file unencrypted (or say "not an error").
    if (key.isEmpty())
        throw DbError(QStringLiteral("数据库密码是空的：设置文件 config/Config.ini 中 [db] 一节的 password 没有值，无法打开数据库"),
                      DbError::kEmptyKey);
    const bool present = readOnly ? QFileInfo(file).isFile() : QFileInfo::exists(file);
    if (!present && (readOnly || !create))
        throw DbError(dbErrorText(SQLITE_CANTOPEN, QStringLiteral("unable to open database file")), SQLITE_CANTOPEN);
    // A connection is only ever used by the thread that opened it: it need
    // not take its own mutex on every step and every column read.
    const int flags = SQLITE_OPEN_NOMUTEX |
                      (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)));
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &h, flags, sizeKeptVfs());
    auto bail = [&](int code) {
        const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(code));
        if (h) sqlite3_close(h);
        throw DbError(dbErrorText(code, msg), code);
    };
    if (rc != SQLITE_OK) bail(rc);
    const QByteArray k = key.toUtf8();
    rc = sqlite3_key(h, k.constData(), k.size());
    if (rc != SQLITE_OK) bail(rc);
    // Before anything is read: another program (or copy) writing the file at
    // this moment holds it locked for a short while, and the first read must
    // wait for it rather than fail.
    sqlite3_busy_handler(h, waitWhileBusy, nullptr);
    // Reading the schema proves the key; a foreign or wrongly keyed file fails
    // here with "file is encrypted or is not a database" and nothing is written.
    rc = sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) bail(rc);
    // A page cache that holds a large kindergarten's tables (16 MB): every page
    // read from the file is decrypted, so reading it again is expensive.
    sqlite3_exec(h, "pragma cache_size = -16384", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "year", 1, SQLITE_UTF8, reinterpret_cast<void*>(intptr_t(0)), datePartFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "month", 1, SQLITE_UTF8, reinterpret_cast<void*>(intptr_t(1)), datePartFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "day", 1, SQLITE_UTF8, reinterpret_cast<void*>(intptr_t(2)), datePartFn, nullptr, nullptr, nullptr);
    return std::make_unique<SqlCipherBackend>(h);
}

QStringList fileViewNames(Database& db) {
    QStringList names;
    for (const Row& r : db.query(QStringLiteral("select name from sqlite_master where type='view' order by name")))
        names << r.text(QStringLiteral("name"));
    return names;
}

QStringList fileWholeNumberColumns(Database& db, const QString& table) {
    // The declared type decides, as it decides the column's affinity: INT
    // anywhere in it.
    QStringList names;
    for (const Row& r : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
        if (r.text(QStringLiteral("type")).contains(QLatin1String("INT"), Qt::CaseInsensitive)) names << r.text(QStringLiteral("name"));
    return names;
}

}  // namespace xm
