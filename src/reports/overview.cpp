#include "reports/overview.h"

#include <QDate>
#include <QHash>

#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm::reports {

QString overviewAmount(Money total, bool hasRows) {
    if (!hasRows) return QStringLiteral("0");
    return total.toFixed(1);
}

Overview computeOverview(Database& db, const IniFile& ini, int year, int month,
                         const std::function<bool(int, int)>& progress) {
    Overview o;
    o.year = year;
    o.month = month;
    const QDate date(year, month, 1);

    for (const Row& g : db.query(QStringLiteral("select njmc from nj order by rowid"))) {
        OverviewGrade og;
        og.nj = g.text(QStringLiteral("njmc"));
        o.grades.push_back(og);
    }
    QHash<QString, int> gradeIndex;
    for (int i = 0; i < o.grades.size(); ++i)
        if (!gradeIndex.contains(o.grades[i].nj)) gradeIndex.insert(o.grades[i].nj, i);

    const fees::MonthBatch batch = fees::MonthBatch::load(db, fees::FeeSettings::fromIni(ini), date);
    const QVector<Row> children =
        db.query(QStringLiteral("select %1 from yeda where isly=0 order by rowid").arg(batch.childColumns()));

    Transaction tx(db);
    db.exec(QStringLiteral("delete from sftemp"));
    Statement ins = db.prepare(QStringLiteral("insert into sftemp(xh,xm,nj,bj,je) values(?,?,?,?,?)"));
    const int all = int(children.size());
    for (int i = 0; i < all; ++i) {
        if (progress && !progress(i, all)) {
            tx.rollback();
            db.exec(QStringLiteral("delete from sftemp"));
            return Overview{year, month, 0, Money(), false, {}};
        }
        const Row& c = children[i];
        const Money je = fees::get_yejf(batch, c);
        ins.reset();
        ins.bindAll({c.value(QStringLiteral("xh")), c.value(QStringLiteral("xm")), c.value(QStringLiteral("nj")),
                     c.value(QStringLiteral("bj")), QVariant::fromValue(je)});
        ins.run();
    }
    tx.commit();
    if (progress) progress(all, all);

    // Counts (children with a name, as the register counts them) and totals per grade.
    for (const Row& r : db.query(QStringLiteral("select nj, count(xm) as n from yeda where isly=0 group by nj"))) {
        const int n = int(r.integer(QStringLiteral("n")));
        o.children += n;
        const auto it = gradeIndex.constFind(r.text(QStringLiteral("nj")));
        if (it != gradeIndex.constEnd()) o.grades[*it].children = n;
    }
    for (const Row& r : db.query(QStringLiteral("select nj, sum(je) as je, count(*) as n from sftemp group by nj"))) {
        const Money je = r.money(QStringLiteral("je"));
        o.total += je;
        o.hasRows = true;
        const auto it = gradeIndex.constFind(r.text(QStringLiteral("nj")));
        if (it != gradeIndex.constEnd()) {
            o.grades[*it].total = je;
            o.grades[*it].hasRows = true;
        }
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

namespace {
QString jsonString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out + QLatin1Char('"');
}
}  // namespace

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
