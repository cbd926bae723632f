#include "fees/openingbalance.h"

#include "db/database.h"

namespace xm::fees {

QString openingBalanceCode() { return QStringLiteral("QCQF"); }
QString openingBalanceName() { return QStringLiteral("期初欠费"); }

Money openingBalanceOwed(Database& db, const QString& xh) {
    const std::optional<Row> r = db.queryOne(
        QStringLiteral("select qcqf from yeda where xh=? and qcqf>0 and not exists "
                       "(select 1 from jflsb l where l.xh=yeda.xh and l.sfbm=?) order by id limit 1"),
        {xh, openingBalanceCode()});
    return r ? r->money(QStringLiteral("qcqf")) : Money();
}

QHash<QString, Money> openingBalancesOwed(Database& db) {
    QHash<QString, Money> out;
    for (const Row& r : db.query(QStringLiteral("select xh,qcqf from yeda where qcqf>0 and not exists "
                                                "(select 1 from jflsb l where l.xh=yeda.xh and l.sfbm=?) order by id"),
                                 {openingBalanceCode()}))
        out.insert(r.text(QStringLiteral("xh")), r.money(QStringLiteral("qcqf")));
    return out;
}

}  // namespace xm::fees
