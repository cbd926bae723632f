#include "db/sqlcipherbackend.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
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

// The busy handler of every connection: another program (or connection)
// holding the file, it waits in growing steps up to 5 s for it to finish.
int waitWhileBusy(void*, int count) {
    using WaitClock = std::chrono::steady_clock;
    thread_local WaitClock::time_point since;
    if (count == 0) since = WaitClock::now();
    constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const auto waited = WaitClock::now() - since;
    const auto limit = std::chrono::milliseconds(5000);
    if (waited >= limit) return 0;
    auto step = std::chrono::milliseconds(steps[std::min(count, int(std::size(steps)) - 1)]);
    step = std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(limit - waited) + std::chrono::milliseconds(1));
    std::this_thread::sleep_for(step);
    return 1;
}

}  // namespace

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
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &h, flags, nullptr);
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
