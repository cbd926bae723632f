#include "fees/payments.h"

#include "common/clock.h"
#include "common/head.h"
#include "db/database.h"

namespace xm {

QString recordPayment(Database& db, const Payment& p) {
    const QString jfy = QString::number(p.year);
    const QString jfm = QString::number(p.month);
    // The receipt number is drawn inside the transaction, so it is the one
    // written and a failed payment leaves no gap behind it.
    Transaction tx(db);
    const QString lsh = getlsh(db).trimmed();
    if (lsh.isEmpty()) return {};
    const int n = db.exec(QStringLiteral("insert into jfjl(xh,jfje,jfsj,jffs,lsh,ssje,jfy,jfm,jmje,jsf,djlb) "
                                         "values(?,?,?,?,?,?,?,?,?,?,?)"),
                          {p.xh, QVariant::fromValue(p.due), Clock::today(),
                           p.cash ? QStringLiteral("现金") : QStringLiteral("刷卡"), lsh, QVariant::fromValue(p.received),
                           jfy, jfm, QVariant::fromValue(p.refund), QStringLiteral("否"), QStringLiteral("1")});
    if (n != 1) throw DbError(QStringLiteral("缴费记录未能写入"));
    for (const PaymentLine& l : p.lines)
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                {lsh, l.jfxm, l.amount ? QVariant::fromValue(*l.amount) : QVariant(), l.sfbm, p.xh, jfy, jfm});
    tx.commit();
    return lsh;
}

QString markMonthFree(Database& db, const QString& xh, int year, int month, const QString& user) {
    Transaction tx(db);
    const QString lsh = getlsh(db).trimmed();
    if (lsh.isEmpty()) return {};
    db.exec(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,bz,djlb) values(?,?,?,?,?,?)"),
            {xh, QString::number(year), QString::number(month), lsh, user + QStringLiteral("设置该幼儿本月不收费"),
             QStringLiteral("0")});
    tx.commit();
    return lsh;
}

int deletePayment(Database& db, const QString& lsh) {
    Transaction tx(db);
    db.exec(QStringLiteral("delete from jflsb where lsh=?"), {lsh});
    const int n = db.exec(QStringLiteral("delete from jfjl where lsh=?"), {lsh});
    tx.commit();
    return n;
}

}  // namespace xm
