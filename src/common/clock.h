#pragma once
// A session's idea of "now". The program's clock runs with the computer's;
// tests fix theirs. Everything that depends on the current date or time
// (running numbers, birthdays, time stamps) asks the clock of the session it
// works for, or is handed the date.
#include <QDateTime>
#include <optional>

namespace xm {

// The month before month (1..12): 12 before January. The attendance stored
// for a fee month is that of the month before it.
constexpr int previousMonth(int month) { return month == 1 ? 12 : month - 1; }

class Clock {
public:
    QDateTime now() const { return fixed_ ? *fixed_ : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
    // Stops the clock at a moment; nullopt lets it run again.
    void fix(std::optional<QDateTime> moment) { fixed_ = std::move(moment); }
    bool isFixed() const { return fixed_.has_value(); }

private:
    std::optional<QDateTime> fixed_;
};

}  // namespace xm
