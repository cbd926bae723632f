#include "reports/statistics.h"

#include <QHash>
#include <cmath>

#include "children/grades.h"
#include "common/config.h"
#include "common/inifile.h"
#include "db/database.h"

namespace xm::reports {

namespace {
// Payment dates of the period: those that begin with its text (dates are
// stored year first with two-digit months), as an index range.
QString periodEnd(const QString& period) {
    QString end = period;
    end.back() = QChar(char16_t(end.back().unicode() + 1));
    return end;
}
}  // namespace

IncomeTable incomeTable(Database& db, const QString& period, const QString& periodName) {
    IncomeTable t;
    t.period = period;
    t.periodName = periodName;
    t.grades = children::gradeNames(db);
    QStringList codes;
    for (const Row& r : db.query(QStringLiteral("select sfbm,sfxm from sfxm order by id"))) {
        codes << r.text(QStringLiteral("sfbm"));
        t.items << r.text(QStringLiteral("sfxm"));
    }
    if (!t.items.isEmpty()) {
        codes << QStringLiteral("lssj");
        t.items << QStringLiteral("临时收费");
    }
    if (!t.complete() || period.isEmpty()) return t;

    const QString end = periodEnd(period);
    // One pass over the period's payment lines, grouped by grade and item.
    QHash<QString, Money> sums;
    // Summed per child and item first, so each child's grade is looked up
    // once per item rather than once per line.
    for (const Row& r : db.query(QStringLiteral("select y.nj as nj, t.sfbm as sfbm, sum(t.je) as je from "
                                                "(select l.xh as xh, l.sfbm as sfbm, sum(l.jfje) as je from jfjl j "
                                                "inner join jflsb l on l.lsh=j.lsh where j.jfsj>=? and j.jfsj<? "
                                                "group by l.xh, l.sfbm) t left join yeda y on y.xh=t.xh "
                                                "group by y.nj, t.sfbm"),
                                 {period, end}))
        sums.insert(r.text(QStringLiteral("nj")) + QChar(0x1F) + r.text(QStringLiteral("sfbm")), r.money(QStringLiteral("je")));

    t.cells.resize(t.items.size());
    t.rowTotals.resize(t.items.size());
    t.gradeTotals.resize(t.grades.size());
    for (int i = 0; i < t.items.size(); ++i) {
        t.cells[i].resize(t.grades.size());
        for (int g = 0; g < t.grades.size(); ++g) {
            const auto it = sums.constFind(t.grades[g] + QChar(0x1F) + codes[i]);
            if (it == sums.constEnd()) continue;
            t.cells[i][g] = *it;
            t.rowTotals[i] += *it;
            t.gradeTotals[g] += *it;
            t.grandTotal += *it;
        }
    }
    const std::optional<Row> tot = db.queryOne(
        QStringLiteral("select sum(jfje) as ze, sum(ssje) as sz, count(*) as n from jfjl where jfsj>=? and jfsj<?"),
        {period, end});
    if (tot && tot->integer(QStringLiteral("n")) > 0) {
        t.due = tot->money(QStringLiteral("ze"));
        t.received = tot->money(QStringLiteral("sz"));
    }
    WaySplit split;
    for (const Row& r : db.query(QStringLiteral("select jffs, sum(jfje) as ze, sum(ssje) as sz, count(*) as n from jfjl "
                                                "where jfsj>=? and jfsj<? group by jffs order by jffs"),
                                 {period, end}))
        split.add(r.text(QStringLiteral("jffs")), r.money(QStringLiteral("ze")), r.money(QStringLiteral("sz")),
                  int(r.integer(QStringLiteral("n"))));
    t.ways = split.totals();
    QStringList perWay;
    for (const WayTotal& w : t.ways) perWay << w.way + QLatin1Char(':') + w.received.toPlain() + QStringLiteral("元");
    t.remark = QStringLiteral("<font color=\"#FF0000\" size=\"10\">备注：") + periodName + QStringLiteral("应收金额:") +
               t.due.value_or(Money()).toPlain() + QStringLiteral("元,实收金额:") +
               t.received.value_or(Money()).toPlain() + QStringLiteral("元(") + perWay.join(QLatin1Char(',')) +
               QStringLiteral(")。</font>");
    return t;
}

QStringList incomeYears(Database& db, int currentYear) {
    int first = 2013;
    const QString earliest =
        db.scalar(QStringLiteral("select min(jfsj) from jfjl where jfsj is not null and jfsj<>''")).toString();
    bool ok = false;
    const int y = earliest.left(4).toInt(&ok);
    if (ok && y > 1900 && y <= currentYear) first = y;
    QStringList out;
    for (int i = first; i <= std::max(first, currentYear); ++i) out << QString::number(i);
    return out;
}

QVector<AttendanceRate> attendanceRates(Database& db, const IniFile& ini, int month) {
    QVector<AttendanceRate> out;
    if (month < 1 || month > 12) return out;
    const int D = cfg::qqts(ini, month);
    for (const Row& r : db.query(QStringLiteral("select bj, count(xh) as n, sum(a%1) as sd from yeda where isly=0 "
                                                "group by bj order by bj")
                                     .arg(month))) {
        AttendanceRate a;
        a.bj = r.text(QStringLiteral("bj"));
        a.expected = int(r.integer(QStringLiteral("n"))) * D;
        a.actual = int(r.integer(QStringLiteral("sd")));
        a.rate = a.expected > 0 ? std::round(double(a.actual) * 1000.0 / a.expected) / 10.0 : 0.0;
        out.push_back(a);
    }
    return out;
}

}  // namespace xm::reports
