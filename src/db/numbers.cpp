#include "db/numbers.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <stdexcept>

#include "db/database.h"

namespace xm {

namespace {

struct Source {
    const char* table;
    const char* column;
};

const char* kindName(NumberKind kind) {
    switch (kind) {
    case NumberKind::Receipt: return "lsh";
    case NumberKind::Deposit: return "yjlsh";
    case NumberKind::Student: return "xh";
    case NumberKind::Goods: return "spid";
    case NumberKind::Voucher: return "lqd";
    }
    return "";
}

// Every place a number of the kind is kept. A student number stays in the
// payments of a child whose record was deleted: a new child must not inherit
// them. A goods code stays in the intake and issue logs.
QVector<Source> sourcesOf(NumberKind kind) {
    switch (kind) {
    case NumberKind::Receipt: return {{"jfjl", "lsh"}, {"zfjl", "lsh"}, {"lssjb", "lsh"}};
    case NumberKind::Deposit: return {{"yjgl", "lsh"}};
    case NumberKind::Student:
        return {{"yeda", "xh"}, {"jfjl", "xh"}, {"jflsb", "xh"}, {"zfjl", "xh"}, {"yjgl", "xh"}};
    case NumberKind::Goods: return {{"kcb", "hwbm"}, {"addwplog", "wpdm"}, {"wplqlsb", "bm"}};
    case NumberKind::Voucher: return {{"wplqlsb", "lsh"}, {"templqwpxd", "lsh"}};
    }
    return {};
}

// The first text that sorts after every text beginning with prefix (for a
// range look-up on an index instead of "like prefix%"); empty when there is none.
QString prefixEnd(const QString& prefix) {
    if (prefix.isEmpty()) return {};
    QString end = prefix;
    const QChar last = end.back();
    if (last.isSurrogate() || last.unicode() == 0xFFFF) return {};
    end.back() = QChar(char16_t(last.unicode() + 1));
    return end;
}

// The highest value of column in table among those beginning with prefix,
// compared as text; null when there is none. Uses the column's index.
QVariant highestWithPrefix(Database& db, const QString& table, const QString& column, const QString& prefix) {
    const QString end = prefixEnd(prefix);
    if (prefix.isEmpty())
        return db.scalar(QStringLiteral("select %2 from %1 where %2 is not null order by %2 desc limit 1").arg(table, column));
    if (end.isEmpty())
        return db.scalar(QStringLiteral("select %2 from %1 where substr(%2,1,?)=? order by %2 desc limit 1").arg(table, column),
                         {int(prefix.size()), prefix});
    return db.scalar(QStringLiteral("select %2 from %1 where %2>=? and %2<? order by %2 desc limit 1").arg(table, column),
                     {prefix, end});
}

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

QString counterTableSql() {
    return QStringLiteral("create table bhb (ID INTEGER primary key,lb varchar(10) not null,qz varchar(20) not null,"
                          "zdh varchar(30) not null)");
}

bool numberAbove(const QString& a, const QString& b) {
    return a.size() > b.size() || (a.size() == b.size() && a > b);
}

QString highestNumberUsed(Database& db, NumberKind kind, const QString& prefix) {
    const QStringList tables = db.tableNames();
    QString top;
    for (const Source& s : sourcesOf(kind)) {
        if (!tables.contains(QLatin1String(s.table), Qt::CaseInsensitive)) continue;
        QVariant v;
        try {
            FailureGuard guard(db);
            v = highestWithPrefix(db, QLatin1String(s.table), QLatin1String(s.column), prefix);
            guard.release();
        } catch (const DbError&) {
            continue;  // an older table of that name without the column holds no such numbers
        }
        if (v.isNull()) continue;
        const QString n = v.toString().trimmed();
        if (top.isEmpty() || numberAbove(n, top)) top = n;
    }
    if (tables.contains(counterTable(), Qt::CaseInsensitive)) {
        const QString n = db.scalar(QStringLiteral("select zdh from bhb where lb=? and qz=?"),
                                    {QLatin1String(kindName(kind)), prefix})
                              .toString()
                              .trimmed();
        if (!n.isEmpty() && (top.isEmpty() || numberAbove(n, top))) top = n;
    }
    return top;
}

void lockNumbers(Database& db, NumberKind kind, const QString& prefix) {
    const QString sql = db.dialect().counterLock();
    if (!sql.isEmpty()) db.scalar(sql, {QLatin1String(kindName(kind)), prefix});
}

void noteNumberUsed(Database& db, NumberKind kind, const QString& prefix, const QString& number) {
    if (!db.hasTable(counterTable())) return;  // a file the migration has not reached yet
    const QString lb = QLatin1String(kindName(kind));
    const QString n = number.trimmed();
    Transaction tx(db);
    // On a server the counter row stays locked until the transaction that
    // stores the number ends: another seat noting a number waits for it.
    const QVariant stored = db.scalar(db.dialect().counterSelectForUpdate(), {lb, prefix});
    if (stored.isNull())
        db.exec(QStringLiteral("insert into bhb(lb,qz,zdh) values(?,?,?)"), {lb, prefix, n});
    else if (numberAbove(n, stored.toString().trimmed()))
        db.exec(QStringLiteral("update bhb set zdh=? where lb=? and qz=?"), {n, lb, prefix});
    tx.commit();
}

bool createNumberCounters(Database& db) {
    if (db.hasTable(counterTable())) return false;
    const QStringList tables = db.tableNames();
    Transaction tx(db);
    db.exec(counterTableSql());
    db.exec(QStringLiteral("create unique index ux_bhb on bhb(lb,qz)"));
    for (NumberKind kind : {NumberKind::Receipt, NumberKind::Deposit, NumberKind::Student, NumberKind::Goods,
                            NumberKind::Voucher}) {
        // The part of a number that names its period or category.
        QString prefix;
        switch (kind) {
        case NumberKind::Receipt: prefix = QStringLiteral("substr(trim(%1),1,6)"); break;
        case NumberKind::Deposit:
        case NumberKind::Student: prefix = QStringLiteral("substr(trim(%1),1,4)"); break;
        case NumberKind::Goods: prefix = QStringLiteral("substr(trim(%1),1,length(trim(%1))-4)"); break;
        case NumberKind::Voucher: prefix = QStringLiteral("''"); break;
        }
        const int minLength = kind == NumberKind::Receipt ? 7 : (kind == NumberKind::Voucher ? 1 : 5);
        QHash<QString, QString> highest;
        QStringList order;
        for (const Source& s : sourcesOf(kind)) {
            if (!tables.contains(QLatin1String(s.table), Qt::CaseInsensitive) ||
                !db.hasColumn(QLatin1String(s.table), QLatin1String(s.column)))
                continue;
            const QString c = QLatin1String(s.column);
            const QString p = prefix.contains(QLatin1String("%1")) ? prefix.arg(c) : prefix;
            // The highest of each prefix and length; the longer wins.
            for (const Row& r : db.query(QStringLiteral("select %2 as qz, length(trim(%1)) as n, max(trim(%1)) as top from %3 "
                                                        "where %1 is not null and length(trim(%1))>=? group by 1, 2 "
                                                        "order by qz")
                                             .arg(c, p, QLatin1String(s.table)),
                                         {minLength})) {
                const QString qz = r.text(QStringLiteral("qz"));
                const QString top = r.text(QStringLiteral("top"));
                if (!allDigits(top)) continue;
                auto it = highest.find(qz);
                if (it == highest.end()) {
                    highest.insert(qz, top);
                    order << qz;
                } else if (numberAbove(top, *it)) {
                    *it = top;
                }
            }
        }
        for (const QString& qz : order)
            db.exec(QStringLiteral("insert into bhb(lb,qz,zdh) values(?,?,?)"),
                    {QLatin1String(kindName(kind)), qz, highest.value(qz)});
    }
    tx.commit();
    return true;
}

// ---------------------------------------------------------------- drawing numbers

namespace {

// highest + 1 as a decimal number; the result must still begin with prefix
// and keep its width, otherwise it would belong to the next period/category
// and be handed out again at the next call.
QString nextNumber(const QString& highest, const QString& prefix, int minWidth, const QString& what) {
    bool ok = false;
    const qlonglong n = highest.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        throw std::runtime_error(QStringLiteral("%1“%2”不是数字").arg(what, highest).toStdString());
    QString next = QString::number(n + 1);
    if (next.size() < minWidth) next = next.rightJustified(minWidth, QLatin1Char('0'));
    if (!next.startsWith(prefix) || next.size() != std::max<qsizetype>(highest.trimmed().size(), minWidth))
        throw std::runtime_error(QStringLiteral("%1已用完（最大%2）").arg(what, highest).toStdString());
    return next;
}

// The number after the highest one of the kind ever handed out or in use.
QString following(Database& db, NumberKind kind, const QString& prefix) {
    const QString top = highestNumberUsed(db, kind, prefix);
    switch (kind) {
    case NumberKind::Receipt:
        return top.isEmpty() ? prefix + QStringLiteral("00001") : nextNumber(top, prefix, 0, QStringLiteral("收据号"));
    case NumberKind::Deposit:
        return top.isEmpty() ? prefix + QStringLiteral("0001") : nextNumber(top, prefix, 0, QStringLiteral("押金单号"));
    case NumberKind::Student: {
        if (top.isEmpty()) return prefix + QStringLiteral("0001");
        bool ok = false;
        const int n = top.toInt(&ok);  // a 32-bit number
        if (!ok) throw std::runtime_error(QStringLiteral("学号“%1”不是数字").arg(top).toStdString());
        return nextNumber(QString::number(n), prefix, 0, QStringLiteral("学号"));
    }
    case NumberKind::Goods:
        return top.isEmpty() ? prefix + QStringLiteral("0001") : nextNumber(top, prefix, 8, QStringLiteral("物品编码"));
    case NumberKind::Voucher: break;
    }
    return {};
}

// Hands out the next number: the counter is raised in the same transaction
// (the caller's, when it has one), so the number is the caller's alone.
// On a server the numbers of the kind are locked before the highest one is
// read, so two seats drawing at once never hand out the same number.
QString draw(Database& db, NumberKind kind, const QString& prefix) {
    Transaction tx(db);
    lockNumbers(db, kind, prefix);
    const QString next = following(db, kind, prefix);
    noteNumberUsed(db, kind, prefix, next);
    tx.commit();
    return next;
}

QString receiptPrefix(const Database& db) { return db.clock().now().toString(QStringLiteral("yyyyMM")); }
QString yearPrefix(const Database& db) { return db.clock().now().toString(QStringLiteral("yyyy")); }

}  // namespace

QString getlsh(Database& db) { return draw(db, NumberKind::Receipt, receiptPrefix(db)); }
QString getyjlsh(Database& db) { return draw(db, NumberKind::Deposit, yearPrefix(db)); }
QString getxh(Database& db) { return draw(db, NumberKind::Student, yearPrefix(db)); }
QString getspid(Database& db, const QString& category) { return draw(db, NumberKind::Goods, category); }

QString peeklsh(Database& db) { return following(db, NumberKind::Receipt, receiptPrefix(db)); }
QString peekyjlsh(Database& db) { return following(db, NumberKind::Deposit, yearPrefix(db)); }
QString peekxh(Database& db) { return following(db, NumberKind::Student, yearPrefix(db)); }
QString peekspid(Database& db, const QString& category) { return following(db, NumberKind::Goods, category); }

void notexh(Database& db, const QString& xh) {
    const QString n = xh.trimmed();
    if (n.size() > 4) noteNumberUsed(db, NumberKind::Student, n.left(4), n);
}

QDateTime drawVoucherMoment(Database& db, const QDateTime& at) {
    static const QString format = QStringLiteral("yyyyMMddHHmmsszzz");
    Transaction tx(db);
    lockNumbers(db, NumberKind::Voucher, QString());
    QDateTime when = at;
    const QString top = highestNumberUsed(db, NumberKind::Voucher, QString());
    if (!top.isEmpty() && !numberAbove(when.toString(format), top)) {
        const QDateTime last = QDateTime::fromString(top, format);
        if (last.isValid() && last >= when) when = last.addMSecs(1);
    }
    // A number that is not a moment (an older voucher) is stepped over.
    while (db.exists(QStringLiteral("select 1 from wplqlsb where lsh=?"), {when.toString(format)})) when = when.addMSecs(1);
    noteNumberUsed(db, NumberKind::Voucher, QString(), when.toString(format));
    tx.commit();
    return when;
}

}  // namespace xm
