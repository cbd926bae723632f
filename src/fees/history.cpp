#include "fees/history.h"

#include <QSet>

#include "db/database.h"

namespace xm {

QVector<OwedMonth> owedMonths(Database& db, const fees::FeeSettings& settings, const QString& xh, const QDate& today) {
    QVector<OwedMonth> owed;
    const bool presenceMode = settings.presenceMode;
    const int Y = today.year();
    const int m = today.month();
    if (m <= 1) return owed;
    ReadTransaction read(db);  // the rows and the computations from one state of the data

    const QVector<Row> items = db.query(QStringLiteral("select * from sfxm order by id"));
    if (items.isEmpty()) return owed;

    QString nj;
    QStringList sfgl;
    int start = 1;
    if (const auto child = db.queryOne(QStringLiteral("select nj,sfgl,rysj from yeda where xh=?"), {xh})) {
        nj = child->text(QStringLiteral("nj"));
        sfgl = child->text(QStringLiteral("sfgl")).split(QLatin1Char(','));
        const QDate rysj = parseDbDate(child->value(QStringLiteral("rysj")));
        if (rysj.isValid() && rysj.year() == Y) start = rysj.month();
    }
    // Nothing before the kindergarten started using the program.
    while (start <= m - 1 && fees::beforeStart(settings, Y, start)) ++start;

    // Payment rows and lines of the year, one query each.
    QSet<int> hasRow, freeMonth;
    for (const Row& r : db.query(QStringLiteral("select jfm,bz from jfjl where xh=? and jfy=?"), {xh, QString::number(Y)})) {
        const int month = r.text(QStringLiteral("jfm")).trimmed().toInt();
        hasRow.insert(month);
        if (r.text(QStringLiteral("bz")).contains(QStringLiteral("本月不收费"))) freeMonth.insert(month);
    }
    QSet<QString> paid;  // month + "|" + sfbm
    for (const Row& r : db.query(QStringLiteral("select jfm,sfbm from jflsb where xh=? and jfy=?"), {xh, QString::number(Y)}))
        paid.insert(r.text(QStringLiteral("jfm")).trimmed() + QLatin1Char('|') + r.text(QStringLiteral("sfbm")));

    const QString allGrades = QStringLiteral("全部年级");
    for (int i = start; i <= m - 1; ++i) {
        bool isOpen = false;
        if (!hasRow.contains(i)) {
            isOpen = true;
        } else if (!freeMonth.contains(i)) {
            const QString col = QStringLiteral("a%1").arg(i);
            for (const Row& it : items) {
                const QString yybj = it.text(QStringLiteral("yybj"));
                if (yybj != nj && yybj != allGrades) continue;
                if (it.text(col) != QStringLiteral("是")) continue;
                const QString code = it.text(QStringLiteral("sfbm"));
                if (!sfgl.contains(code)) continue;
                if (paid.contains(QString::number(i) + QLatin1Char('|') + code)) continue;
                const QString name = it.text(QStringLiteral("sfxm"));
                if (name == QStringLiteral("伙食费")) continue;
                if (presenceMode && name == QStringLiteral("伙食退费")) continue;
                isOpen = true;
                break;
            }
        }
        if (!isOpen) continue;
        // Owing means more than zero.
        fees::FeeComputation c = fees::compute_month_fees(db, settings, xh, QDate(Y, i, 1));
        if (c.due > Money()) owed << OwedMonth{Y, i, std::move(c)};
    }
    return owed;
}

QVector<int> openMonths(Database& db, const fees::FeeSettings& settings, const QString& xh, const QDate& today) {
    QVector<int> open;
    for (const OwedMonth& o : owedMonths(db, settings, xh, today)) open << o.month;
    return open;
}

QVector<HistoryEntry> paymentHistory(Database& db, const QString& xh, int year) {
    QVector<HistoryEntry> out;
    const QVector<Row> rows = db.query(
        QStringLiteral("select lsh,ssje,jfsj,jffs from jfjl where xh=? and jfy=? and jffs<>'' order by jfsj desc, lsh desc"),
        {xh, QString::number(year)});
    for (const Row& r : rows)
        out.push_back({r.text(QStringLiteral("lsh")), r.money(QStringLiteral("ssje")), r.text(QStringLiteral("jfsj")),
                       r.text(QStringLiteral("jffs"))});
    return out;
}

}  // namespace xm
