#pragma once
// 收费情况: for one class and one month, who has paid (已缴) and what, who has
// not (未缴) and what they owe, and one summary line with the counts and sums
// of paid, unpaid and not-charged children.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include "common/money.h"
#include "db/database.h"

namespace xm {

class Database;
class IniFile;

namespace reports {

struct ClassStatusRow {
    QString xh;
    QString xm;
    int days = 0;    // 出勤天数
    QString total;   // 总费用: the payment's jfje, or the month's total due
    QString items;   // 费用明细
    bool paid = false;
};

struct ClassStatus {
    bool noChildren = false;  // the class has no enrolled child ("所选班级下面没有幼儿。")
    QVector<ClassStatusRow> rows;  // paid rows first, then unpaid
    int paidCount = 0, unpaidCount = 0, notCharged = 0;
    Money paidSum;
    int64_t unpaidSum = 0;  // whole yuan
    QString summary;        // the summary line's marked-up text
};

// Attendance days shown for a child whose stored count for the month before
// the statistics month is stored (rule of the attendance and charging modes).
int shownAttendanceDays(const IniFile& ini, int prevMonth, int stored);

// The status of class bj for the month of month; today decides whether
// children who have left are listed among the paid (they are for months whose
// preceding month lies before today's month).
ClassStatus classStatus(Database& db, const IniFile& ini, const QString& bj, const QDate& month, const QDate& today);

// The item lines ("jfxm:jfje元" joined by ";") of every payment chosen by
// paymentsSelect (a statement selecting one column of receipt numbers, with
// its params), in one statement: receipt number → its item lines.
QHash<QString, QString> paymentItemsOf(Database& db, const QString& paymentsSelect, const Params& params);

}  // namespace reports
}  // namespace xm
