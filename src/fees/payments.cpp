#include "fees/payments.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "db/numbers.h"
#include "fees/feeengine.h"
#include "fees/openingbalance.h"

namespace xm {

namespace {

// The marker row of a month marked "本月不收费" (its bz says so).
const QString kFreeMarkerPattern = QStringLiteral("%本月不收费%");

// Makes the child's payments this transaction's alone (on a server another
// seat paying the same child waits here; the file's write transaction holds
// the whole file already).
void lockChild(Database& db, const QString& xh) {
    const QString sql = db.dialect().childLock();
    if (!sql.isEmpty()) db.scalar(sql, {xh});
}

QString childName(Database& db, const QString& xh) {
    const QString xm = db.scalar(QStringLiteral("select xm from yeda where xh=? order by id limit 1"), {xh}).toString().trimmed();
    return xm.isEmpty() ? xh : xm;
}

QString monthText(int year, int month) { return QStringLiteral("%1年%2月").arg(year).arg(month); }

// The marker of (xh, year, month) as stored, if the month is marked not charged.
std::optional<Row> freeMonthMarker(Database& db, const QString& xh, const QString& jfy, const QString& jfm) {
    return db.queryOne(QStringLiteral("select lsh,bz from jfjl where xh=? and jfy=? and jfm=? and bz like ? order by id limit 1"),
                       {xh, jfy, jfm, kFreeMarkerPattern});
}

[[noreturn]] void refuseFreeMonth(Database& db, const QString& xh, int year, int month, const Row& marker) {
    throw AlreadySettled(QStringLiteral("%1%2已标记为本月不收费（%3，小票号%4），本次没有记录。")
                             .arg(childName(db, xh), monthText(year, month), marker.text(QStringLiteral("bz")).trimmed(),
                                  marker.text(QStringLiteral("lsh")).trimmed()));
}

// Refuses the payment when the month is marked not charged or any of its
// items is paid already, naming what settled them. Runs inside the payment's
// transaction after lockChild, so what it reads stays so until the payment
// is written.
void refuseWhatIsSettled(Database& db, const Payment& p, const QString& jfy, const QString& jfm) {
    QSet<QString> paying;
    for (const PaymentLine& l : p.lines)
        if (!l.sfbm.trimmed().isEmpty()) paying.insert(l.sfbm.trimmed());
    // The opening balance is paid once, whatever month its payment is under;
    // a payment of it alone belongs to no month's fees.
    const QString opening = fees::openingBalanceCode();
    if (paying.contains(opening)) {
        if (const std::optional<Row> paid = db.queryOne(
                QStringLiteral("select lsh from jflsb where xh=? and sfbm=? order by id limit 1"), {p.xh, opening}))
            throw AlreadySettled(QStringLiteral("%1的%2已经收过了（小票号%3），本次缴费没有记录。")
                                     .arg(childName(db, p.xh), fees::openingBalanceName(),
                                          paid->text(QStringLiteral("lsh")).trimmed()));
        if (paying.size() == 1) return;
    }
    if (const std::optional<Row> marker = freeMonthMarker(db, p.xh, jfy, jfm))
        refuseFreeMonth(db, p.xh, p.year, p.month, *marker);
    if (paying.isEmpty()) return;
    // Every line of the child's month at once; a month holds a few.
    const QVector<Row> paid = db.query(
        QStringLiteral("select l.sfbm,l.jfxm,l.lsh,j.jfsj,j.sfr,j.sfzd from jflsb l left join jfjl j on j.lsh=l.lsh and j.xh=l.xh "
                       "where l.xh=? and l.jfy=? and l.jfm=? order by l.id"),
        {p.xh, jfy, jfm});
    // The items paid, grouped by the receipt that paid them, in stored order.
    QStringList receipts;
    QHash<QString, QStringList> items;
    QHash<QString, Row> receiptRow;
    for (const Row& r : paid) {
        if (!paying.contains(r.text(QStringLiteral("sfbm")).trimmed())) continue;
        const QString lsh = r.text(QStringLiteral("lsh")).trimmed();
        if (!items.contains(lsh)) {
            receipts << lsh;
            receiptRow.insert(lsh, r);
        }
        QStringList& names = items[lsh];
        const QString name = r.text(QStringLiteral("jfxm")).trimmed();
        if (!names.contains(name)) names << name;
    }
    if (receipts.isEmpty()) return;
    QStringList parts;
    for (const QString& lsh : receipts) {
        const Row& r = receiptRow[lsh];
        QString who;
        const QString user = r.text(QStringLiteral("sfr")).trimmed(), seat = r.text(QStringLiteral("sfzd")).trimmed();
        if (!user.isEmpty()) who += QStringLiteral("，收费人") + user;
        if (!seat.isEmpty()) who += QStringLiteral("，电脑") + seat;
        const QDate on = parseDbDate(r.value(QStringLiteral("jfsj")));
        parts << items[lsh].join(QStringLiteral("、")) + QStringLiteral("（小票号") + lsh +
                     (on.isValid() ? QStringLiteral("，") + dbDate(on) : QString()) + who + QStringLiteral("）");
    }
    throw AlreadySettled(QStringLiteral("%1%2的%3已经收过了，本次缴费没有记录。")
                             .arg(childName(db, p.xh), monthText(p.year, p.month), parts.join(QStringLiteral("；"))));
}

// Refuses a payment whose statement line was taken in before, naming the
// payment that took it in.
void refuseStatementLineTaken(Database& db, const StatementLineRecord& line) {
    const std::optional<Row> taken = db.queryOne(
        QStringLiteral("select d.lsh,d.xh,d.jfy,d.jfm,d.czr,d.czsj from dzjl d where d.jyh=? order by d.id limit 1"),
        {line.number});
    if (!taken) return;
    throw AlreadySettled(QStringLiteral("交易号%1的这笔收款已经记录过了（%2%3，小票号%4，%5%6），本次没有记录。")
                             .arg(line.number, childName(db, taken->text(QStringLiteral("xh"))),
                                  monthText(taken->text(QStringLiteral("jfy")).toInt(), taken->text(QStringLiteral("jfm")).toInt()),
                                  taken->text(QStringLiteral("lsh")), taken->text(QStringLiteral("czsj")),
                                  taken->text(QStringLiteral("czr")).isEmpty() ? QString() : QStringLiteral("，") + taken->text(QStringLiteral("czr"))));
}

}  // namespace

QString recordPayment(Database& db, const Payment& p) {
    const QString jfy = QString::number(p.year);
    const QString jfm = QString::number(p.month);
    // The receipt number is drawn inside the transaction, so it is the one
    // written and a failed payment leaves no gap behind it.
    Transaction tx(db);
    lockChild(db, p.xh);
    if (p.statementLine) refuseStatementLineTaken(db, *p.statementLine);
    refuseWhatIsSettled(db, p, jfy, jfm);
    const QString lsh = getlsh(db).trimmed();
    if (lsh.isEmpty()) return {};
    // The attendance the receipt shows: the child's count of the month before
    // the paid month (December for January), as it stands now.
    QVariant days;
    if (p.month >= 1 && p.month <= 12) {
        const std::optional<Row> child =
            db.queryOne(QStringLiteral("select a%1 as kq from yeda where xh=? limit 1").arg(previousMonth(p.month)),
                        {p.xh});
        if (child) days = qlonglong(child->integer(QStringLiteral("kq")));
    }
    const int n = db.exec(QStringLiteral("insert into jfjl(xh,jfje,jfsj,jffs,lsh,ssje,jfy,jfm,jmje,jsf,djlb,kqts,kqlb,sfr,sfzd,xjje) "
                                         "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {p.xh, QVariant::fromValue(p.due), p.paidOn.isValid() ? p.paidOn : db.clock().today(),
                           p.way, lsh, QVariant::fromValue(p.received),
                           jfy, jfm, QVariant::fromValue(p.refund), QStringLiteral("否"), QStringLiteral("1"), days,
                           p.presenceMode ? QStringLiteral("出勤") : QStringLiteral("缺勤"),
                           p.recordedBy.isEmpty() ? QVariant() : QVariant(p.recordedBy),
                           p.seat.isEmpty() ? QVariant() : QVariant(p.seat),
                           p.way == QStringLiteral("现金") && p.handedOver ? QVariant::fromValue(*p.handedOver) : QVariant()});
    if (n != 1) throw DbError(QStringLiteral("缴费记录未能写入"));
    for (const PaymentLine& l : p.lines)
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                {lsh, l.jfxm, l.amount ? QVariant::fromValue(*l.amount) : QVariant(), l.sfbm, p.xh, jfy, jfm});
    if (const auto& s = p.statementLine)
        db.exec(QStringLiteral("insert into dzjl(jyh,lsh,xh,jfy,jfm,jysj,je,fkr,bz,ly,czr,czsj) values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                {s->number, lsh, p.xh, jfy, jfm, s->time.isValid() ? QVariant(dbDateTime(s->time)) : QVariant(),
                 QVariant::fromValue(s->amount), s->payer, s->remark, s->source,
                 p.recordedBy.isEmpty() ? QVariant() : QVariant(p.recordedBy), dbDateTime(db.clock().now())});
    tx.commit();
    return lsh;
}

QString markMonthFree(Database& db, const QString& xh, int year, int month, const QString& user) {
    const QString jfy = QString::number(year), jfm = QString::number(month);
    Transaction tx(db);
    lockChild(db, xh);
    if (const std::optional<Row> marker = freeMonthMarker(db, xh, jfy, jfm)) refuseFreeMonth(db, xh, year, month, *marker);
    const QString lsh = getlsh(db).trimmed();
    if (lsh.isEmpty()) return {};
    db.exec(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,bz,djlb) values(?,?,?,?,?,?)"),
            {xh, jfy, jfm, lsh, user + QStringLiteral("设置该幼儿本月不收费"), QStringLiteral("0")});
    tx.commit();
    return lsh;
}

FreeMonthsOutcome markMonthsFree(Database& db, const fees::FeeSettings& settings, const QStringList& xhs,
                                 const QDate& from, const QDate& to, const QString& user) {
    FreeMonthsOutcome out;
    const QDate first(from.year(), from.month(), 1), last(to.year(), to.month(), 1);
    Transaction tx(db);
    for (const QString& xh : xhs) {
        lockChild(db, xh);
        for (QDate d = first; d <= last; d = d.addMonths(1)) {
            const QString jfy = QString::number(d.year()), jfm = QString::number(d.month());
            // A month marked already, or with nothing left to pay (paid, or
            // nothing charged), is left as it is.
            if (freeMonthMarker(db, xh, jfy, jfm) || !(fees::compute_month_fees(db, settings, xh, d).due > Money())) {
                ++out.skipped;
                continue;
            }
            const QString lsh = getlsh(db).trimmed();
            if (lsh.isEmpty()) throw DbError(QStringLiteral("未能取得小票号"));
            db.exec(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,bz,djlb) values(?,?,?,?,?,?)"),
                    {xh, jfy, jfm, lsh, user + QStringLiteral("设置该幼儿本月不收费"), QStringLiteral("0")});
            ++out.marked;
        }
    }
    tx.commit();
    return out;
}

namespace {

// The item lines of a payment as the log keeps them: "name:amount元" joined by ";".
QString itemsText(const QVector<Row>& lines) {
    QStringList items;
    for (const Row& l : lines)
        items << l.text(QStringLiteral("jfxm")) + QLatin1Char(':') +
                     (l.isNull(QStringLiteral("jfje")) ? QString() : l.money(QStringLiteral("jfje")).toPlain()) +
                     QStringLiteral("元");
    return items.join(QLatin1Char(';'));
}

// Copies payment row r (with the child's name and class, when known) into
// the log of deleted payments.
void logDeleted(Database& db, const Row& r, const std::optional<Row>& child, const QString& jfmx, const QString& who,
                const QString& when) {
    db.exec(QStringLiteral("insert into zfjl(lsh,xh,xm,bj,jfje,ssje,jmje,jfsj,jffs,jsf,jssj,jfy,jfm,djlb,bz,jfmx,zfr,zfsj) "
                           "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {r.value(QStringLiteral("lsh")), r.value(QStringLiteral("xh")),
             child ? child->value(QStringLiteral("xm")) : QVariant(), child ? child->value(QStringLiteral("bj")) : QVariant(),
             r.value(QStringLiteral("jfje")), r.value(QStringLiteral("ssje")), r.value(QStringLiteral("jmje")),
             r.value(QStringLiteral("jfsj")), r.value(QStringLiteral("jffs")), r.value(QStringLiteral("jsf")),
             r.value(QStringLiteral("jssj")), r.value(QStringLiteral("jfy")), r.value(QStringLiteral("jfm")),
             r.value(QStringLiteral("djlb")), r.value(QStringLiteral("bz")), jfmx, who, when});
}

}  // namespace

int deletePayment(Database& db, const QString& lsh, const QString& deletedBy) {
    Transaction tx(db);
    // The log first: its copy and the deletion stand or fall together.
    const QString& who = deletedBy;
    const QVector<Row> rows = db.query(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    if (!rows.isEmpty()) {
        const QString jfmx =
            itemsText(db.query(QStringLiteral("select jfxm,jfje from jflsb where lsh=? order by id"), {lsh}));
        const QString when = dbDateTime(db.clock().now());
        for (const Row& r : rows) {
            const std::optional<Row> child =
                db.queryOne(QStringLiteral("select xm,bj from yeda where xh=? limit 1"), {r.text(QStringLiteral("xh"))});
            logDeleted(db, r, child, jfmx, who, when);
        }
    }
    db.exec(QStringLiteral("delete from dzjl where lsh=?"), {lsh});
    db.exec(QStringLiteral("delete from jflsb where lsh=?"), {lsh});
    const int n = db.exec(QStringLiteral("delete from jfjl where lsh=?"), {lsh});
    tx.commit();
    return n;
}

int deleteChildPayments(Database& db, const QString& xh, const QString& deletedBy) {
    const QString& who = deletedBy;
    const QString when = dbDateTime(db.clock().now());
    Transaction tx(db);
    // By child and number: an older database may hold a receipt number twice,
    // and another child's payment under the same number stays.
    const std::optional<Row> child = db.queryOne(QStringLiteral("select xm,bj from yeda where xh=? limit 1"), {xh});
    for (const Row& r : db.query(QStringLiteral("select * from jfjl where xh=? order by lsh"), {xh})) {
        const QString jfmx =
            r.isNull(QStringLiteral("lsh"))
                ? QString()
                : itemsText(db.query(QStringLiteral("select jfxm,jfje from jflsb where lsh=? and xh=? order by id"),
                                     {r.value(QStringLiteral("lsh")), xh}));
        logDeleted(db, r, child, jfmx, who, when);
    }
    db.exec(QStringLiteral("delete from dzjl where xh=?"), {xh});
    db.exec(QStringLiteral("delete from jflsb where xh=?"), {xh});
    const int n = db.exec(QStringLiteral("delete from jfjl where xh=?"), {xh});
    tx.commit();
    return n;
}

int deleteAllPayments(Database& db, const QString& deletedBy) {
    const QString& who = deletedBy;
    const QString when = dbDateTime(db.clock().now());
    Transaction tx(db);
    // One pass over each table instead of three look-ups per payment.
    QHash<QString, QVector<Row>> lines;
    for (const Row& l : db.query(QStringLiteral("select lsh,jfxm,jfje from jflsb order by lsh")))
        lines[l.text(QStringLiteral("lsh"))] << l;
    QHash<QString, Row> children;
    for (const Row& c : db.query(QStringLiteral("select xh,xm,bj from yeda order by id"))) {
        const QString xh = c.text(QStringLiteral("xh"));
        if (!children.contains(xh)) children.insert(xh, c);
    }
    for (const Row& r : db.query(QStringLiteral("select * from jfjl order by lsh"))) {
        const auto child = children.constFind(r.text(QStringLiteral("xh")));
        const QString lsh = r.text(QStringLiteral("lsh"));
        logDeleted(db, r, child == children.constEnd() ? std::nullopt : std::optional<Row>(*child),
                   r.isNull(QStringLiteral("lsh")) ? QString() : itemsText(lines.value(lsh)), who, when);
    }
    db.exec(QStringLiteral("delete from dzjl"));
    db.exec(QStringLiteral("delete from jflsb"));
    const int n = db.exec(QStringLiteral("delete from jfjl"));
    tx.commit();
    return n;
}

}  // namespace xm
