#include "common/clock.h"

namespace xm {

namespace {
std::optional<QDateTime> g_fixed;
}

QDateTime Clock::now() { return g_fixed ? *g_fixed : QDateTime::currentDateTime(); }

void Clock::fix(std::optional<QDateTime> fixed) { g_fixed = fixed; }

}  // namespace xm
