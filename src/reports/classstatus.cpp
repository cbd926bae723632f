/*
 * Builds the fee status of one class for a month. Children with a jfjl record of djlb '0' are only
 * counted. Those with djlb '1' are listed as paid, with their item lines fetched in a single query
 * by paymentItemsOf. The remaining enrolled children are priced by the fee engine and listed as
 * unpaid. Counts and sums accumulate in ClassStatus and end in a red HTML summary line.
 * shownAttendanceDays converts the stored attendance value according to the settings.
 */
#include "reports/classstatus.h"

#include <QStringList>

#include "common/config.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm::reports {

// When kqfs is set, stored is shown as is. Otherwise, when sfms is set, the result is qqts of the
// previous month minus stored: qqts 22 and stored 3 give 19. With neither set, the result is 0.
int shownAttendanceDays(const IniFile& ini, int prevMonth, int stored) {
    if (cfg::kqfs(ini)) return stored;
    if (cfg::sfms(ini))
        return cfg::qqts(ini, prevMonth) - stored;
    return 0;
}

namespace {
// Gives "<jfxm>:<amount>元"; a null jfje gives "<jfxm>:元".
QString itemLine(const Row& l) {
    return l.text(QStringLiteral("jfxm")) + QLatin1Char(':') +
           (l.isNull(QStringLiteral("jfje")) ? QString() : l.money(QStringLiteral("jfje")).toPlain()) + QStringLiteral("元");
}
}  // namespace

// paymentsSelect must be a subquery returning lsh values, with params as its parameters. Lines are
// grouped per lsh in id order and joined with ';'. An lsh without lines is absent from the map, so
// a lookup of it returns "".
QHash<QString, QString> paymentItemsOf(Database& db, const QString& paymentsSelect, const Params& params) {
    QHash<QString, QStringList> parts;
    for (const Row& l : db.query(QStringLiteral("select lsh,jfxm,jfje from jflsb where lsh in (") + paymentsSelect +
                                     QStringLiteral(") order by id"),
                                 params))
        parts[l.text(QStringLiteral("lsh"))] << itemLine(l);
    QHash<QString, QString> out;
    out.reserve(parts.size());
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) out.insert(it.key(), it->join(QLatin1Char(';')));
    return out;
}

ClassStatus classStatus(Database& db, const IniFile& ini, const QString& bj, const QDate& month, const QDate& today) {
    ClassStatus out;
    // A names the attendance column of the previous month P: P = 2 gives "a2".
    const int Y = month.year(), M = month.month();
    const int P = previousMonth(M);
    const QString A = QStringLiteral("a%1").arg(P);
    const QString y = QString::number(Y), m = QString::number(M);

    // A class without isly=0 children returns at once, with every count zero and an empty summary.
    if (db.scalar(QStringLiteral("select count(xh) from yeda where bj=? and isly=0"), {bj}).toLongLong() == 0) {
        out.noChildren = true;
        return out;
    }
    // For a month whose preceding month lies before today's month, children
    // who have left since are still listed among the paid.
    const bool enrolledOnly = !(P < today.month());
    // The same filter is appended to the not-charged count, the items query and the paid list, so
    // all three agree on which children count.
    const QString filter = enrolledOnly ? QStringLiteral(" and y.isly=0") : QString();

    out.notCharged = int(db.scalar(QStringLiteral("select count(*) from yeda y inner join jfjl j on y.xh=j.xh "
                                                  "where j.jfy=? and j.jfm=? and y.bj=? and j.djlb='0'") + filter,
                                   {y, m, bj})
                             .toLongLong());

    // The item lines of every paid child's payment in one statement.
    const QHash<QString, QString> items = paymentItemsOf(
        db,
        QStringLiteral("select j.lsh from yeda y inner join jfjl j on y.xh=j.xh where j.jfy=? and j.jfm=? and y.bj=? "
                       "and j.djlb='1'") + filter,
        {y, m, bj});
    // Paid rows come first in out.rows, in jfjl id order; column A is read under the alias kq.
    for (const Row& r : db.query(QStringLiteral("select y.xh,y.xm,y.%1 as kq,j.jfje,j.lsh from yeda y inner join jfjl j "
                                                "on y.xh=j.xh where j.jfy=? and j.jfm=? and y.bj=? and j.djlb='1'")
                                         .arg(A) + filter + QStringLiteral(" order by j.id"),
                                 {y, m, bj})) {
        ClassStatusRow row;
        row.xh = r.text(QStringLiteral("xh"));
        row.xm = r.text(QStringLiteral("xm"));
        row.days = shownAttendanceDays(ini, P, int(r.integer(QStringLiteral("kq"))));
        // The total stays blank when jfje is null; items stay empty when the payment has no lines.
        row.total = r.isNull(QStringLiteral("jfje")) ? QString() : r.money(QStringLiteral("jfje")).toPlain();
        row.items = items.value(r.text(QStringLiteral("lsh")));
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
        // Unpaid rows follow the paid ones; unpaidSum adds each total read as an integer.
        out.unpaidSum += r.total.toLongLong();
        ++out.unpaidCount;
        out.rows.push_back(row);
    }

    // 20 paid, 5 unpaid and 2 not charged give 27 in all.
    const int all = out.paidCount + out.unpaidCount + out.notCharged;
    out.summary = QStringLiteral("<font color=\"#FF0000\" size=\"10\">") + bj + QStringLiteral("共计") + QString::number(all) +
                  QStringLiteral("人，已缴费") + QString::number(out.paidCount) + QStringLiteral("人,缴费合计:") +
                  out.paidSum.toPlain() + QStringLiteral("元;未缴费：") + QString::number(out.unpaidCount) +
                  QStringLiteral("人,未缴费合计:") + QString::number(out.unpaidSum);
    // The not-charged clause appears only when there are such children; both branches end the sum
    // with 元 and close the font tag.
    if (out.notCharged > 0)
        out.summary += QStringLiteral("元，无需缴费：") + QString::number(out.notCharged) + QStringLiteral("人。</font>");
    else
        out.summary += QStringLiteral("元。</font>");
    return out;
}

}  // namespace xm::reports
