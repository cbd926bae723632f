#include "fees/payments.h"

#include <QStringList>

#include "common/appstate.h"
#include "common/clock.h"
#include "common/head.h"
#include "db/database.h"

namespace xm {

namespace {

QVariant amountValue(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant();
    const auto m = Money::parse(text);
    if (!m) throw DbError(QStringLiteral("收费金额“%1”不是数字").arg(text));
    return QVariant::fromValue(*m);
}

}  // namespace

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
                {lsh, l.jfxm, amountValue(l.amountText), l.sfbm, p.xh, jfy, jfm});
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

int deletePayment(Database& db, const QString& lsh, const QString& deletedBy) {
    Transaction tx(db);
    // The log first: its copy and the deletion stand or fall together.
    const QString who = deletedBy.isEmpty() ? app().yfm : deletedBy;
    const QVector<Row> rows = db.query(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    if (!rows.isEmpty()) {
        QStringList items;
        for (const Row& l : db.query(QStringLiteral("select jfxm,jfje from jflsb where lsh=? order by rowid"), {lsh}))
            items << l.text(QStringLiteral("jfxm")) + QLatin1Char(':') +
                         (l.isNull(QStringLiteral("jfje")) ? QString() : l.money(QStringLiteral("jfje")).toPlain()) +
                         QStringLiteral("元");
        const QString jfmx = items.join(QLatin1Char(';'));
        for (const Row& r : rows) {
            const std::optional<Row> child =
                db.queryOne(QStringLiteral("select xm,bj from yeda where xh=? limit 1"), {r.text(QStringLiteral("xh"))});
            db.exec(QStringLiteral("insert into zfjl(lsh,xh,xm,bj,jfje,ssje,jmje,jfsj,jffs,jsf,jssj,jfy,jfm,djlb,bz,jfmx,zfr,zfsj) "
                                   "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {lsh, r.value(QStringLiteral("xh")), child ? child->value(QStringLiteral("xm")) : QVariant(),
                     child ? child->value(QStringLiteral("bj")) : QVariant(), r.value(QStringLiteral("jfje")),
                     r.value(QStringLiteral("ssje")), r.value(QStringLiteral("jmje")), r.value(QStringLiteral("jfsj")),
                     r.value(QStringLiteral("jffs")), r.value(QStringLiteral("jsf")), r.value(QStringLiteral("jssj")),
                     r.value(QStringLiteral("jfy")), r.value(QStringLiteral("jfm")), r.value(QStringLiteral("djlb")),
                     r.value(QStringLiteral("bz")), jfmx, who, dbDateTime(Clock::now())});
        }
    }
    db.exec(QStringLiteral("delete from jflsb where lsh=?"), {lsh});
    const int n = db.exec(QStringLiteral("delete from jfjl where lsh=?"), {lsh});
    tx.commit();
    return n;
}

}  // namespace xm
