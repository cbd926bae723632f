#pragma once
// The arrears and payment history of one child for the current calendar year:
// which months before the current one are still open, and the payments made.
#include <QDate>
#include <QString>
#include <QVector>

#include "common/money.h"

namespace xm {

class Database;

// Months of today's year still open for xh, ascending. Examined: from the
// month of entry (rysj in today's year) or January, up to the month before
// today's. A month is open when it has no jfjl row at all, or when it has no
// "本月不收费" marker and a fee item of the child's grade charged that month
// and in the child's list has no payment line (items named exactly "伙食费",
// and in 出勤 mode "伙食退费", do not open a month). Nothing is open when no
// fee item exists. Reads with a fixed handful of queries.
QVector<int> openMonths(Database& db, const QString& xh, const QDate& today, bool presenceMode);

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
