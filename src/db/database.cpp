#include "db/database.h"

#include <atomic>

#include <QFileInfo>
#include <QRegularExpression>

#include "db/pgbackend.h"
#include "db/sqlcipherbackend.h"

namespace xm {

namespace {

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

uint64_t nextConnectionId() {
    static std::atomic<uint64_t> opens{0};
    return ++opens;
}

bool Dialect::tableExists(const QString& table) { return tableNames().contains(table, Qt::CaseInsensitive); }

QString dbErrorText(int code, const QString& technical) {
    QString text;
    switch (code & 0xff) {
    case dbcode::Busy:
    case dbcode::Locked: text = QStringLiteral("数据库正被其他程序或其他电脑使用，请稍后再试"); break;
    case dbcode::NoMem: text = QStringLiteral("内存不足，数据库操作没有完成"); break;
    case dbcode::ReadOnly: text = QStringLiteral("数据库文件是只读的，无法保存"); break;
    case dbcode::Interrupt: text = QStringLiteral("数据库操作被中断"); break;
    case dbcode::IoErr: text = QStringLiteral("读写数据库文件时出错（磁盘或U盘有问题）"); break;
    case dbcode::Corrupt: text = QStringLiteral("数据库文件已损坏，请用备份还原"); break;
    case dbcode::Full: text = QStringLiteral("磁盘空间不足，数据没有保存"); break;
    case dbcode::CantOpen: text = QStringLiteral("无法打开数据库文件"); break;
    case dbcode::TooBig: text = QStringLiteral("数据太大，无法保存"); break;
    case dbcode::Constraint: text = QStringLiteral("数据不符合数据库的要求（例如编号重复）"); break;
    case dbcode::Mismatch: text = QStringLiteral("数据类型不符"); break;
    case dbcode::NotADb: text = QStringLiteral("不是本软件的数据库，或者数据库密码不同"); break;
    case dbcode::Denied:
        text = QStringLiteral("登录数据库服务器的用户没有这项操作的权限，请用数据库所有者的用户名登录后再做");
        break;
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

Statement::Statement(Database* db, std::unique_ptr<StatementImpl> st, QString sql, std::shared_ptr<const QStringList> names)
    : db_(db), st_(std::move(st)), sql_(std::move(sql)), names_(std::move(names)) {}

Statement::Statement(Statement&& o) noexcept
    : db_(o.db_), st_(std::move(o.st_)), sql_(std::move(o.sql_)), names_(std::move(o.names_)) {}

namespace {
// Kept only for the connection it was made on (the database may have been
// closed and opened again meanwhile).
bool keptBy(Database* db, const StatementImpl& st, uint64_t connection) { return db && db->isOpen() && st.connection() == connection; }
}  // namespace

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (st_ && db_ && db_->db_ && keptBy(db_, *st_, db_->db_->connection())) db_->giveBack(sql_, std::move(st_), names_);
        st_.reset();
        db_ = o.db_;
        st_ = std::move(o.st_);
        sql_ = std::move(o.sql_);
        names_ = std::move(o.names_);
    }
    return *this;
}

Statement::~Statement() {
    if (st_ && db_ && db_->db_ && keptBy(db_, *st_, db_->db_->connection())) db_->giveBack(sql_, std::move(st_), names_);
}

Statement& Statement::bind(int i, const QVariant& v) {
    st_->bind(i, v);
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& v) {
    const int i = st_->parameterIndex(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name);
    if (i == 0) throw DbError(QStringLiteral("数据库操作失败：没有参数 %1").arg(name), dbcode::Range);
    return bind(i, v);
}

Statement& Statement::bindAll(const Params& params) {
    for (int i = 0; i < params.size(); ++i) bind(i + 1, params[i]);
    return *this;
}

bool Statement::step() { return st_->step(); }

int Statement::run() {
    while (step()) {
    }
    return st_->changes();
}

void Statement::reset() { st_->reset(); }

int Statement::columnCount() const { return st_->columnCount(); }

QString Statement::columnName(int i) const { return st_->columnName(i); }

QVariant Statement::value(int i) const { return st_->value(i); }

QString Statement::text(int i) const { return st_->text(i); }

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

namespace {
[[noreturn]] void notOpen() {
    throw DbError(QStringLiteral("数据库没有打开（软件可能正在还原数据或重新启动），请重新打开软件后再试"), dbcode::Misuse);
}
}  // namespace

void Database::open(const QString& file, const QString& key, bool create) {
    close();
    adopt(openSqlCipher(file, key, false, create), file, key);
}

void Database::openReadOnly(const QString& file, const QString& key) {
    close();
    adopt(openSqlCipher(file, key, true, false), file, key);
}

void Database::openServer(const ServerSettings& server) {
    close();
    adopt(openPostgres(server), server.describe(), QString());
}

void Database::adopt(std::unique_ptr<Backend> backend, const QString& name, const QString& key) {
    db_ = std::move(backend);
    db_->owner = this;
    file_ = name;
    key_ = key;
    depth_ = 0;
    connection_ = db_->connection();
}

bool Database::isServer() const { return db_ && db_->dialect().name() != QLatin1String("file"); }

Dialect& Database::dialect() {
    if (!db_) notOpen();
    return db_->dialect();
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
        s.dataVersion = db_->dialect().dataVersion();
        if (depth_ > 0) {
            book.dataVersion = s.dataVersion;
            book.versionReadIn = book.begun;
        }
    }
    s.changes = db_->totalChanges();
    s.rollbacks = rollbacks_;
    s.schemaChanges = ddlCount_;
    return s;
}

void Database::close() {
    if (db_) db_->closing();
    finalizeCached();
    db_.reset();
}

void Database::finalizeCached() { idle_.clear(); }

void Database::giveBack(const QString& sql, std::unique_ptr<StatementImpl> st, std::shared_ptr<const QStringList> names) {
    constexpr size_t kMaxCached = 256;
    // One idle copy per text; statements made by a schema change are not kept.
    if (idle_.size() >= kMaxCached || idle_.count(sql) || isDdl(sql)) return;
    st->reset();
    idle_.emplace(sql, Idle{std::move(st), std::move(names)});
}

Statement Database::prepare(const QString& sql) {
    if (!db_) notOpen();
    const auto it = idle_.find(sql);
    if (it != idle_.end()) {
        Idle idle = std::move(it->second);
        idle_.erase(it);
        return Statement(this, std::move(idle.st), sql, std::move(idle.names));
    }
    return Statement(this, db_->prepare(sql), sql, nullptr);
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
    db_->execScript(sql);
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

int64_t Database::copyIn(const QString& table, const QStringList& columns, const std::function<bool(QVariantList&)>& next) {
    if (!db_) notOpen();
    return db_->copyIn(table, columns, next);
}

int64_t Database::lastInsertId() { return db_ ? db_->lastInsertId() : 0; }

QStringList Database::tableNames() { return dialect().tableNames(); }

QStringList Database::columnNames(const QString& table) { return dialect().columnsOf(table); }

bool Database::hasTable(const QString& table) { return dialect().tableExists(table); }

bool Database::hasColumn(const QString& table, const QString& column) {
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

Transaction Database::transaction() { return Transaction(*this); }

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
        db_->execScript(db_->dialect().beginWrite());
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

namespace {

// Leading blanks, four digits, a separator (- / .), one or two digits, a
// separator, one or two digits; whatever follows (a time) is ignored. Read by
// hand, over UTF-8 or UTF-16 alike: the month function runs this for every row
// it looks at.
template <typename Char>
bool splitDate(const Char* text, int& y, int& m, int& d) {
    if (!text) return false;
    const Char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    auto digit = [](Char c) { return c >= '0' && c <= '9'; };
    auto separator = [](Char c) { return c == '-' || c == '/' || c == '.'; };
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (!separator(*p)) return false;
            ++p;
        }
        const int most = part == 0 ? 4 : 2;
        int n = 0;
        while (n < most && digit(*p)) {
            parts[part] = parts[part] * 10 + int(*p - '0');
            ++p;
            ++n;
        }
        if (part == 0 ? n != 4 : n == 0) return false;
    }
    y = parts[0];
    m = parts[1];
    d = parts[2];
    return true;
}

}  // namespace

bool splitDateText(const unsigned char* text, int& y, int& m, int& d) { return splitDate(text, y, m, d); }

QDate parseDbDate(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    int y, m, d;
    const QString t = v.toString();
    if (!splitDate(t.utf16(), y, m, d)) return {};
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
