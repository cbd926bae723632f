#pragma once
// The children search of the fee collection screen: enrolled children whose
// name, name initials or attendance card match what was typed, with the
// attendance count the month's fees are worked out from.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace xm {

class Database;
class IniFile;

struct ChildSearchResult {
    QStringList headers;  // 学号 姓名 年级 班级 家长 联系电话 and "X月出勤天数"
    QVector<QVector<QVariant>> rows;
};

// Children still enrolled whose initials (bm) or name contain t, or whose
// attendance card is t; wildcards typed are plain characters. The last column
// is the attendance count of the month the settings use for workDate: the
// previous month's count (出勤) or full days minus it (缺勤 in 正常收费), the
// month's own count in 开学收费. One query, every value bound.
ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t);

}  // namespace xm
