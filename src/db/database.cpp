#include "db/database.h"

#include <atomic>

#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace xm {

namespace {

std::optional<QDate> g_today;

// Reads the year, month and day of a stored date text such as
// '2015-03-07', '2015-3-7' or '2015-03-07 09:05:02'.
bool splitDate(const unsigned char* text, int& y, int& m, int& d) {
    if (!text) return false;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"));
    const auto match = re.match(QString::fromUtf8(reinterpret_cast<const char*>(text)));
    if (!match.hasMatch()) return false;
    y = match.captured(1).toInt();
    m = match.captured(2).toInt();
    d = match.captured(3).toInt();
    return true;
}

void datePartFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const int part = int(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    int y, m, d;
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL || !splitDate(sqlite3_value_text(argv[0]), y, m, d)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, part == 0 ? y : part == 1 ? m : d);
}

void todayFn(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray t = dbDate(Database::today()).toUtf8();
    sqlite3_result_text(ctx, t.constData(), t.size(), SQLITE_TRANSIENT);
}

void nowFn(sqlite3_context* ctx, int, sqlite3_value**) {
    QDateTime now = QDateTime::currentDateTime();
    if (g_today) now.setDate(*g_today);
    const QByteArray t = dbDateTime(now).toUtf8();
    sqlite3_result_text(ctx, t.constData(), t.size(), SQLITE_TRANSIENT);
}

// Whether the statement changes the schema (create, alter or drop).
bool isDdl(const QString& sql) {
    int i = 0;
    while (i < sql.size() && sql[i].isSpace()) ++i;
    for (const QLatin1String word : {QLatin1String("create"), QLatin1String("alter"), QLatin1String("drop")}) {
        if (QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            const int end = i + int(word.size());
            if (end >= sql.size() || !(sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_'))) return true;
        }
    }
    return false;
}

}  // namespace

QString dbErrorText(int code, const QString& technical) {
    QString text;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: text = QStringLiteral("数据库正被其他程序或其他电脑使用，请稍后再试"); break;
    case SQLITE_NOMEM: text = QStringLiteral("内存不足，数据库操作没有完成"); break;
    case SQLITE_READONLY: text = QStringLiteral("数据库文件是只读的，无法保存"); break;
    case SQLITE_INTERRUPT: text = QStringLiteral("数据库操作被中断"); break;
    case SQLITE_IOERR: text = QStringLiteral("读写数据库文件时出错（磁盘或U盘有问题）"); break;
    case SQLITE_CORRUPT: text = QStringLiteral("数据库文件已损坏，请用备份还原"); break;
    case SQLITE_FULL: text = QStringLiteral("磁盘空间不足，数据没有保存"); break;
    case SQLITE_CANTOPEN: text = QStringLiteral("无法打开数据库文件"); break;
    case SQLITE_TOOBIG: text = QStringLiteral("数据太大，无法保存"); break;
    case SQLITE_CONSTRAINT: text = QStringLiteral("数据不符合数据库的要求（例如编号重复）"); break;
    case SQLITE_MISMATCH: text = QStringLiteral("数据类型不符"); break;
    case SQLITE_NOTADB: text = QStringLiteral("不是本软件的数据库，或者数据库密码不同"); break;
    default: text = QStringLiteral("数据库操作失败"); break;
    }
    // The engine's own words stay beneath, for whoever sorts the fault out.
    if (!technical.isEmpty()) text += QStringLiteral("（") + technical + QStringLiteral("）");
    return text;
}

// ---------------------------------------------------------------- Row

int Row::indexOf(const QString& column) const {
    if (!names_) return -1;
    // Callers nearly always spell a column as the query does: an exact match
    // first, then one ignoring letter case.
    for (int i = 0; i < names_->size(); ++i)
        if (names_->at(i) == column) return i;
    for (int i = 0; i < names_->size(); ++i)
        if (names_->at(i).compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int64_t toInteger(const QVariant& v, int64_t def) {
    if (v.isNull()) return def;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) return n;
    const double dv = v.toDouble(&ok);
    return ok ? int64_t(dv) : def;
}

int64_t Row::integer(const QString& column, int64_t def) const { return toInteger(value(column), def); }

// ---------------------------------------------------------------- Statement

Statement::Statement(Database* db, sqlite3_stmt* st, QString sql, std::shared_ptr<const QStringList> names)
    : db_(db), st_(st), sql_(std::move(sql)), names_(std::move(names)) {}

Statement::Statement(Statement&& o) noexcept
    : db_(o.db_), st_(o.st_), sql_(std::move(o.sql_)), names_(std::move(o.names_)) {
    o.st_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (st_) {
            if (db_ && db_->db_ && sqlite3_db_handle(st_) == db_->db_) db_->giveBack(sql_, st_, names_);
            else sqlite3_finalize(st_);
        }
        db_ = o.db_;
        st_ = o.st_;
        sql_ = std::move(o.sql_);
        names_ = std::move(o.names_);
        o.st_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (!st_) return;
    // Kept only for the connection it was made on (the file may have been
    // closed and opened again meanwhile).
    if (db_ && db_->db_ && sqlite3_db_handle(st_) == db_->db_) db_->giveBack(sql_, st_, names_);
    else sqlite3_finalize(st_);
}

Statement& Statement::bind(int i, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st_, i);
    } else if (v.metaType() == QMetaType::fromType<Money>()) {
        rc = sqlite3_bind_int64(st_, i, v.value<Money>().raw());
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st_, i, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(st_, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st_, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st_, i, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t = dbDate(v.toDate()).toUtf8();
            rc = sqlite3_bind_text(st_, i, t.constData(), t.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = dbDateTime(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(st_, i, t.constData(), t.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st_, i, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) db_->fail(rc, QStringLiteral("bind"));
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& v) {
    const QByteArray n = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    const int i = sqlite3_bind_parameter_index(st_, n.constData());
    if (i == 0) throw DbError(QStringLiteral("数据库操作失败：没有参数 %1").arg(name), SQLITE_RANGE);
    return bind(i, v);
}

Statement& Statement::bindAll(const Params& params) {
    for (int i = 0; i < params.size(); ++i) bind(i + 1, params[i]);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(st_);
    db_->fail(rc);
}

int Statement::run() {
    while (step()) {
    }
    return sqlite3_changes(db_->db_);
}

void Statement::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

int Statement::columnCount() const { return sqlite3_column_count(st_); }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(st_, i)); }

QVariant Statement::value(int i) const {
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st_, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)),
                                          sqlite3_column_bytes(st_, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st_, i)),
                                   sqlite3_column_bytes(st_, i)));
    default:
        return QVariant();
    }
}

QString Statement::text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    if (!t) return {};
    return QString::fromUtf8(t, sqlite3_column_bytes(st_, i));
}

Row Statement::row() const {
    // A kept column list is renewed when the statement was prepared again for
    // a changed table (another program may alter it).
    if (!names_ || names_->size() != columnCount()) {
        QStringList n;
        for (int i = 0; i < columnCount(); ++i) n << columnName(i);
        names_ = std::make_shared<const QStringList>(n);
    }
    QVector<QVariant> vals;
    vals.reserve(names_->size());
    for (int i = 0; i < names_->size(); ++i) vals << value(i);
    return Row(names_, vals);
}

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database() { close(); }

void Database::fail(int rc, const QString& context) const {
    QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) msg = context + QStringLiteral(": ") + msg;
    throw DbError(dbErrorText(rc, msg), rc);
}

namespace {
[[noreturn]] void notOpen() {
    throw DbError(QStringLiteral("数据库没有打开（软件可能正在还原数据或重新启动），请重新打开软件后再试"), SQLITE_MISUSE);
}
}  // namespace

QString Database::lastError() const { return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString(); }

void Database::open(const QString& file, const QString& key, bool create) {
    close();
    if (!create && !QFileInfo::exists(file))
        throw DbError(dbErrorText(SQLITE_CANTOPEN, QStringLiteral("unable to open database file")), SQLITE_CANTOPEN);
    openWith(file, key, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
}

void Database::openReadOnly(const QString& file, const QString& key) {
    close();
    if (!QFileInfo(file).isFile())
        throw DbError(dbErrorText(SQLITE_CANTOPEN, QStringLiteral("unable to open database file")), SQLITE_CANTOPEN);
    openWith(file, key, SQLITE_OPEN_READONLY);
}

void Database::openWith(const QString& file, const QString& key, int flags) {
    // An empty key would leave the file unencrypted (or say "not an error").
    if (key.isEmpty())
        throw DbError(QStringLiteral("数据库密码是空的：设置文件 config/Config.ini 中 [db] 一节的 password 没有值，无法打开数据库"),
                      DbError::kEmptyKey);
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
    sqlite3_busy_timeout(h, 5000);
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
    sqlite3_create_function_v2(h, "date", 0, SQLITE_UTF8, nullptr, todayFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "now", 0, SQLITE_UTF8, nullptr, nowFn, nullptr, nullptr, nullptr);
    db_ = h;
    file_ = file;
    key_ = key;
    depth_ = 0;
    static std::atomic<uint64_t> opens{0};
    connection_ = ++opens;
}

namespace {
// The data version of a file cannot move inside a transaction once read, so
// it is read once per transaction: the fee computation checks its cache of
// fee items child after child inside one read. Kept per thread and per
// connection; a connection used from another thread only reads it again.
struct TransactionBook {
    uint64_t begun = 0;          // outermost transactions begun
    uint64_t versionReadIn = 0;  // the one dataVersion was read in
    uint32_t dataVersion = 0;
};
TransactionBook& transactionBook(const Database* db) {
    thread_local std::unordered_map<const Database*, TransactionBook> books;
    return books[db];
}
}  // namespace

Database::ContentStamp Database::contentStamp() {
    ContentStamp s;
    if (!db_) return s;
    s.connection = connection_;
    // Commits by other connections (other programs included) move the data
    // version; this connection's own changes move its count of changed rows,
    // and its rollbacks (which undo changes without moving either) are counted.
    TransactionBook& book = transactionBook(this);
    if (depth_ > 0 && book.versionReadIn == book.begun) {
        s.dataVersion = book.dataVersion;
    } else {
        s.dataVersion = uint32_t(scalar(QStringLiteral("pragma data_version")).toLongLong());
        if (depth_ > 0) {
            book.dataVersion = s.dataVersion;
            book.versionReadIn = book.begun;
        }
    }
    s.changes = sqlite3_total_changes(db_);
    s.rollbacks = rollbacks_;
    s.schemaChanges = ddlCount_;
    return s;
}

void Database::close() {
    finalizeCached();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Database::finalizeCached() {
    for (auto& [sql, idle] : idle_) sqlite3_finalize(idle.st);
    idle_.clear();
}

void Database::giveBack(const QString& sql, sqlite3_stmt* st, std::shared_ptr<const QStringList> names) {
    constexpr size_t kMaxCached = 256;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // One idle copy per text; statements made by a schema change are not kept.
    if (idle_.size() >= kMaxCached || idle_.count(sql) || isDdl(sql)) {
        sqlite3_finalize(st);
        return;
    }
    idle_.emplace(sql, Idle{st, std::move(names)});
}

Statement Database::prepare(const QString& sql) {
    if (!db_) notOpen();
    const auto it = idle_.find(sql);
    if (it != idle_.end()) {
        Idle idle = std::move(it->second);
        idle_.erase(it);
        return Statement(this, idle.st, sql, std::move(idle.names));
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, s.constData(), s.size(), &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    if (!st) throw DbError(QStringLiteral("数据库操作失败：空的SQL语句"), SQLITE_MISUSE);
    return Statement(this, st, sql, nullptr);
}

int Database::exec(const QString& sql, const Params& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    const int n = st.run();
    if (isDdl(sql)) {
        ++ddlCount_;
        // Kept statements and their column lists belong to the old schema.
        st = Statement(this, nullptr, QString(), nullptr);
        finalizeCached();
    }
    return n;
}

void Database::execScript(const QString& sql) {
    if (!db_) notOpen();
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(dbErrorText(rc, msg), rc);
    }
}

QVector<Row> Database::query(const QString& sql, const Params& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    QVector<Row> rows;
    while (st.step()) rows << st.row();
    return rows;
}

std::optional<Row> Database::queryOne(const QString& sql, const Params& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    if (st.step()) return st.row();
    return std::nullopt;
}

QVariant Database::scalar(const QString& sql, const Params& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    if (st.step()) return st.value(0);
    return QVariant();
}

bool Database::exists(const QString& sql, const Params& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.step();
}

int64_t Database::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

QStringList Database::tableNames() {
    QStringList names;
    for (const Row& r : query(QStringLiteral(
             "select name from sqlite_master where type in ('table','view') and name not like 'sqlite\\_%' escape '\\' order by name")))
        names << r.text(QStringLiteral("name"));
    return names;
}

QStringList Database::columnNames(const QString& table) {
    // The probe of the running code: the field list of "select * from table".
    Statement st = prepare(QStringLiteral("select * from \"%1\" limit 0").arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i) names << st.columnName(i);
    return names;
}

bool Database::hasTable(const QString& table) {
    return tableNames().contains(table, Qt::CaseInsensitive);
}

bool Database::hasColumn(const QString& table, const QString& column) {
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

Transaction Database::transaction() { return Transaction(*this); }

void Database::exportCopy(const QString& target) {
    exec(QStringLiteral("attach database ? as xmcopy key ?"), {target, key_});
    try {
        scalar(QStringLiteral("select sqlcipher_export('xmcopy')"));
    } catch (...) {
        try { exec(QStringLiteral("detach database xmcopy")); } catch (...) {}
        throw;
    }
    exec(QStringLiteral("detach database xmcopy"));
}

void Database::setToday(std::optional<QDate> today) { g_today = today; }

QDate Database::today() { return g_today ? *g_today : QDate::currentDate(); }

// ---------------------------------------------------------------- Transaction

ReadTransaction::ReadTransaction(Database& db) : db_(&db) {
    if (db.depth_ > 0 || !db.isOpen()) return;
    // Prepared once per connection like any other statement: a fee
    // computation begins and ends one of these each time.
    db.exec(QStringLiteral("begin"));
    ++transactionBook(&db).begun;
    ++db.depth_;
    began_ = true;
}

ReadTransaction::~ReadTransaction() {
    if (!began_) return;
    --db_->depth_;
    if (!db_->isOpen()) return;
    try {
        db_->exec(QStringLiteral("commit"));
    } catch (...) {
        ++db_->rollbacks_;
        try { db_->execScript(QStringLiteral("rollback")); } catch (...) {}
    }
}

Transaction::Transaction(Database& db) : db_(&db), level_(db.depth_) {
    if (level_ == 0) {
        db_->execScript(QStringLiteral("begin immediate"));
        ++transactionBook(db_).begun;
    } else {
        db_->execScript(QStringLiteral("savepoint xm_sp%1").arg(level_));
    }
    ++db_->depth_;
}

Transaction::~Transaction() {
    if (!done_) {
        try { rollback(); } catch (...) {}
    }
}

void Transaction::commit() {
    if (done_) return;
    try {
        if (level_ == 0)
            db_->execScript(QStringLiteral("commit"));
        else
            db_->execScript(QStringLiteral("release xm_sp%1").arg(level_));
    } catch (...) {
        // A commit that fails (a full disk, a busy file) leaves nothing half
        // done and the connection outside the transaction.
        try { rollback(); } catch (...) {}
        throw;
    }
    done_ = true;
    --db_->depth_;
}

void Transaction::rollback() {
    if (done_) return;
    done_ = true;
    --db_->depth_;
    if (!db_->isOpen()) return;
    ++db_->rollbacks_;
    if (level_ == 0) {
        db_->execScript(QStringLiteral("rollback"));
    } else {
        db_->execScript(QStringLiteral("rollback to xm_sp%1").arg(level_));
        db_->execScript(QStringLiteral("release xm_sp%1").arg(level_));
    }
}

// ---------------------------------------------------------------- LIKE

QString containsPattern(const QString& text) {
    QString out = QStringLiteral("%");
    out.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

// ---------------------------------------------------------------- dates

QString dbDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

QString dbDateTime(const QDateTime& dt) {
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QDate parseDbDate(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    int y, m, d;
    const QByteArray b = v.toString().toUtf8();
    if (!splitDate(reinterpret_cast<const unsigned char*>(b.constData()), y, m, d)) return {};
    return QDate(y, m, d);
}

QDateTime parseDbDateTime(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    const QString s = v.toString().trimmed();
    const QDate d = parseDbDate(s);
    if (!d.isValid()) return {};
    static const QRegularExpression re(QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?"));
    const auto m = re.match(s, 8);
    QTime t(0, 0, 0);
    if (m.hasMatch()) t = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDateTime(d, t);
}

}  // namespace xm
