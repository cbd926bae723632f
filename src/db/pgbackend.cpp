#include "db/pgbackend.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <libpq-fe.h>

#include "db/database.h"
#include "db/pgconnect.h"

namespace xm {

namespace {

// Type numbers of the server's built-in types (pg_type.oid, fixed).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// A result code of ours for the server's SQLSTATE.
int codeOf(const char* state) {
    const QByteArray s = state ? QByteArray(state) : QByteArray();
    if (s.startsWith("23")) return dbcode::Constraint;
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "57014") return dbcode::Busy;
    if (s.startsWith("08") || s.startsWith("57P")) return dbcode::CantOpen;
    if (s == "53100") return dbcode::Full;
    if (s == "53200") return dbcode::NoMem;
    if (s.startsWith("22")) return dbcode::Mismatch;
    if (s == "25006") return dbcode::ReadOnly;
    if (s == "42501") return dbcode::Denied;
    if (s.startsWith("XX")) return dbcode::Corrupt;
    return dbcode::Error;
}

// The message of a statement that failed because the server went away.
QString lostText(const QString& technical) {
    return QStringLiteral("与数据库服务器的连接断开了，刚才的操作没有保存，请检查网络后重试（%1）").arg(technical);
}

[[noreturn]] void failResult(PGconn* conn, const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    QString technical = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
    if (technical.isEmpty()) technical = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    int code = codeOf(state);
    if (PQstatus(conn) == CONNECTION_BAD) code = dbcode::CantOpen;
    if (code == dbcode::CantOpen)
        throw DbError(lostText(technical), code);
    throw DbError(dbErrorText(code, technical), code);
}

// Frees a result; when it failed, throws its error first (read from it
// before it is freed).
void finishResult(PGconn* conn, PGresult* r, bool ok) {
    if (!ok) {
        try {
            failResult(conn, r);
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
    PQclear(r);
}

bool wordCharAt(const QString& sql, qsizetype i) {
    return i >= 0 && i < sql.size() && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('_'));
}

// The program's statements use "?" and ":name" parameters; the server's are
// $1, $2 ... The file engine's "like" ignores the case of Latin letters (a
// search for "ZS" finds the initials "zs"); the server's "ilike" does the
// same. Quoted texts and names are left alone, and so are casts ("::").
QString rewriteParameters(const QString& sql, QStringList& names, int& count) {
    QString out;
    out.reserve(sql.size() + 8);
    count = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if ((c == QLatin1Char('l') || c == QLatin1Char('L')) && !wordCharAt(sql, i - 1) &&
                   QStringView(sql).mid(i, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0 &&
                   !wordCharAt(sql, i + 4)) {
            out += QLatin1String("ilike");
            i += 3;
        } else if (c == QLatin1Char('?')) {
            names << QString();
            out += QLatin1Char('$') + QString::number(++count);
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
                   (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
            const QString name = sql.mid(i, j - i);
            int index = int(names.indexOf(name));
            if (index < 0) {
                names << name;
                index = int(names.size()) - 1;
                ++count;
            }
            out += QLatin1Char('$') + QString::number(index + 1);
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The program's table definitions name SQLite's types; the server's are
// these: whole numbers (money among them) as bigint, numbered rows as identity
// columns, photos as bytea. Texts have no length limit on the file, so none
// is imposed on the server either.
QString serverTypes(QString sql) {
    static const QRegularExpression key(QStringLiteral("\\bINTEGER\\s+primary\\s+key\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression real(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression varchar(QStringLiteral("\\bvarchar\\s*\\(\\s*\\d+\\s*\\)"), QRegularExpression::CaseInsensitiveOption);
    sql.replace(key, QStringLiteral("bigint generated by default as identity primary key"));
    sql.replace(integer, QStringLiteral("bigint"));
    sql.replace(blob, QStringLiteral("bytea"));
    sql.replace(real, QStringLiteral("double precision"));
    sql.replace(varchar, QStringLiteral("text"));
    return sql;
}

bool startsWithWord(const QString& sql, QLatin1String word) {
    const QString t = sql.trimmed();
    return t.startsWith(word, Qt::CaseInsensitive) && (t.size() == word.size() || !t[word.size()].isLetterOrNumber());
}

// The channel every connection listens on and every commit that changed
// stored rows or tables announces itself on: the other connections' data
// version moves when it arrives, and their caches read again.
constexpr const char* kDataChannel = "xm_data";
const QByteArray kAnnounce = QByteArrayLiteral("notify xm_data");

// Gives the connection its own copies of the scratch tables whose shared
// ones exist, in one statement; each is made only when missing.
const QByteArray kScratchTables = QByteArrayLiteral(
    "do $xm$ declare t text; begin "
    "foreach t in array array['printxp','sftemp','tempkq','tempkqtotal'] loop "
    "if to_regclass('public.' || t) is not null then "
    "execute format('create temporary table if not exists %I (like public.%I including defaults including identity)', t, t); "
    "end if; end loop; end $xm$");
// What a connection is told first, in one round trip: messages in the
// server's words stay beneath ours; it listens for the other connections'
// commits (kDataChannel); its scratch tables.
const QByteArray kConnectionSetUp = "set client_min_messages to warning; listen xm_data; " + kScratchTables;

// Whether a statement changes the tables themselves (the connection's own
// scratch tables aside).
bool changesSchema(const QString& sql) {
    if (!startsWithWord(sql, QLatin1String("create")) && !startsWithWord(sql, QLatin1String("alter")) &&
        !startsWithWord(sql, QLatin1String("drop")) && !startsWithWord(sql, QLatin1String("truncate")))
        return false;
    static const QRegularExpression temp(QStringLiteral("^\\s*create\\s+(temp|temporary)\\b"), QRegularExpression::CaseInsensitiveOption);
    return !temp.match(sql).hasMatch();
}

// Whether a script may change stored rows or tables.
bool mayWrite(const QString& sql) {
    return changesSchema(sql) || startsWithWord(sql, QLatin1String("insert")) || startsWithWord(sql, QLatin1String("update")) ||
           startsWithWord(sql, QLatin1String("delete"));
}

// The table an "insert into T" statement writes, lower case; empty for others.
QString insertTarget(const QString& sql) {
    static const QRegularExpression re(QStringLiteral("^\\s*insert\\s+into\\s+\"?([A-Za-z_][A-Za-z0-9_]*)\"?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

class PgBackend;

class PgStatement final : public StatementImpl {
public:
    PgStatement(PgBackend& b, QByteArray name, QByteArray text, QStringList names, int count, bool returnsId, bool schema,
                bool ends);
    ~PgStatement() override;

    void bind(int i, const QVariant& v) override {
        if (i < 1 || i > count_) throw DbError(dbErrorText(dbcode::Range, QStringLiteral("bind: column index out of range")), dbcode::Range);
        const int k = i - 1;
        null_[k] = false;
        format_[k] = 0;
        if (!v.isValid() || v.isNull()) {
            null_[k] = true;
            values_[k].clear();
        } else if (v.metaType() == QMetaType::fromType<Money>()) {
            values_[k] = QByteArray::number(qlonglong(v.value<Money>().raw()));
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool: values_[k] = v.toBool() ? "1" : "0"; break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short: values_[k] = QByteArray::number(v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: values_[k] = QByteArray::number(v.toDouble(), 'g', 17); break;
            case QMetaType::QByteArray:
                values_[k] = v.toByteArray();
                format_[k] = 1;  // sent as it is, never as text
                break;
            case QMetaType::QDate: values_[k] = dbDate(v.toDate()).toUtf8(); break;
            case QMetaType::QDateTime: values_[k] = dbDateTime(v.toDateTime()).toUtf8(); break;
            default: values_[k] = v.toString().toUtf8();
            }
        }
    }

    int parameterIndex(const QString& name) const override {
        const int i = int(names_.indexOf(name));
        return i < 0 ? 0 : i + 1;
    }

    bool step() override;
    int changes() const override { return changes_; }

    void reset() override {
        clearResult();
        for (int k = 0; k < count_; ++k) {
            null_[k] = true;
            values_[k].clear();
            format_[k] = 0;
        }
    }

    int columnCount() const override;
    QString columnName(int i) const override;
    QVariant value(int i) const override;
    QString text(int i) const override {
        if (!result_ || row_ < 0 || PQgetisnull(result_, row_, i)) return {};
        return QString::fromUtf8(PQgetvalue(result_, row_, i), PQgetlength(result_, row_, i));
    }
    uint64_t connection() const override;

private:
    void clearResult() {
        if (result_) PQclear(result_);
        result_ = nullptr;
        row_ = -1;
    }
    // Prepares the statement again on a connection made anew since it was
    // prepared (the server forgot it with the old one).
    void ready();
    PgBackend& b_;
    QByteArray name_;
    QByteArray text_;     // as the server was given it
    uint64_t generation_;  // the connection's generation it was prepared on
    QStringList names_;
    int count_;
    bool returnsId_;
    bool schema_;  // changes the tables themselves
    bool ends_;    // commit
    QVector<QByteArray> values_;
    QVector<bool> null_;
    QVector<int> format_;
    PGresult* result_ = nullptr;
    PGresult* described_ = nullptr;  // column names and types before a run
    int row_ = -1;
    int changes_ = 0;
};

class PgDialect final : public Dialect {
public:
    explicit PgDialect(PgBackend& b) : b_(b) {}
    QString name() const override { return QStringLiteral("postgresql"); }
    // The server's month function is declared immutable, so it can be indexed.
    QString monthKeyOf(const QString& column) const override { return QStringLiteral("month(%1)").arg(column); }
    QStringList tableNames() override {
        QStringList out;
        for (const Row& r : db().query(QStringLiteral("select table_name::text as name from information_schema.tables "
                                                      "where table_schema=current_schema() order by 1")))
            out << r.text(QStringLiteral("name"));
        return out;
    }
    bool tableExists(const QString& table) override {
        return db().exists(QStringLiteral("select 1 from information_schema.tables where table_schema=current_schema() "
                                          "and table_name=lower(?)"),
                           {table});
    }
    QStringList columnsOf(const QString& table) override {
        QStringList out;
        for (const Row& r : db().query(QStringLiteral("select column_name::text as name from information_schema.columns "
                                                      "where table_schema=current_schema() and table_name=lower(?) "
                                                      "order by ordinal_position"),
                                       {table}))
            out << r.text(QStringLiteral("name"));
        return out;
    }
    bool indexExists(const QString& index) override {
        return db().exists(QStringLiteral("select 1 from pg_indexes where schemaname=current_schema() and indexname=lower(?)"),
                           {index});
    }
    QString beginWrite() const override { return QStringLiteral("begin"); }
    void exportTo(const QString&, const QString&) override {
        throw DbError(QStringLiteral("服务器上的数据库不能这样复制成文件"));
    }
    QStringList integrityCheck() override { return {QStringLiteral("ok")}; }
    // Moves with each announcement of another connection's commit
    // (kDataChannel) that has arrived; read inside a transaction, it counts
    // every commit made before the transaction began, since the server hands
    // a connection the announcements before it answers its next statement.
    uint32_t dataVersion() override;
    QString createTableSql(const QString& sql) const override { return serverTypes(sql); }
    bool addIdColumn(const QString& table) override {
        if (columnsOf(table).contains(QStringLiteral("id"), Qt::CaseInsensitive)) return false;
        db().exec(QStringLiteral("alter table %1 add column id bigint generated by default as identity").arg(table));
        return true;
    }
    QString counterSelectForUpdate() const override {
        return QStringLiteral("select zdh from bhb where lb=? and qz=? for update");
    }
    // An advisory lock of the transaction, keyed by the program's number
    // (the first key) and the kind and period (the second).
    QString counterLock() const override {
        return QStringLiteral("select pg_advisory_xact_lock(2020437614, hashtext(?::text || '/' || ?::text))");
    }
    // The same kind of lock, under a first key of its own so that no child
    // shares it with a kind of number.
    QString childLock() const override { return QStringLiteral("select pg_advisory_xact_lock(2020437615, hashtext(?::text))"); }

private:
    Database& db();
    PgBackend& b_;
};

class PgBackend final : public Backend {
public:
    explicit PgBackend(PGconn* conn) : conn_(conn), dialect_(*this), connection_(nextConnectionId()) {}
    ~PgBackend() override { PQfinish(conn_); }

    // A connection the server dropped (restarted, a network fault, a seat
    // ended by an administrator) is made again before the next statement
    // outside a transaction; inside one the transaction is lost, and its
    // statements fail until it has ended. Statements prepared on the old
    // connection are prepared again when next used.
    void ensureConnected() {
        if (PQstatus(conn_) != CONNECTION_BAD) return;
        if (owner && owner->transactionDepth() > 0) return;
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw DbError(lostText(QString::fromUtf8(PQerrorMessage(conn_)).trimmed()), dbcode::CantOpen);
        ++generation_;
        // What was announced meanwhile is lost: everything counts as changed.
        ++version_;
        ++sent_;
        PQclear(PQexec(conn_, kConnectionSetUp.constData()));
        for (const QString& channel : channels_) {
            ++sent_;
            PQclear(PQexec(conn_, listenSql(channel).constData()));
        }
    }
    uint64_t generation() const { return generation_; }

    int notificationSocket() override { return PQsocket(conn_); }
    void listen(const QString& channel) override {
        if (channels_.contains(channel)) return;
        execScript(QString::fromUtf8(listenSql(channel)));
        channels_ << channel;
    }
    void notify(const QString& channel, const QString& payload) override {
        const QByteArray c = channel.toUtf8(), p = payload.toUtf8();
        const char* values[2] = {c.constData(), p.constData()};
        ensureConnected();
        ++sent_;
        PGresult* r = PQexecParams(conn_, "select pg_notify($1,$2)", 2, nullptr, values, nullptr, nullptr, 0);
        finishResult(conn_, r, PQresultStatus(r) == PGRES_TUPLES_OK);
    }
    QStringList notifications() override {
        takeAnnouncements();
        QStringList out;
        out.swap(news_);
        return out;
    }
    // Sorts what other connections announced: commits move the data version,
    // the rest waits for notifications().
    void takeAnnouncements() {
        if (PQstatus(conn_) != CONNECTION_OK) return;
        PQconsumeInput(conn_);
        const int self = PQbackendPID(conn_);
        while (PGnotify* n = PQnotifies(conn_)) {
            if (n->be_pid != self) {
                if (qstrcmp(n->relname, kDataChannel) == 0) ++version_;
                else news_ << QString::fromUtf8(n->extra);
            }
            PQfreemem(n);
        }
    }
    uint32_t dataVersion() {
        takeAnnouncements();
        return version_;
    }
    // A statement of this connection changed stored rows or tables: a commit
    // outside a transaction is announced at once, one inside it when the
    // transaction commits.
    void noteWrite() {
        if (PQtransactionStatus(conn_) == PQTRANS_IDLE) announce();
        else pendingAnnouncement_ = true;
    }
    // Before a commit (a prepared one; the script's travels with it).
    void beforeCommit() {
        if (pendingAnnouncement_) announce();
        pendingAnnouncement_ = false;
    }
    int64_t statementsSent() const override { return sent_; }
    int64_t copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next) override;
    // The server forgets the connection's prepared statements with it: none
    // is freed one by one any more.
    void closing() override { closing_ = true; }
    bool isClosing() const { return closing_; }
    void countStatement() { ++sent_; }

    std::unique_ptr<StatementImpl> prepare(const QString& sql) override {
        ensureConnected();
        QString text = sql;
        if (startsWithWord(sql, QLatin1String("create")) || startsWithWord(sql, QLatin1String("alter")))
            text = serverTypes(sql);
        // An insert into a table with numbered rows hands back the new row's
        // number, which lastInsertId() gives.
        bool returnsId = false;
        const QString target = insertTarget(sql);
        if (!target.isEmpty() && !sql.contains(QLatin1String("returning"), Qt::CaseInsensitive) && hasIdColumn(target)) {
            text += QStringLiteral(" returning id");
            returnsId = true;
        }
        QStringList names;
        int count = 0;
        text = rewriteParameters(text, names, count);
        const QByteArray name = "xm_" + QByteArray::number(++statements_);
        const QByteArray utf8 = text.toUtf8();
        prepareOnServer(name, utf8, count);
        const QString word = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        const bool ends = word == QLatin1String("commit") || word == QLatin1String("end");
        return std::make_unique<PgStatement>(*this, name, utf8, names, count, returnsId, changesSchema(sql), ends);
    }

    void prepareOnServer(const QByteArray& name, const QByteArray& text, int count) {
        ++sent_;
        PGresult* r = PQprepare(conn_, name.constData(), text.constData(), count, nullptr);
        finishResult(conn_, r, PQresultStatus(r) == PGRES_COMMAND_OK);
    }

    void execScript(const QString& sql) override {
        ensureConnected();
        // A connection made anew after the server dropped it has no
        // transaction left to roll back.
        const QString word = sql.trimmed().toLower();
        const bool rollback = word == QLatin1String("rollback");
        if (PQtransactionStatus(conn_) == PQTRANS_IDLE && rollback) return;
        QByteArray text = sql.toUtf8();
        const bool commit = word == QLatin1String("commit");
        // The announcement of a transaction's changes goes with its commit,
        // in the same round trip, and reaches the others when it commits.
        if (commit && pendingAnnouncement_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS) text = kAnnounce + "; " + text;
        if (commit || rollback) pendingAnnouncement_ = false;
        ++sent_;
        PGresult* r = PQexec(conn_, text.constData());
        ExecStatusType st = PQresultStatus(r);
        // The server may have dropped an idle connection without this side
        // noticing until now: a transaction that could not even begin is
        // begun again on a new connection, as nothing of it has run.
        if (st != PGRES_COMMAND_OK && PQstatus(conn_) == CONNECTION_BAD && startsWithWord(sql, QLatin1String("begin")) &&
            (!owner || owner->transactionDepth() == 0)) {
            PQclear(r);
            ensureConnected();
            ++sent_;
            r = PQexec(conn_, sql.toUtf8().constData());
            st = PQresultStatus(r);
        }
        finishResult(conn_, r, st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
        if (!commit && !rollback && mayWrite(sql)) noteWrite();
    }

    int64_t lastInsertId() override { return lastId_; }
    int64_t totalChanges() override { return totalChanges_; }
    uint64_t connection() const override { return connection_; }
    Dialect& dialect() override { return dialect_; }

    PGconn* conn() { return conn_; }
    void noteChanges(int n) { totalChanges_ += n; }
    void noteId(int64_t id) { lastId_ = id; }

private:
    bool hasIdColumn(const QString& table) {
        const auto it = idColumns_.constFind(table);
        if (it != idColumns_.constEnd()) return *it;
        const QByteArray t = table.toUtf8();
        const char* values[1] = {t.constData()};
        ++sent_;
        PGresult* r = PQexecParams(conn_,
                                   "select 1 from information_schema.columns where table_schema=current_schema() "
                                   "and table_name=$1 and column_name='id'",
                                   1, nullptr, values, nullptr, nullptr, 0);
        const bool has = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) failResult(conn_, nullptr);
        // A table made or changed later is looked up again.
        if (has) idColumns_.insert(table, has);
        return has;
    }

    static QByteArray listenSql(const QString& channel) {
        // Channel names are the program's own words; quoted as a name all the same.
        QString quoted = channel;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return ("listen \"" + quoted + "\"").toUtf8();
    }

    void announce() {
        ++sent_;
        PGresult* r = PQexec(conn_, kAnnounce.constData());
        finishResult(conn_, r, PQresultStatus(r) == PGRES_COMMAND_OK);
    }

    PGconn* conn_;
    PgDialect dialect_;
    uint64_t connection_;
    uint64_t generation_ = 0;
    QStringList channels_;
    uint64_t statements_ = 0;
    int64_t lastId_ = 0;
    int64_t totalChanges_ = 0;
    QHash<QString, bool> idColumns_;
    uint32_t version_ = 0;
    QStringList news_;  // other channels' announcements not yet taken
    bool pendingAnnouncement_ = false;
    int64_t sent_ = 1;  // statements sent to the server (the set-up first)
    bool closing_ = false;
};

Database& PgDialect::db() { return *b_.owner; }

namespace {
// A value in COPY's text form: backslash, tab, newline and carriage return
// escaped, NULL as \N, photos in the hex form of bytea.
void appendCopyValue(QByteArray& out, const QVariant& v, bool bytea) {
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    if (v.metaType() == QMetaType::fromType<Money>()) {
        out += QByteArray::number(qlonglong(v.value<Money>().raw()));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: out += v.toBool() ? '1' : '0'; return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: out += QByteArray::number(v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: out += QByteArray::number(v.toDouble(), 'g', 17); return;
    case QMetaType::QByteArray:
        if (bytea) {
            out += "\\\\x" + v.toByteArray().toHex();
            return;
        }
        text = v.toByteArray();
        break;
    case QMetaType::QDate: text = dbDate(v.toDate()).toUtf8(); break;
    case QMetaType::QDateTime: text = dbDateTime(v.toDateTime()).toUtf8(); break;
    default: text = v.toString().toUtf8();
    }
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}
}  // namespace

int64_t PgBackend::copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next) {
    ensureConnected();
    // Which columns hold bytes (sent in hex), read once.
    QSet<QString> bytea;
    {
        const QByteArray t = table.toLower().toUtf8();
        const char* values[1] = {t.constData()};
        ++sent_;
        PGresult* r = PQexecParams(conn_,
                                   "select column_name::text from information_schema.columns where table_schema=current_schema() "
                                   "and table_name=$1 and data_type='bytea'",
                                   1, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok)
            for (int i = 0; i < PQntuples(r); ++i) bytea.insert(QString::fromUtf8(PQgetvalue(r, i, 0)));
        finishResult(conn_, r, ok);
    }
    QVector<bool> isBytea;
    for (const QString& c : columns) isBytea << bytea.contains(c.toLower());
    ++sent_;
    PGresult* r = PQexec(conn_, QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(','))).toUtf8().constData());
    finishResult(conn_, r, PQresultStatus(r) == PGRES_COPY_IN);
    QByteArray buf;
    auto send = [&] {
        if (!buf.isEmpty() && PQputCopyData(conn_, buf.constData(), int(buf.size())) != 1) failResult(conn_, nullptr);
        buf.clear();
    };
    try {
        QVariantList row;
        while (next(row)) {
            for (int i = 0; i < columns.size(); ++i) {
                if (i) buf += '\t';
                appendCopyValue(buf, row.value(i), isBytea[i]);
            }
            buf += '\n';
            if (buf.size() >= (1 << 20)) send();
        }
        send();
    } catch (...) {
        // The stream is ended unfinished: nothing of it is stored.
        PQputCopyEnd(conn_, "cancelled");
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        throw;
    }
    if (PQputCopyEnd(conn_, nullptr) != 1) failResult(conn_, nullptr);
    PGresult* done = PQgetResult(conn_);
    const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
    const int64_t stored = ok ? QByteArray(PQcmdTuples(done)).toLongLong() : 0;
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    finishResult(conn_, done, ok);
    noteChanges(int(stored));
    if (stored > 0) noteWrite();
    return stored;
}
uint32_t PgDialect::dataVersion() { return b_.dataVersion(); }

PgStatement::PgStatement(PgBackend& b, QByteArray name, QByteArray text, QStringList names, int count, bool returnsId,
                         bool schema, bool ends)
    : b_(b), name_(std::move(name)), text_(std::move(text)), generation_(b.generation()), names_(std::move(names)),
      count_(count), returnsId_(returnsId), schema_(schema), ends_(ends), values_(count), null_(count, true),
      format_(count, 0) {}

void PgStatement::ready() {
    b_.ensureConnected();
    if (generation_ == b_.generation()) return;
    if (described_) PQclear(described_);
    described_ = nullptr;
    b_.prepareOnServer(name_, text_, count_);
    generation_ = b_.generation();
}

PgStatement::~PgStatement() {
    clearResult();
    if (described_) PQclear(described_);
    // The server forgets the statement with the connection anyway; while the
    // connection lives it is freed now.
    if (!b_.isClosing() && generation_ == b_.generation() && PQstatus(b_.conn()) == CONNECTION_OK &&
        PQtransactionStatus(b_.conn()) != PQTRANS_INERROR) {
        b_.countStatement();
        PGresult* r = PQexec(b_.conn(), ("deallocate " + name_).constData());
        PQclear(r);
    }
}

uint64_t PgStatement::connection() const { return b_.connection(); }

bool PgStatement::step() {
    if (!result_) {
        ready();
        QVector<const char*> values(count_);
        QVector<int> lengths(count_);
        for (int k = 0; k < count_; ++k) {
            values[k] = null_[k] ? nullptr : values_[k].constData();
            lengths[k] = int(values_[k].size());
        }
        if (ends_) b_.beforeCommit();
        b_.countStatement();
        result_ = PQexecPrepared(b_.conn(), name_.constData(), count_, values.constData(), lengths.constData(),
                                 format_.constData(), 0);
        const ExecStatusType st = PQresultStatus(result_);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            PGresult* r = result_;
            result_ = nullptr;
            finishResult(b_.conn(), r, false);
        }
        // Rows read are no rows changed (the server counts both).
        changes_ = qstrncmp(PQcmdStatus(result_), "SELECT", 6) == 0 ? 0 : QByteArray(PQcmdTuples(result_)).toInt();
        b_.noteChanges(changes_);
        if (changes_ > 0 || schema_) b_.noteWrite();
        row_ = -1;
        if (returnsId_) {
            const int n = PQntuples(result_);
            if (n > 0 && !PQgetisnull(result_, n - 1, 0)) b_.noteId(QByteArray(PQgetvalue(result_, n - 1, 0)).toLongLong());
            return false;  // the numbers are ours, not the caller's rows
        }
    }
    if (returnsId_) return false;
    if (row_ + 1 < PQntuples(result_)) {
        ++row_;
        return true;
    }
    row_ = PQntuples(result_);
    return false;
}

int PgStatement::columnCount() const {
    if (result_) return PQnfields(result_);
    if (!described_) {
        auto* self = const_cast<PgStatement*>(this);
        self->ready();
        self->b_.countStatement();
        self->described_ = PQdescribePrepared(b_.conn(), name_.constData());
    }
    return described_ ? PQnfields(described_) : 0;
}

QString PgStatement::columnName(int i) const {
    const PGresult* r = result_ ? result_ : described_;
    if (!r) {
        columnCount();
        r = described_;
    }
    return r ? QString::fromUtf8(PQfname(r, i)) : QString();
}

QVariant PgStatement::value(int i) const {
    if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || i < 0 || i >= PQnfields(result_)) return {};
    if (PQgetisnull(result_, row_, i)) return {};
    const char* v = PQgetvalue(result_, row_, i);
    const int len = PQgetlength(result_, row_, i);
    switch (PQftype(result_, i)) {
    case kInt8:
    case kInt4:
    case kInt2:
    case kOid: return QVariant(qlonglong(QByteArray(v, len).toLongLong()));
    case kBool: return QVariant(qlonglong(v[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8: return QVariant(QByteArray(v, len).toDouble());
    case kNumeric: {
        // Sums of whole numbers come back as numeric: whole ones stay whole.
        const QByteArray b(v, len);
        bool ok = false;
        const qlonglong n = b.toLongLong(&ok);
        if (ok) return QVariant(n);
        return QVariant(b.toDouble());
    }
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        if (!raw) return QVariant(QByteArray());
        QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(n));
        PQfreemem(raw);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(v, len));
    }
}

}  // namespace

std::unique_ptr<Backend> openPostgres(const ServerSettings& s) {
    PGconn* conn = connectServer(s);
    PGresult* r = PQexec(conn, kConnectionSetUp.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    try {
        finishResult(conn, r, ok);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return std::make_unique<PgBackend>(conn);
}

namespace {
// The number of the program's migration lock among the server's advisory locks.
constexpr qint64 kMigrationLock = 0x786d6967;  // "xmig"
}  // namespace

void lockServerMigration(Database& db) {
    db.scalar(QStringLiteral("select pg_advisory_xact_lock(?::bigint)"), {kMigrationLock});
}

int createServerFunctions(Database& db) {
    // Null for a text that does not begin with a date, as on the file.
    const QString body = QStringLiteral(" select (regexp_match($1, '^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})'))[%1]::integer ");
    const QStringList names{QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day")};
    // Made or replaced only where missing or different: a seat whose user
    // may only read and write the tables finds them in place.
    QHash<QString, QString> present;
    for (const Row& r : db.query(QStringLiteral(
             "select p.proname::text as name, p.prosrc as src, p.provolatile::text as vol, "
             "(p.prorettype = 'integer'::regtype and l.lanname = 'sql') as fits "
             "from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_language l on l.oid = p.prolang "
             "where n.nspname = current_schema() and p.proname in ('year','month','day') and p.pronargs = 1 "
             "and p.proargtypes[0] = 'text'::regtype order by 1")))
        if (r.integer(QStringLiteral("fits")) != 0 && r.text(QStringLiteral("vol")) == QLatin1String("i"))
            present.insert(r.text(QStringLiteral("name")), r.text(QStringLiteral("src")));
    int made = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString src = body.arg(i + 1);
        if (present.value(names[i]) == src) continue;
        db.execScript(QStringLiteral("create or replace function %1(text) returns integer language sql immutable as $f$%2$f$")
                          .arg(names[i], src));
        ++made;
    }
    return made;
}

void makeScratchTablesPrivate(Database& db) {
    // The connection's own temporary tables come first in the server's search
    // path: the program's statements name the shared tables and reach these.
    db.execScript(QString::fromUtf8(kScratchTables));
}

QStringList serverViewNames(Database& db) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("select table_name::text as name from information_schema.views "
                                                "where table_schema=current_schema() order by 1")))
        out << r.text(QStringLiteral("name"));
    return out;
}

QStringList serverWholeNumberColumns(Database& db, const QString& table) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("select column_name::text as name from information_schema.columns "
                                                "where table_schema=current_schema() and table_name=lower(?) "
                                                "and data_type in ('bigint','integer','smallint') order by ordinal_position"),
                                 {table}))
        out << r.text(QStringLiteral("name"));
    return out;
}

void numberServerRowsAfter(Database& db, const QString& table) {
    // The identity column goes on after the highest id stored. The table's
    // name comes from the server's own catalogue.
    const QString t = table.toLower();
    if (!db.dialect().columnsOf(t).contains(QStringLiteral("id"))) return;
    db.scalar(QStringLiteral("select setval(pg_get_serial_sequence(?, 'id'), coalesce((select max(id) from %1), 0) + 1, false)").arg(t),
              {t});
}

void holdServerSnapshot(Database& db) {
    db.execScript(QStringLiteral("set transaction isolation level repeatable read, read only"));
}

void vacuumServer(Database& db) { db.execScript(QStringLiteral("vacuum (analyze)")); }

}  // namespace xm
