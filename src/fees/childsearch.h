#pragma once
// The children search of the fee collection screen: enrolled children whose
// name, name initials or attendance card match what was typed, with the
// attendance count the month's fees are worked out from. Read a page at a
// time, in the order the children were entered, so that a text matching
// thousands costs no more than the rows shown.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "fees/feeengine.h"

namespace xm {

class Database;
class IniFile;

// One child found: the columns of the list.
struct FoundChild {
    int64_t id = 0;  // yeda.id: the order of the list, and where the next page starts
    QString xh, xm, nj, bj, mq, sj;
    QVariant days;   // the attendance column (NULL when none was entered)
    // Column c of the list (0 = 学号 … 6 = attendance) for display.
    QVariant value(int c) const;
};

struct ChildSearchResult {
    QStringList headers;  // 学号 姓名 年级 班级 家长 联系电话 and "X月出勤天数"
    QVector<FoundChild> rows;
    bool more = false;  // further children match after the last row
};

// What one search reads: the text typed, the working date and the settings
// that decide the attendance column.
struct ChildSearch {
    QString text;
    QDate workDate;
    fees::FeeSettings settings;

    // The header of the attendance column ("五月出勤天数").
    QString attendanceHeader() const;
    // The children matching, in the order they were entered, after the child
    // with id afterId; at most limit of them (every one when limit < 0).
    ChildSearchResult page(Database& db, int64_t afterId, int limit) const;
    // Whether other gives the same list for the same working month (same
    // text, month and attendance settings).
    bool sameAs(const ChildSearch& other) const;
};

// Children still enrolled whose initials (bm) or name contain t, or whose
// attendance card is t; wildcards typed are plain characters. The last column
// is the attendance count of the month the settings use for workDate: the
// previous month's count (出勤) or full days minus it (缺勤 in 正常收费), the
// month's own count in 开学收费. One query, every value bound.
ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t);

}  // namespace xm
