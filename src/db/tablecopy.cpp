#include "db/tablecopy.h"

#include <algorithm>
#include <limits>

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

int64_t copyRows(Database& from, Database& to, const QString& table, const QStringList& columns, int batchRows) {
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString list = columns.join(QLatin1Char(','));
    Statement insert = to.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, list, marks.join(QLatin1Char(','))));
    int64_t copied = 0;
    auto store = [&](Statement& rows) {
        while (rows.step()) {
            insert.reset();
            for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, rows.value(i));
            insert.run();
            ++copied;
        }
    };
    if (columns.contains(QStringLiteral("id"))) {
        // In id order, a batch at a time: a server hands a whole result over
        // at once, and a table of payments may be long.
        const int idAt = int(columns.indexOf(QStringLiteral("id")));
        QVariant after = QVariant(qlonglong(std::numeric_limits<qlonglong>::min()));
        for (;;) {
            Statement rows = from.prepare(QStringLiteral("select %1 from %2 where id > ? order by id limit ?").arg(list, table));
            rows.bind(1, after).bind(2, batchRows);
            int64_t inBatch = 0;
            while (rows.step()) {
                insert.reset();
                for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, rows.value(i));
                insert.run();
                after = rows.value(idAt);
                ++inBatch;
            }
            copied += inBatch;
            if (inBatch < batchRows) break;
        }
        // Rows without an id (none where the id is the key) come last.
        Statement rest = from.prepare(QStringLiteral("select %1 from %2 where id is null").arg(list, table));
        store(rest);
    } else {
        // The small tables without an id (the settings copy) in one go, in
        // the order of their columns.
        QStringList order;
        for (int i = 1; i <= columns.size(); ++i) order << QString::number(i);
        Statement rows = from.prepare(QStringLiteral("select %1 from %2 order by %3").arg(list, table, order.join(QLatin1Char(','))));
        store(rows);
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
