#include "db/seatlock.h"

namespace xm {

namespace {
// The program's number among the server's advisory locks (the first key) and
// the settling and clearing lock's (the second).
constexpr int kProgramLocks = 2020437614;
constexpr int kSettleOrClear = 1;
}  // namespace

SeatBusy::SeatBusy()
    : DbError(QStringLiteral("另一台电脑正在结算或清空数据，请等它完成后再试。"), dbcode::Busy) {}

SeatLock::SeatLock(Database& db) {
    if (!db.isServer()) return;
    const bool got = db.scalar(QStringLiteral("select pg_try_advisory_lock(?::integer, ?::integer)"),
                               {kProgramLocks, kSettleOrClear})
                         .toLongLong() != 0;
    if (!got) throw SeatBusy();
    db_ = &db;
}

SeatLock::~SeatLock() {
    if (!db_) return;
    try {
        // Outside a failed transaction; a lost connection has let go of it anyway.
        db_->scalar(QStringLiteral("select pg_advisory_unlock(?::integer, ?::integer)"), {kProgramLocks, kSettleOrClear});
    } catch (const DbError&) {
    }
}

}  // namespace xm
