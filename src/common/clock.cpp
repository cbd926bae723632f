#include "common/clock.h"

#include "db/database.h"

namespace xm {

namespace {
std::optional<QDateTime> g_fixed;
}

QDateTime Clock::now() { return g_fixed ? *g_fixed : QDateTime::currentDateTime(); }

void Clock::set(std::optional<QDateTime> fixed) {
    g_fixed = fixed;
    Database::setToday(fixed ? std::optional<QDate>(fixed->date()) : std::nullopt);
}

}  // namespace xm
