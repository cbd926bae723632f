#include "db/tablecopy.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "db/pgbackend.h"
#include "db/sqlcipherbackend.h"

namespace xm {

namespace {

// The few catalogue look-ups that differ between the engines.
QStringList viewNames(Database& db) { return db.isServer() ? serverViewNames(db) : fileViewNames(db); }
QStringList wholeNumberColumns(Database& db, const QString& table) {
    return db.isServer() ? serverWholeNumberColumns(db, table) : fileWholeNumberColumns(db, table);
}

QStringList lowered(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << n.toLower();
    return out;
}

// The side whose column types count: the server's, else the first.
Database& typingSide(Database& a, Database& b) { return b.isServer() && !a.isServer() ? b : a; }

// One unchanging state of the source for the whole copy.
class Snapshot {
public:
    explicit Snapshot(Database& db) : fresh_(db.transactionDepth() == 0), read_(db) {
        if (fresh_) if (db.isServer()) holdServerSnapshot(db);
    }

private:
    bool fresh_;  // begun here, so nothing has been read in it yet
    ReadTransaction read_;
};

// The rows of a table one after another: with an id in id order, a batch at
// a time (a server hands a whole result over at once, and a table of
// payments may be long), then the rows without an id (none where the id is
// the key); the small tables without an id (the settings copy) in one go,
// in the order of their columns.
class RowSource {
public:
    RowSource(Database& from, const QString& table, const QStringList& columns, int batchRows)
        : from_(from), table_(table), list_(columns.join(QLatin1Char(','))), width_(int(columns.size())),
          idAt_(int(columns.indexOf(QStringLiteral("id")))), batchRows_(batchRows) {
        if (idAt_ < 0) {
            QStringList order;
            for (int i = 1; i <= width_; ++i) order << QString::number(i);
            rows_.emplace(from_.prepare(QStringLiteral("select %1 from %2 order by %3").arg(list_, table_, order.join(QLatin1Char(',')))));
            phase_ = Rest;
        }
    }

    bool next(QVariantList& row) {
        for (;;) {
            if (phase_ == Done) return false;
            if (!rows_) {
                if (phase_ == Batches) {
                    rows_.emplace(from_.prepare(QStringLiteral("select %1 from %2 where id > ? order by id limit ?").arg(list_, table_)));
                    rows_->bind(1, after_).bind(2, batchRows_);
                    inBatch_ = 0;
                } else {
                    rows_.emplace(from_.prepare(QStringLiteral("select %1 from %2 where id is null").arg(list_, table_)));
                }
            }
            if (rows_->step()) {
                row.resize(width_);
                for (int i = 0; i < width_; ++i) row[i] = rows_->value(i);
                if (phase_ == Batches) {
                    after_ = row[idAt_];
                    ++inBatch_;
                }
                return true;
            }
            rows_.reset();
            if (phase_ == Batches && inBatch_ < batchRows_) phase_ = Rest;
            else if (phase_ == Rest) phase_ = Done;
            if (idAt_ < 0) phase_ = Done;
        }
    }

private:
    enum Phase { Batches, Rest, Done };
    Database& from_;
    QString table_, list_;
    int width_, idAt_, batchRows_;
    Phase phase_ = Batches;
    std::optional<Statement> rows_;
    QVariant after_ = QVariant(qlonglong(std::numeric_limits<qlonglong>::min()));
    int64_t inBatch_ = 0;
};

int64_t copyRows(Database& from, Database& to, const QString& table, const QStringList& columns, int batchRows) {
    RowSource source(from, table, columns, batchRows);
    // A server takes the rows in one stream; the file one statement each
    // (no round trips there).
    const int64_t streamed = to.copyIn(table, columns, [&](QVariantList& row) { return source.next(row); });
    if (streamed >= 0) return streamed;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    Statement insert = to.prepare(
        QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    int64_t copied = 0;
    QVariantList row;
    while (source.next(row)) {
        insert.reset();
        for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, row[i]);
        insert.run();
        ++copied;
    }
    return copied;
}

}  // namespace

QStringList copiedTables(Database& from, Database& to) {
    const QStringList fromViews = lowered(viewNames(from));
    const QStringList toTables = lowered(to.tableNames());
    const QStringList toViews = lowered(viewNames(to));
    QStringList out;
    for (const QString& t : from.tableNames()) {
        const QString name = t.toLower();
        if (fromViews.contains(name) || toViews.contains(name) || !toTables.contains(name)) continue;
        out << name;
    }
    out.removeDuplicates();
    std::sort(out.begin(), out.end());
    return out;
}

TableTally tallyTable(Database& db, const QString& table, const QStringList& columns) {
    TableTally t;
    t.table = table.toLower();
    t.columns = lowered(columns.isEmpty() ? wholeNumberColumns(db, table) : columns);
    QStringList parts{QStringLiteral("count(*)")};
    for (const QString& c : t.columns) parts << QStringLiteral("sum(%1)").arg(c);
    const std::optional<Row> r = db.queryOne(QStringLiteral("select %1 from %2").arg(parts.join(QLatin1Char(',')), table));
    if (!r) return t;
    t.rows = toInteger(r->value(0));
    for (int i = 0; i < t.columns.size(); ++i) {
        const QVariant v = r->value(i + 1);
        // Whole sums compared as whole numbers, whatever type the engine
        // hands back (a server sums bigint as numeric).
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        t.sums << (v.isNull() ? QString() : ok ? QString::number(n) : v.toString());
    }
    return t;
}

QStringList tableDifferences(Database& a, Database& b, const QStringList& tables) {
    QStringList out;
    Database& typed = typingSide(a, b);
    for (const QString& table : tables) {
        QStringList columns = lowered(wholeNumberColumns(typed, table));
        const QStringList other = lowered((&typed == &a ? b : a).columnNames(table));
        columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const QString& c) { return !other.contains(c); }),
                      columns.end());
        const TableTally ta = tallyTable(a, table, columns), tb = tallyTable(b, table, columns);
        if (ta.rows != tb.rows) {
            out << QStringLiteral("数据表 %1 的行数不同（%2 行，复制后 %3 行）").arg(table).arg(ta.rows).arg(tb.rows);
            continue;
        }
        for (int i = 0; i < columns.size(); ++i)
            if (ta.sums.value(i) != tb.sums.value(i))
                out << QStringLiteral("数据表 %1 中 %2 列的合计不同（%3，复制后 %4）")
                           .arg(table, columns[i], ta.sums.value(i), tb.sums.value(i));
    }
    return out;
}

int64_t replaceAllTables(Database& from, Database& to, int batchRows) {
    const QStringList tables = copiedTables(from, to);
    Snapshot snapshot(from);
    Transaction tx(to);
    int64_t copied = 0;
    for (const QString& table : tables) {
        const QStringList toColumns = lowered(to.columnNames(table));
        QStringList columns;
        for (const QString& c : lowered(from.columnNames(table)))
            if (toColumns.contains(c)) columns << c;
        to.exec(QStringLiteral("delete from %1").arg(table));
        if (columns.isEmpty()) continue;
        copied += copyRows(from, to, table, columns, batchRows);
        if (to.isServer()) numberServerRowsAfter(to, table);
    }
    const QStringList differences = tableDifferences(from, to, tables);
    if (!differences.isEmpty())
        throw DbError(QStringLiteral("复制后的数据与原来的不一致，什么也没有改变：%1").arg(differences.join(QStringLiteral("；"))));
    tx.commit();
    return copied;
}

}  // namespace xm
