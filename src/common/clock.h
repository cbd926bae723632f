#pragma once
// The program's idea of "now". Tests fix it; everything that depends on the
// current date or time (running numbers, birthdays, time stamps) asks here.
#include <QDateTime>
#include <optional>

namespace xm {

// The month before month (1..12): 12 before January. The attendance stored
// for a fee month is that of the month before it.
constexpr int previousMonth(int month) { return month == 1 ? 12 : month - 1; }

class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Fixes the clock (also the SQL function date()); nullopt lets it run again.
    // Defined in db/clock.cpp, beside the database it also sets.
    static void set(std::optional<QDateTime> fixed);
    // Fixes only the clock of the base.
    static void fix(std::optional<QDateTime> fixed);
};

}  // namespace xm
