#include "reports/classstatus.h"

#include <QStringList>

#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm::reports {

int shownAttendanceDays(const IniFile& ini, int prevMonth, int stored) {
    if (ini.readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true)) return stored;
    if (ini.readBool(QStringLiteral("sfms"), QStringLiteral("values"), true))
        return ini.readInteger(QStringLiteral("qqts"), QString::number(prevMonth), 21) - stored;
    return 0;
}

QString paymentItems(Database& db, const QString& lsh) {
    QStringList parts;
    for (const Row& l : db.query(QStringLiteral("select jfxm,jfje from jflsb where lsh=? order by id"), {lsh}))
        parts << l.text(QStringLiteral("jfxm")) + QLatin1Char(':') +
                     (l.isNull(QStringLiteral("jfje")) ? QString() : l.money(QStringLiteral("jfje")).toPlain()) +
                     QStringLiteral("元");
    return parts.join(QLatin1Char(';'));
}

ClassStatus classStatus(Database& db, const IniFile& ini, const QString& bj, const QDate& month, const QDate& today) {
    ClassStatus out;
    const int Y = month.year(), M = month.month();
    const int P = M == 1 ? 12 : M - 1;
    const QString A = QStringLiteral("a%1").arg(P);
    const QString y = QString::number(Y), m = QString::number(M);

    if (db.scalar(QStringLiteral("select count(xh) from yeda where bj=? and isly=0"), {bj}).toLongLong() == 0) {
        out.noChildren = true;
        return out;
    }
    // For a month whose preceding month lies before today's month, children
    // who have left since are still listed among the paid.
    const bool enrolledOnly = !(P < today.month());
    const QString filter = enrolledOnly ? QStringLiteral(" and y.isly=0") : QString();

    out.notCharged = int(db.scalar(QStringLiteral("select count(*) from yeda y inner join jfjl j on y.xh=j.xh "
                                                  "where j.jfy=? and j.jfm=? and y.bj=? and j.djlb='0'") + filter,
                                   {y, m, bj})
                             .toLongLong());

    for (const Row& r : db.query(QStringLiteral("select y.xh,y.xm,y.%1 as kq,j.jfje,j.lsh from yeda y inner join jfjl j "
                                                "on y.xh=j.xh where j.jfy=? and j.jfm=? and y.bj=? and j.djlb='1'")
                                         .arg(A) + filter + QStringLiteral(" order by j.id"),
                                 {y, m, bj})) {
        ClassStatusRow row;
        row.xh = r.text(QStringLiteral("xh"));
        row.xm = r.text(QStringLiteral("xm"));
        row.days = shownAttendanceDays(ini, P, int(r.integer(QStringLiteral("kq"))));
        row.total = r.isNull(QStringLiteral("jfje")) ? QString() : r.money(QStringLiteral("jfje")).toPlain();
        row.items = paymentItems(db, r.text(QStringLiteral("lsh")));
        row.paid = true;
        out.paidSum += r.money(QStringLiteral("jfje"));
        ++out.paidCount;
        out.rows.push_back(row);
    }

    const fees::MonthBatch batch = fees::MonthBatch::load(db, fees::FeeSettings::fromIni(ini), month);
    // Children with a not-charged marker are counted apart, not as unpaid.
    for (const Row& c : db.query(QStringLiteral("select %1 from yeda where xh not in (select xh from jfjl where jfy=? "
                                                "and jfm=? and (djlb='1' or djlb='0') and xh is not null) and bj=? "
                                                "and isly=0 order by id")
                                     .arg(batch.childColumns()),
                                 {y, m, bj})) {
        const fees::ClassStatusResult r = fees::get_yeqfqk_class(batch, c);
        ClassStatusRow row;
        row.xh = c.text(QStringLiteral("xh"));
        row.xm = c.text(QStringLiteral("xm"));
        row.days = shownAttendanceDays(ini, P, int(c.integer(A)));
        row.total = r.total;
        row.items = r.items;
        out.unpaidSum += r.total.toLongLong();
        ++out.unpaidCount;
        out.rows.push_back(row);
    }

    const int all = out.paidCount + out.unpaidCount + out.notCharged;
    out.summary = QStringLiteral("<font color=\"#FF0000\" size=\"10\">") + bj + QStringLiteral("共计") + QString::number(all) +
                  QStringLiteral("人，已缴费") + QString::number(out.paidCount) + QStringLiteral("人,缴费合计:") +
                  out.paidSum.toPlain() + QStringLiteral("元;未缴费：") + QString::number(out.unpaidCount) +
                  QStringLiteral("人,未缴费合计:") + QString::number(out.unpaidSum);
    if (out.notCharged > 0)
        out.summary += QStringLiteral("元，无需缴费：") + QString::number(out.notCharged) + QStringLiteral("人。</font>");
    else
        out.summary += QStringLiteral("元。</font>");
    return out;
}

}  // namespace xm::reports
