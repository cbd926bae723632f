#pragma once
// Taking statement lines in as payments (收款对账): each line the clerk
// ticked is recorded through the fee desk, as at the counter (the month's
// ticked lines, the same checks, a month paid meanwhile refused), one payment
// and one transaction per line, with the way of the statement and the line
// itself kept with the payment (dzjl) so that it is never taken in twice. An
// amount that is not what is due is never recorded unless the clerk chose a
// discount for it. No widgets here.
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "common/money.h"
#include "reconcile/matching.h"

namespace xm {

class Session;

namespace reconcile {

struct RecordOutcome {
    enum Kind {
        Recorded,  // written under lsh
        Already,   // the line was taken in before (by another seat or program meanwhile)
        Refused,   // not written: paid meanwhile, what is due changed, or the amount does not fit
        Failed,    // not written: the database failed
        Skipped,   // not ticked, or not to be recorded
    };
    Kind kind = Skipped;
    QString lsh;
    QString message;  // why, when not recorded
};
// "已记录", "已记录过", "未记录", "失败", "".
QString outcomeText(RecordOutcome::Kind kind);

// Records the line of match m (ticked, with a child and month) through a fee
// desk of session. What is due is worked out again: when it is no longer
// what the clerk saw (m.due), or the amount is above it, or below it without
// m.asDiscount, nothing is written. The session's messenger is left as it
// was; what the desk would have shown is the outcome's message.
RecordOutcome recordMatch(Session& session, const AccountStatement& statement, const LineMatch& m);

// Records the ticked matches of r (indexes into r.matches) one after the
// other; each(i, outcome) after each one (i: the index into which), until
// cancel is set. Returns the outcomes in the order of which (the ones not
// reached stay Skipped).
QVector<RecordOutcome> recordLines(Session& session, const Reconciliation& r, const QVector<int>& which,
                                   const std::function<void(int, const RecordOutcome&)>& each = {},
                                   const std::atomic<bool>* cancel = nullptr);

// A session for work away from the screen's thread: a connection of its own
// to the database of session (the same file with its key, or the same
// server), a copy of its settings, its user, working date and clock, and
// none of its outside services. A connection serves one thread at a time, so
// the worker gets its own and the screen keeps the session's. Throws DbError
// when the database cannot be opened.
std::unique_ptr<Session> workerSession(Session& session);

}  // namespace reconcile
}  // namespace xm
