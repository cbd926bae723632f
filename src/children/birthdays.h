#pragma once
// Birthday reminders: which active children have their birthday today,
// tomorrow, the day after tomorrow, exactly seven days from today, or anywhere
// in the current month. "Today" is the database's clock's.
//
// Tomorrow, the day after and seven days ahead are real calendar days, so on
// 31 January a child born on 1 February is tomorrow's birthday. A birthday on
// 29 February is kept on 28 February in years without a 29 February. Children
// who have left (isly = 1) are in no list and in no notice.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include "db/database.h"

namespace xm::birthdays {

enum class Which { Today, Tomorrow, DayAfter, InSevenDays, ThisMonth };

// Columns of every list, in this order.
QStringList columns();  // 学号, 姓名, 性别, 班级, 出生年月, 家长联系电话

// The day a birth date is celebrated in year (29 February becomes 28 February
// when year has no such day). Invalid birth date: invalid result.
QDate birthdayIn(const QDate& born, int year);

// The active children of the list, by student number; today defaults to the database clock's.
QVector<Row> list(Database& db, Which which, QDate today = {});

// The print title after the kindergarten's name (" 今天幼儿生日名单" ...).
QString printTitle(Which which);

// The notice about tomorrow's birthdays; empty when there are none.
QString tomorrowNotice(Database& db, QDate today = {});

}  // namespace xm::birthdays
