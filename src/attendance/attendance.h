#pragma once
// Monthly attendance counts of the children still at the kindergarten: one
// whole number per calendar month in yeda.a1 .. a12 (days present or days
// absent, by the attendance mode qqts/kqfs). The list the attendance screen
// shows and the storing of one typed count.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "db/database.h"

namespace xm::attendance {

struct ListSource {
    enum class Kind { Search, Grade, Class, Child };
    Kind kind = Kind::Search;
    QString value;
};

// Month column headers 一月份 .. 十二月份 (month 1..12 at index 0..11).
QStringList monthHeaders();

// Columns 学号, 姓名, 班级, 一月份 .. 十二月份 of the active children of the
// source (a search matches the pinyin initials only); a grade is ordered by
// class and student number, a class by student number.
QVector<Row> listAttendance(Database& db, const ListSource& source);

// The largest count a month can hold.
constexpr int kMaxDays = 31;

// A typed cell text as a count: blank is 0; otherwise a whole number from 0
// to 31 (blanks around it ignored). nullopt for anything else.
std::optional<int> parseCount(const QString& text);
// The message for a text parseCount refuses (caption "操作提示").
QString badCountMessage();

// Stores count into the month's column (1..12) of child xh. Returns the rows
// changed. Throws std::invalid_argument for a month or count out of range.
int setCount(Database& db, const QString& xh, int month, int count);
// The stored count (NULL as 0); nullopt when there is no such child.
std::optional<int> count(Database& db, const QString& xh, int month);

}  // namespace xm::attendance
