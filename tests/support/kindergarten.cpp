/*
 * Builds a fixed kindergarten data set and renders a database as text so that two databases can be
 * compared. fillKindergarten derives every child's rows from the child's index i, so the same
 * count always gives the same data. rowsOf turns a table into sorted text, independent of row
 * order. moneySums adds up the money columns, and feeResults runs the fee computations for every
 * child.
 */
#include "support/kindergarten.h"

#include <algorithm>

#include "common/money.h"
#include "db/database.h"
#include "fees/feeengine.h"
#include "support/builders.h"

namespace xm::test {

void fillKindergarten(Database& db, int children) {
    // Every insert of the data set is committed together at the end.
    Transaction tx(db);
    addFeeItem(db, QStringLiteral("01"), QStringLiteral("保育费"), Money::parse(QStringLiteral("612.37")).value());
    addFeeItem(db, QStringLiteral("02"), QStringLiteral("伙食费"), Money::parse(QStringLiteral("13.01")).value());
    // Item 03 is charged only in months 1-4 and 9-12.
    addFeeItem(db, QStringLiteral("03"), QStringLiteral("校车费"), Money::parse(QStringLiteral("99.99")).value(),
               QStringLiteral("全部年级"), QStringLiteral("111100001111"));
    for (const char* nj : {"小班", "中班", "大班"}) db.exec(QStringLiteral("insert into nj(njmc) values(?)"), {QString::fromUtf8(nj)});
    db.exec(QStringLiteral("insert into bj(bjmc,njmc) values('小一班','小班'),('中一班','中班'),('大一班','大班')"));
    QByteArray photo;
    // A photo that starts with all 256 byte values, 0 to 255 in order.
    for (int i = 0; i < 256; ++i) photo += char(i);
    const QStringList grades{QStringLiteral("小班"), QStringLiteral("中班"), QStringLiteral("大班")};
    const QStringList classes{QStringLiteral("小一班"), QStringLiteral("中一班"), QStringLiteral("大一班")};
    for (int i = 0; i < children; ++i) {
        ChildRow c;
        // Child numbers are 2024 followed by i+1 in four digits: i=0 gives 20240001.
        c.xh = QStringLiteral("2024%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        c.xm = QStringLiteral("幼儿%1").arg(i + 1);
        c.nj = grades[i % 3];
        c.bj = classes[i % 3];
        // Every fourth child (i=0,4,8,...) also takes item 03.
        c.sfgl = i % 4 == 0 ? QStringLiteral("01,02,03") : QStringLiteral("01,02");
        c.rysj = QStringLiteral("2024-09-01");
        // Every fifth child (i=0,5,...) gets zkl 8.5. The others leave it unset.
        if (i % 5 == 0) c.zkl = 8.5;
        // Only the month columns a2 and a3 are set. For i=0 that gives a2=18 and a3=20.
        c.days = {{2, 18 + i % 3}, {3, 20 - i % 7}};
        addChild(db, c);
        // The child number is appended to the photo bytes, so no two photos are equal.
        if (i % 7 == 0) db.exec(QStringLiteral("update yeda set zp=? where xh=?"), {photo + c.xh.toUtf8(), c.xh});
        // Children with i%10==9 (i=9,19,...) get no payment. Because of this continue they also
        // get no deposit and no temporary receipt, even when i%6 or i%9 is 0.
        if (i % 10 == 9) continue;  // owes the month
        // Payment numbers are 202503 followed by i+1 in five digits: i=0 gives 20250300001.
        const QString lsh = QStringLiteral("202503%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        // The total equals the sum of the lines inserted below. For i=0 it is
        // 6123700+130100+999900=7253700. For i=1 it is 6123700+130100-1=6253799.
        const Money due = Money::fromRaw(6123700 + 130100 + (i % 4 == 0 ? 999900 : 0) - (i % 3) * 1);
        db.exec(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,jfje,ssje,jfsj,jffs,jsf,djlb) values(?,?,?,?,?,?,?,?,?,?)"),
                {c.xh, QStringLiteral("2025"), QStringLiteral("3"), lsh, QVariant::fromValue(due), QVariant::fromValue(due),
                 QStringLiteral("2025-03-0%1 08:%2:00").arg(1 + i % 9).arg(10 + i % 50), QStringLiteral("现金"),
                 QStringLiteral("否"), QStringLiteral("1")});
        // The item 01 line takes the same i%3 reduction as the total, which keeps lines and total
        // in agreement.
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                {lsh, QStringLiteral("保育费"), QVariant::fromValue(Money::fromRaw(6123700 - (i % 3))), QStringLiteral("01"), c.xh,
                 QStringLiteral("2025"), QStringLiteral("3")});
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                {lsh, QStringLiteral("伙食费"), QVariant::fromValue(Money::fromRaw(130100)), QStringLiteral("02"), c.xh,
                 QStringLiteral("2025"), QStringLiteral("3")});
        if (i % 4 == 0)
            db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                    {lsh, QStringLiteral("校车费"), QVariant::fromValue(Money::fromRaw(999900)), QStringLiteral("03"), c.xh,
                     QStringLiteral("2025"), QStringLiteral("3")});
        // Deposits go to i%6==0, numbered 2025 followed by four digits, with amount 5000001+i so
        // that each deposit differs.
        if (i % 6 == 0)
            db.exec(QStringLiteral("insert into yjgl(xh,lsh,xm,bj,yjsj,yjlb,je,yjyy,bz) values(?,?,?,?,?,?,?,?,?)"),
                    {c.xh, QStringLiteral("2025%1").arg(i + 1, 4, 10, QLatin1Char('0')), c.xm, c.bj, QStringLiteral("2025-03-01"),
                     QStringLiteral("入园押金"), QVariant::fromValue(Money::fromRaw(5000001 + i)), QStringLiteral("入园押金"), QString()});
        // Temporary receipts go to i%9==0, numbered 202504 followed by five digits.
        if (i % 9 == 0)
            db.exec(QStringLiteral("insert into lssjb(lsh,xm,rq,sfnr,sfje,zkl,ssje) values(?,?,?,?,?,?,?)"),
                    {QStringLiteral("202504%1").arg(i + 1, 5, 10, QLatin1Char('0')), c.xm, QStringLiteral("2025-04-02"),
                     QStringLiteral("兴趣班"), QVariant::fromValue(Money::fromRaw(3333333)), 0.9,
                     QVariant::fromValue(Money::fromRaw(2999999))});
    }
    tx.commit();
}

QStringList rowsOf(Database& db, const QString& table) {
    QStringList out;
    // The column names come from the prepared statement, so the function works on any table
    // without knowing its columns.
    Statement st = db.prepare(QStringLiteral("select * from %1").arg(table));
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i) names << st.columnName(i).toLower();
    QVector<int> order(names.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // Cells are visited in the alphabetical order of their lower-case names, so the column order
    // of the table does not matter.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    while (st.step()) {
        QStringList cells;
        for (int i : order) {
            const QVariant v = st.value(i);
            QString text;
            // NULL becomes <null>, kept apart from an empty text. Bytes become x'hex'. Doubles use
            // 17 significant digits, enough to tell apart any two doubles that differ.
            if (v.isNull()) text = QStringLiteral("<null>");
            else if (v.typeId() == QMetaType::QByteArray) text = QStringLiteral("x'") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1Char('\'');
            else if (v.typeId() == QMetaType::Double) text = QString::number(v.toDouble(), 'g', 17);
            else text = v.toString();
            cells << names[i] + QLatin1Char('=') + text;
        }
        out << cells.join(QLatin1Char('|'));
    }
    // Sorting the rendered rows removes any dependence on the order rows come back in.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList moneySums(Database& db) {
    const QStringList queries = {
        QStringLiteral("select 'yeda', count(*), sum(length(zp)) from yeda"),
        QStringLiteral("select 'jfjl', count(*), sum(jfje), sum(ssje) from jfjl"),
        QStringLiteral("select 'jflsb', count(*), sum(jfje) from jflsb"),
        QStringLiteral("select 'yjgl', count(*), sum(je) from yjgl"),
        QStringLiteral("select 'lssjb', count(*), sum(sfje), sum(ssje) from lssjb"),
    };
    QStringList out;
    for (const QString& q : queries) {
        // Each query is an aggregate without group by, so it always returns exactly one row.
        const Row r = *db.queryOne(q);
        QStringList cells;
        for (int i = 0; i < r.size(); ++i) cells << QString::number(toInteger(r.value(i), -1));
        // Overwrites the first cell with the table name that every query selects first.
        cells[0] = r.value(0).toString();
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

QStringList feeResults(Database& db, const IniFile& ini, const QDate& date) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("select xh from yeda order by xh"))) {
        const QString xh = r.text(QStringLiteral("xh"));
        const fees::FeeComputation f = fees::jsjfje(db, ini, xh, date);
        QStringList lines;
        // Each item line is written as sfbm:amount, followed by + when ticked and - otherwise.
        for (const fees::FeeItemLine& l : f.lines) lines << l.sfbm + QLatin1Char(':') + l.amountText() + (l.ticked ? QStringLiteral("+") : QStringLiteral("-"));
        out << QStringLiteral("%1 due=%2 refund=%3 overview=%4 %5")
                   .arg(xh, f.due.toPlain(), f.refund.toPlain(), fees::get_yejf(db, ini, xh, date), lines.join(QLatin1Char(',')));
    }
    return out;
}

}  // namespace xm::test
