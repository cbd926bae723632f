#pragma once
// The arrears and payment history of one child for the current calendar year:
// which months before the current one are still owed, and the payments made.
#include <QDate>
#include <QString>
#include <QVector>

#include "common/money.h"
#include "fees/feeengine.h"

namespace xm {

class Database;

// The one rule of the months owed before the current one (the fee screen's
// arrears panel, the notices' earlier months): months of today's year, from
// the month of entry (rysj in today's year) or January, and not before the
// month the kindergarten started using the program (sfms/ksyf), up to the
// month before today's. A month is owed when it is not marked "本月不收费",
// some fee item of the child's grade charged that month and in the child's
// list has no payment line (items named exactly "伙食费", and in 出勤 mode
// "伙食退费", do not open a month by themselves), and the fee computation of
// the month (what 补收欠费 would collect) comes to more than 0. Nothing is
// owed when no fee item exists.
struct OwedMonth {
    int year = 0, month = 0;
    fees::FeeComputation computation;  // the month worked out, its due above 0
};
QVector<OwedMonth> owedMonths(Database& db, const fees::FeeSettings& settings, const QString& xh, const QDate& today);
// The months of owedMonths, ascending.
QVector<int> openMonths(Database& db, const fees::FeeSettings& settings, const QString& xh, const QDate& today);

struct HistoryEntry {
    QString lsh;   // 小票号
    Money ssje;    // 缴费金额 (received)
    QString jfsj;  // 缴费时间 as stored
    QString jffs;  // 缴费方式
};

// The payments of xh in year with a payment method (markers of months not
// charged have none), newest first.
QVector<HistoryEntry> paymentHistory(Database& db, const QString& xh, int year);

}  // namespace xm
