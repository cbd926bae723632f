#pragma once
// Work that only one seat of a server installation may do at a time: settling
// a day and clearing data. The lock is the server's (an advisory lock of the
// connection), so it holds across the seats' programs; on the file the single
// program of the PC and the file's own lock do it already.
#include <QString>

#include "db/database.h"

namespace xm {

// Another seat is doing the work; nothing was changed.
class SeatBusy : public DbError {
public:
    SeatBusy();
};

class SeatLock {
public:
    // Takes the lock, or throws SeatBusy at once when another seat holds it.
    explicit SeatLock(Database& db);
    SeatLock(const SeatLock&) = delete;
    SeatLock& operator=(const SeatLock&) = delete;
    ~SeatLock();

private:
    Database* db_ = nullptr;  // set while the lock is held
};

}  // namespace xm
