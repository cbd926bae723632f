// Fixing the clock also fixes the database's SQL function date(): the part of
// the clock that knows the database lives here, above the base.
#include "common/clock.h"
#include "db/database.h"

namespace xm {

void Clock::set(std::optional<QDateTime> fixed) {
    fix(fixed);
    Database::setToday(fixed ? std::optional<QDate>(fixed->date()) : std::nullopt);
}

}  // namespace xm
