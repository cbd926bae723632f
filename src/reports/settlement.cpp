#include "reports/settlement.h"

#include "db/database.h"
#include "db/seatlock.h"
#include "reports/classstatus.h"

namespace xm::reports {

QVector<DayRow> dayList(Database& db) {
    QVector<DayRow> out;
    for (const Row& r : db.query(QStringLiteral("select sum(ssje) as je, count(distinct xh) as rs, jfsj, jsf, jssj from jfjl "
                                                "where djlb='1' or djlb='2' group by jfsj,jsf,jssj "
                                                "order by jfsj desc, jssj desc"))) {
        DayRow d;
        d.received = r.money(QStringLiteral("je"));
        d.count = int(r.integer(QStringLiteral("rs")));
        d.jfsj = r.text(QStringLiteral("jfsj"));
        d.jsf = r.text(QStringLiteral("jsf"));
        d.jssj = r.text(QStringLiteral("jssj"));
        out.push_back(d);
    }
    return out;
}

SettleOutcome settleDay(Database& db, const DayRow& row, const QDateTime& settlementTime, QString* stamp) {
    if (row.jsf != QStringLiteral("否")) return SettleOutcome::AlreadySettled;
    // One seat settles at a time. A payment another seat commits meanwhile
    // is either seen by the update below or keeps jsf "否" for the next one.
    SeatLock lock(db);
    Transaction tx(db);
    // A settlement is known by its time: one already made in that second
    // (two settlements in a row, or another seat's) keeps it.
    QDateTime at = settlementTime;
    QString when = dbDateTime(at);
    while (db.exists(QStringLiteral("select 1 from jfjl where jssj=?"), {when}) ||
           db.exists(QStringLiteral("select 1 from zfjl where jssj=?"), {when})) {
        at = at.addSecs(1);
        when = dbDateTime(at);
    }
    const int n = db.exec(QStringLiteral("update jfjl set jsf='是',jssj=? where jfsj=? and (djlb='1' or djlb='2') "
                                         "and (jsf is null or jsf<>'是')"),
                          {when, row.jfsj});
    if (n == 0) {
        // Nothing was open any more: settled, or deleted, since the list was read.
        const bool settled = db.exists(QStringLiteral("select 1 from jfjl where jfsj=? and (djlb='1' or djlb='2')"), {row.jfsj});
        return settled ? SettleOutcome::SettledMeanwhile : SettleOutcome::NothingLeft;
    }
    db.exec(QStringLiteral("update zfjl set jssj=? where jfsj=? and (djlb='1' or djlb='2') and (jssj is null or jssj='')"),
            {when, row.jfsj});
    tx.commit();
    if (stamp) *stamp = when;
    return SettleOutcome::Settled;
}

QString settleOutcomeText(SettleOutcome outcome) {
    switch (outcome) {
    case SettleOutcome::AlreadySettled: return QStringLiteral("该笔费用已结算过了。");
    case SettleOutcome::Settled: return QStringLiteral("结算成功！。");
    case SettleOutcome::SettledMeanwhile:
        return QStringLiteral("这一天的收费刚刚已由另一台电脑（或另一个程序）结算，没有再结算。列表已重新读取，请查看它的结算时间。");
    case SettleOutcome::NothingLeft:
        return QStringLiteral("这一天已没有未结算的收费记录（可能刚被删除），没有结算。列表已重新读取。");
    }
    return {};
}

QString settleQuestion(const DayRow& row) {
    return QStringLiteral("确定结算%1的收费吗？\n%2人，收费金额%3元。结算后这些收费记录计入本次结算。")
        .arg(row.jfsj)
        .arg(row.count)
        .arg(row.received.toPlain());
}

QString settlementSplitText(const SettlementDetail& d) {
    QStringList parts;
    for (const WayTotal& w : d.ways)
        parts << QStringLiteral("%1：应收%2元，实收%3元").arg(w.way, w.due.toPlain(), w.received.toPlain());
    return parts.join(QStringLiteral("；"));
}

WayTotal SettlementDetail::way(const QString& name) const {
    for (const WayTotal& w : ways)
        if (w.way == name) return w;
    return WayTotal{name, 0, {}, {}};
}

int SettlementDetail::count() const {
    int n = 0;
    for (const WayTotal& w : ways) n += w.count;
    return n;
}

namespace {
QString monthTag(const Row& r) {
    return QLatin1Char('(') + r.text(QStringLiteral("jfy")) + QStringLiteral("年") + r.text(QStringLiteral("jfm")) +
           QStringLiteral("月)");
}
}  // namespace

SettlementDetail settlementDetail(Database& db, const QString& jssj) {
    SettlementDetail d;
    d.jssj = jssj;
    WaySplit split;
    const QHash<QString, QString> items =
        paymentItemsOf(db, QStringLiteral("select a.lsh from jfjl a, yeda b where a.xh=b.xh and a.jssj=?"), {jssj});
    for (const Row& r : db.query(QStringLiteral("select a.lsh,a.jfje,a.ssje,a.jffs,a.jfy,a.jfm,b.xm,b.bj from jfjl a, "
                                                "yeda b where a.xh=b.xh and a.jssj=? order by a.jfsj, a.lsh"),
                                 {jssj})) {
        DetailRow row;
        row.lsh = r.text(QStringLiteral("lsh"));
        row.xm = r.text(QStringLiteral("xm"));
        row.bj = r.text(QStringLiteral("bj"));
        row.ssje = r.money(QStringLiteral("ssje"));
        row.jfje = r.money(QStringLiteral("jfje"));
        row.jffs = r.text(QStringLiteral("jffs"));
        row.items = items.value(row.lsh) + monthTag(r);
        d.received += row.ssje;
        d.due += row.jfje;
        split.add(row.jffs, row.jfje, row.ssje);
        d.rows.push_back(row);
    }
    for (const Row& r : db.query(QStringLiteral("select * from zfjl where jssj=? and (djlb='1' or djlb='2') "
                                                "order by jfsj, lsh"),
                                 {jssj})) {
        DetailRow row;
        row.voided = true;
        row.lsh = r.text(QStringLiteral("lsh"));
        row.xm = r.text(QStringLiteral("xm"));
        row.bj = r.text(QStringLiteral("bj"));
        row.ssje = r.money(QStringLiteral("ssje"));
        row.jfje = r.money(QStringLiteral("jfje"));
        row.jffs = QStringLiteral("作废");
        row.items = QStringLiteral("作废 收据号") + row.lsh + QStringLiteral("，原") + r.text(QStringLiteral("jffs")) +
                    QStringLiteral("：") + r.text(QStringLiteral("jfmx")) + monthTag(r) + QStringLiteral("，") +
                    r.text(QStringLiteral("zfr")) + QStringLiteral("于") + r.text(QStringLiteral("zfsj")) +
                    QStringLiteral("删除");
        ++d.voided;
        d.voidedReceived += row.ssje;
        d.rows.push_back(row);
    }
    // Due and received side by side for each way of payment: the till is
    // counted against what was taken, not against what was due.
    d.ways = split.totals();
    QStringList perWay;
    for (const WayTotal& w : d.ways)
        perWay << w.way + QString::number(w.count) + QStringLiteral("人,应收:") + w.due.toPlain() +
                      QStringLiteral("元,实收:") + w.received.toPlain() + QStringLiteral("元");
    d.summary = QStringLiteral("<font color=\"#FF0000\" size=\"12\">") + perWay.join(QLatin1Char(';')) +
                QStringLiteral("。共计:") + QString::number(d.count()) + QStringLiteral("人,应收金额:") + d.due.toPlain() +
                QStringLiteral("元,实收金额:") + d.received.toPlain() + QStringLiteral("元。");
    if (d.voided > 0)
        d.summary += QStringLiteral("作废") + QString::number(d.voided) + QStringLiteral("笔,原实收金额:") +
                     d.voidedReceived.toPlain() + QStringLiteral("元(不计入合计)。");
    d.summary += QStringLiteral("</font>");
    return d;
}

QString detailTitle(const QString& dwmc, const QString& jssj) {
    return dwmc + QStringLiteral("结算明细表(结算时间：") + jssj + QStringLiteral(")");
}

}  // namespace xm::reports
