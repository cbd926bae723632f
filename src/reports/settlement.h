#pragma once
// 收费统计: the daily cash-up. Payments grouped by the day they were taken and
// their settlement state, the settlement of a day, and the detail of one
// settlement with its summary per way of payment. Deleted payments of a settled day
// appear in the detail as 作废 lines (from the log of deleted payments), so
// every receipt number handed out is accounted for.
#include <QDateTime>
#include <QString>
#include <QVector>

#include "common/money.h"
#include "fees/ways.h"

namespace xm {

class Database;

namespace reports {

struct DayRow {
    Money received;   // 收费金额: sum of ssje
    int count = 0;    // 人数: the children who paid (two payments of one child count once)
    QString jfsj;     // 收费时间
    QString jsf;      // 结算否
    QString jssj;     // 结算时间
};

// Payment rows of kind "1" and "2" grouped by date and settlement state,
// newest date first.
QVector<DayRow> dayList(Database& db);

enum class SettleOutcome {
    AlreadySettled,   // the row was listed as settled
    Settled,
    SettledMeanwhile, // listed as open, but settled since (by another seat or program)
    NothingLeft,      // listed as open, but the day holds no payment any more (deleted since)
};

// Settles the day of row: stamps jsf "是" and jssj on that day's unsettled
// payments only (rows settled earlier keep their time), and on the day's
// deleted payments not yet accounted for. jssj is the time of settling,
// settlementTime to the second, so that each settlement of a day is a record
// of its own; should an earlier settlement carry that very second, the next
// free second is taken. The stamp used is put into stamp (when given) once
// settled. Throws SeatBusy (db/seatlock.h) when another seat is settling or
// clearing data, DbError on any other failure; nothing is changed then.
SettleOutcome settleDay(Database& db, const DayRow& row, const QDateTime& settlementTime, QString* stamp = nullptr);

// What the settlement screen tells the user of an outcome.
QString settleOutcomeText(SettleOutcome outcome);

// The question asked before a day is settled: "确定结算2015-05-20的收费吗？…".
QString settleQuestion(const DayRow& row);

struct DetailRow {
    QString lsh;
    QString xm;
    QString bj;
    Money ssje;    // 实收金额
    Money jfje;    // 应收金额
    QString jffs;  // 缴费方式 ("作废" for a deleted payment)
    QString items; // 缴费明细
    bool voided = false;
};

struct SettlementDetail {
    QString jssj;
    QVector<DetailRow> rows;  // payments, then the deleted ones
    // The payments per way of payment (应收 jfje, 实收 ssje): 现金 and 刷卡
    // always, then every other way with a payment (fees/ways.h); a way
    // written otherwise in older data counts as 刷卡.
    QVector<WayTotal> ways;
    int voided = 0;
    Money voidedReceived;
    Money due, received;
    QString summary;  // the summary row's marked-up text
    // The total of one way (zero when it has none).
    WayTotal way(const QString& name) const;
    int count() const;  // the payments (not the deleted ones)
};

// The payments settled at jssj (with a child record) and the deleted payments
// of that settlement.
SettlementDetail settlementDetail(Database& db, const QString& jssj);

// The split by way of payment told after settling: "现金：应收…元，实收…元；
// 刷卡：应收…元，实收…元", then "；微信：应收…元，实收…元" and so on for each
// other way with a payment.
QString settlementSplitText(const SettlementDetail& d);

// The detail's print title: dwmc + "结算明细表(结算时间：" + jssj + ")".
QString detailTitle(const QString& dwmc, const QString& jssj);

}  // namespace reports
}  // namespace xm
