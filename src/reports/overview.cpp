#include "reports/overview.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <optional>

#include "children/grades.h"
#include "common/jsontext.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm::reports {

QString overviewAmount(Money total, bool hasRows) {
    if (!hasRows) return QStringLiteral("0");
    return total.toFixed(1);
}

Overview computeOverview(Database& db, const IniFile& ini, int year, int month,
                         const std::function<bool(int, int)>& progress, Scratch scratch) {
    Overview o;
    o.year = year;
    o.month = month;
    const QDate date(year, month, 1);

    // Everything is read under one lock of the file and computed in memory;
    // only the screen's scratch table is written, in one transaction.
    std::optional<ReadTransaction> read;
    read.emplace(db);
    for (const QString& nj : children::gradeNames(db)) {
        OverviewGrade og;
        og.nj = nj;
        o.grades.push_back(og);
    }
    QHash<QString, int> gradeIndex;
    for (int i = 0; i < o.grades.size(); ++i)
        if (!gradeIndex.contains(o.grades[i].nj)) gradeIndex.insert(o.grades[i].nj, i);

    const fees::MonthBatch batch = fees::MonthBatch::load(db, fees::FeeSettings::fromIni(ini), date);
    QVector<fees::BatchChild> children;
    {
        // Sized once: growing a vector of thousands of children copies them
        // and touches fresh memory at every step.
        Statement count = db.prepare(QStringLiteral("select count(*) from yeda where isly=0"));
        if (count.step()) children.reserve(int(count.value(0).toLongLong()));
        Statement st = db.prepare(QStringLiteral("select %1 from yeda where isly=0 order by id").arg(batch.childColumns()));
        while (st.step()) children.push_back(fees::BatchChild::read(st));
    }
    read.reset();

    const int all = int(children.size());
    QVector<Money> due(all);
    for (int i = 0; i < all; ++i) {
        if (progress && !progress(i, all)) {
            if (scratch == Scratch::Fill) clearOverviewScratch(db);  // no totals of a month half done
            return Overview{year, month, 0, Money(), false, {}};
        }
        due[i] = fees::get_yejf(batch, children[i]);
    }

    if (scratch == Scratch::Fill) {
        Transaction tx(db);
        db.exec(QStringLiteral("delete from sftemp"));
        // Many children a statement: on a server each statement is a round
        // trip. A thousand rows keep the parameters within what both
        // engines take in one statement.
        constexpr int kRows = 1000;
        for (int from = 0; from < all; from += kRows) {
            const int n = std::min(kRows, all - from);
            QString sql = QStringLiteral("insert into sftemp(xh,xm,nj,bj,je) values");
            sql.reserve(sql.size() + n * 12);
            for (int k = 0; k < n; ++k) sql += k ? QStringLiteral(",(?,?,?,?,?)") : QStringLiteral("(?,?,?,?,?)");
            Statement ins = db.prepare(sql);
            for (int k = 0; k < n; ++k) {
                const fees::BatchChild& c = children[from + k];
                ins.bind(5 * k + 1, c.xh);
                ins.bind(5 * k + 2, c.xm);
                ins.bind(5 * k + 3, c.nj);
                ins.bind(5 * k + 4, c.bj);
                ins.bind(5 * k + 5, QVariant::fromValue(due[from + k]));
            }
            ins.run();
        }
        tx.commit();
    }
    if (progress) progress(all, all);

    // Counts (children with a name, as the register counts them) and totals per grade.
    for (int i = 0; i < all; ++i) {
        const fees::BatchChild& c = children[i];
        const auto it = gradeIndex.constFind(c.nj);
        o.total += due[i];
        o.hasRows = true;
        const bool named = !c.xm.isNull();
        if (named) ++o.children;
        if (it == gradeIndex.constEnd()) continue;
        OverviewGrade& g = o.grades[*it];
        if (named) ++g.children;
        g.total += due[i];
        g.hasRows = true;
    }
    return o;
}

void addReceived(Database& db, Overview& o) {
    for (const Row& r : db.query(QStringLiteral("select y.nj as nj, sum(j.ssje) as je from jfjl j inner join yeda y on "
                                                "y.xh=j.xh where j.jfy=? and j.jfm=? and (j.djlb='1' or j.djlb='2') "
                                                "group by y.nj"),
                                 {QString::number(o.year), QString::number(o.month)}))
        for (OverviewGrade& g : o.grades)
            if (g.nj == r.text(QStringLiteral("nj"))) g.received = r.money(QStringLiteral("je"));
}

QStringList overviewLines(const Overview& o) {
    QStringList out;
    out << QStringLiteral("在园幼儿") + QString::number(o.children) + QStringLiteral("名");
    for (const OverviewGrade& g : o.grades)
        out << QStringLiteral("    ") + g.nj + QString::number(g.children) + QStringLiteral("名");
    out << QStringLiteral("本月应收总金额") + overviewAmount(o.total, o.hasRows) + QStringLiteral("元");
    for (const OverviewGrade& g : o.grades)
        out << QStringLiteral("    ") + g.nj + overviewAmount(g.total, g.hasRows) + QStringLiteral("元");
    return out;
}

QString overviewJson(const Overview& o) {
    QString grades;
    for (const OverviewGrade& g : o.grades) {
        if (!grades.isEmpty()) grades += QLatin1Char(',');
        grades += QStringLiteral("{\"nj\":") + jsonString(g.nj) + QStringLiteral(",\"children\":") +
                  QString::number(g.children) + QStringLiteral(",\"total\":") +
                  jsonString(overviewAmount(g.total, g.hasRows)) + QLatin1Char('}');
    }
    return QStringLiteral("{\"month\":") +
           jsonString(QStringLiteral("%1-%2").arg(o.year, 4, 10, QLatin1Char('0')).arg(o.month, 2, 10, QLatin1Char('0'))) +
           QStringLiteral(",\"children\":") + QString::number(o.children) + QStringLiteral(",\"total\":") +
           jsonString(overviewAmount(o.total, o.hasRows)) + QStringLiteral(",\"grades\":[") + grades +
           QStringLiteral("]}");
}

void clearOverviewScratch(Database& db) { db.exec(QStringLiteral("delete from sftemp")); }

}  // namespace xm::reports
