#pragma once
// 综合统计: the fee income table of a year or a month (fee items and the
// temporary receipts crossed with the grades) and the attendance rate of each
// class for a month.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "common/money.h"
#include "fees/ways.h"

namespace xm {

class Database;
class IniFile;

namespace reports {

struct IncomeTable {
    QString period;      // "2015" or "2015-03"
    QString periodName;  // "2015年" or "2015年3月"
    QStringList grades;  // columns, in the order of the grade table
    QStringList items;   // rows: the fee item names, then "临时收费" (only when there are items)
    // cells[row][grade]: the sum of the payment lines, nullopt when none matched.
    QVector<QVector<std::optional<Money>>> cells;
    QVector<Money> rowTotals;    // 总计 column
    QVector<Money> gradeTotals;  // 合计 row
    Money grandTotal;
    std::optional<Money> due, received;  // every payment row of the period
    // The same rows per way of payment (现金 and 刷卡 always, then every other
    // way with a payment; fees/ways.h).
    QVector<WayTotal> ways;
    QString remark;  // the remark row's marked-up text
    bool complete() const { return !grades.isEmpty() && !items.isEmpty(); }
};

// period: a year "yyyy" or "yyyy-MM"; periodName as the remark shows it.
IncomeTable incomeTable(Database& db, const QString& period, const QString& periodName);

// The years the table offers: from the year of the earliest payment (2013
// when there is none, or when that is later) to the current year.
QStringList incomeYears(Database& db, int currentYear);

struct AttendanceRate {
    QString bj;
    int expected = 0;  // 应到: children x full-attendance days
    int actual = 0;    // 实到
    double rate = 0;   // 出勤率, one decimal
};

// Per class of enrolled children, for attendance column a<month>; full days
// from setting qqts/<month> (21).
QVector<AttendanceRate> attendanceRates(Database& db, const IniFile& ini, int month);

}  // namespace reports
}  // namespace xm
