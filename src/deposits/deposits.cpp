#include "deposits/deposits.h"

#include <stdexcept>

#include "common/clock.h"
#include "fees/payments.h"
#include "db/numbers.h"

namespace xm::deposits {

namespace {

const QString kListSql = QStringLiteral(
    "select xh as 学号,xm as 姓名,bj as 班级,yjsj as 日期,je as 金额,yjlb as 类型,bz as 备注,lsh as 流水号 from yjgl");

}  // namespace

QStringList depositHeaders() {
    return {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("日期"),
            QStringLiteral("金额"), QStringLiteral("类型"), QStringLiteral("备注"), QStringLiteral("流水号")};
}

QVector<Row> listDeposits(Database& db, const Filter& f) {
    QStringList parts;
    Params params;
    if (f.field >= Filter::Xh && f.field <= Filter::Bj) {
        static const char* cols[] = {"xh", "xm", "bj"};
        parts << QStringLiteral("(%1 like ? escape '\\')").arg(QLatin1String(cols[f.field]));
        params << containsPattern(f.text);
    }
    if (f.period) {
        // yjsj may carry a time of day: the whole last day counts.
        parts << QStringLiteral("(yjsj>=?) and (yjsj<?)");
        params << f.from << f.to.addDays(1);
    }
    if (!f.kind.isEmpty()) {
        parts << QStringLiteral("(yjlb=?)");
        params << f.kind;
    }
    QString sql = kListSql;
    if (!parts.isEmpty()) sql += QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
    return db.query(sql + QStringLiteral(" order by ID"), params);
}

QVector<Row> listHeld(Database& db) {
    return db.query(kListSql + QStringLiteral(" where yjlb=? order by ID"), {kTaken});
}

QStringList withoutHeaders() {
    return {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("班级"),
            QStringLiteral("入园时间")};
}

QVector<Row> listWithoutDeposit(Database& db) {
    return db.query(QStringLiteral("select xh as 学号,xm as 姓名,xb as 性别,bj as 班级,rysj as 入园时间 from yeda "
                                   "where (isly=0) and (yjf=? or yjf='' or yjf is null) order by id"),
                    {QStringLiteral("否")});
}

QVector<Row> classChildren(Database& db, const QString& bj, const QString& text) {
    if (text.isEmpty())
        return db.query(QStringLiteral("select xh as 学号,xm as 姓名,bj as 班级,yjf,id from yeda "
                                       "where (isly=0) and (bj=?) order by id"),
                        {bj});
    const QString p = containsPattern(text);
    return db.query(QStringLiteral("select xh as 学号,xm as 姓名,bj as 班级,yjf,id from yeda where (isly=0) and (bj=?) "
                                   "and ((xm like ? escape '\\') or (bm like ? escape '\\')) order by id"),
                    {bj, p, p});
}

Mode chooseMode(Database& db, const QString& xh, const QString& xm, const QString& bj, const QString& yjf) {
    if (yjf == QStringLiteral("是")) {
        const QVector<Row> held = db.query(QStringLiteral("select * from yjgl where (xh=? and je>0)"), {xh});
        if (held.size() == 1) {
            const Row& r = held.first();
            Mode m;
            m.refund = true;
            m.id = r.integer(QStringLiteral("ID"));
            m.xh = r.text(QStringLiteral("xh"));
            m.xm = r.text(QStringLiteral("xm"));
            m.bj = r.text(QStringLiteral("bj"));
            m.date = parseDbDate(r.value(QStringLiteral("yjsj")));
            m.amount = r.money(QStringLiteral("je"));
            m.bz = r.text(QStringLiteral("bz"));
            return m;
        }
    }
    Mode m;
    m.xh = xh;
    m.xm = xm;
    m.bj = bj;
    m.date = db.clock().today();
    return m;
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString remarkWith(const QString& text, const QDate& date, const QString& kind, Money amount) {
    return text + QStringLiteral("\n\r") + dateText(date) + kind + QStringLiteral(":") + amount.toPlain() +
           QStringLiteral("元");
}

QString checkTake(const QString& xh, Money amount) {
    if (xh.trimmed().isEmpty()) return QStringLiteral("请先在列表中选择幼儿！");
    if (amount <= Money()) return QStringLiteral("押金金额必须大于0！");
    return {};
}

Taken take(Database& db, const QString& xh, const QString& xm, const QString& bj, const QDate& date, Money amount,
           const QString& remarkText) {
    const QString problem = checkTake(xh, amount);
    if (!problem.isEmpty()) throw std::invalid_argument(problem.toStdString());
    Transaction tx(db);
    Taken t;
    t.lsh = getyjlsh(db);
    const int n = db.exec(QStringLiteral("insert into yjgl(lsh,xh,xm,bj,yjsj,yjlb,je,yjyy,bz) values(?,?,?,?,?,?,?,?,?)"),
                          {t.lsh, xh, xm, bj, date, kTaken, QVariant::fromValue(amount), kTaken,
                           remarkWith(remarkText, date, kTaken, amount)});
    if (n != 1) throw DbError(QStringLiteral("押金登记失败！"));
    t.flagged = db.exec(QStringLiteral("update yeda set yjf=? where xh=?"), {QStringLiteral("是"), xh}) > 0;
    tx.commit();
    return t;
}

RemovalCount countRemoval(Database& db, const QString& xh) {
    RemovalCount c;
    c.children = db.scalar(QStringLiteral("select count(*) from yeda where xh=?"), {xh}).toInt();
    c.payments = db.scalar(QStringLiteral("select count(*) from jfjl where xh=?"), {xh}).toInt();
    c.lines = db.scalar(QStringLiteral("select count(*) from jflsb where xh=?"), {xh}).toInt();
    return c;
}

QString removalQuestion(const QString& xh, const QString& xm, const RemovalCount& c) {
    return QStringLiteral("退押金后将永久删除幼儿“%1”（学号 %2）的学籍档案（%3 条）、全部缴费记录（%4 条）"
                          "和缴费明细（%5 条），这些收费将从所有统计中消失，删除后不能恢复。\n押金记录保留。\n\n确定要删除吗？")
        .arg(xm, xh)
        .arg(c.children)
        .arg(c.payments)
        .arg(c.lines);
}

int refund(Database& db, qint64 id, const QString& xh, Money amount, const QString& reason, const QString& newRemark,
           bool removeChild, const QString& deletedBy) {
    Transaction tx(db);
    if (db.exec(QStringLiteral("update yjgl set yjlb=?,je=0,ytje=?,yjyy=?,bz=? where id=?"),
                {kRefunded, QVariant::fromValue(amount), reason, newRemark, id}) == 0)
        return 0;
    if (db.exec(QStringLiteral("update yeda set yjf=? where xh=?"), {QStringLiteral("否"), xh}) == 0) {
        // The money went back: the refund stays recorded even without a child row.
        tx.commit();
        return 1;
    }
    if (removeChild) {
        // The payments go into the log of deleted payments, as a deletion one
        // by one does: their receipt numbers stay accounted for and are never
        // handed out again. The child's row goes after them (the log keeps the
        // name and class).
        deleteChildPayments(db, xh, deletedBy);
        db.exec(QStringLiteral("delete from yeda where xh=?"), {xh});
    }
    tx.commit();
    return 2;
}

}  // namespace xm::deposits
