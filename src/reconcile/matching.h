#pragma once
// Matching the lines of money received of a statement to the children's
// months (收款对账), each with the reason shown to the clerk:
//   - a payment code in the remark (fees/paymentcode.h) names the child and
//     the month: an exact match when the amount equals what the fee desk asks
//     for that month, otherwise a suggestion the clerk decides on;
//   - otherwise the payer's name (or a name in the remark) is the child's or
//     the parent's (yeda.mq), and the amount equals what is due for exactly
//     one open month of that child: a suggestion;
//   - otherwise the line is unmatched (the clerk may assign it by hand).
// A line whose transaction number was taken in before (dzjl) is done. What
// is due is the fee desk's own computation (the month's ticked lines and the
// opening balance still owed), worked out a month at a time for all children
// from one read of the data. No widgets here.
#include <QDate>
#include <QString>
#include <QVector>

#include "common/money.h"
#include "reconcile/statement.h"

namespace xm {

class Database;
class IniFile;

namespace reconcile {

enum class MatchKind {
    Exact,      // payment code and amount agree: ticked to be recorded
    Suggested,  // the clerk decides (ticks it)
    Unmatched,  // no child and month, or nothing to record for them
    Done,       // taken in before
};
// "相符", "建议", "未匹配", "已记录".
QString matchKindText(MatchKind kind);

struct LineMatch {
    int line = -1;  // index of the line in the statement
    MatchKind kind = MatchKind::Unmatched;
    QString xh, xm, bj;  // the child (empty: none)
    QDate month;         // first day of the month paid (invalid: none)
    Money due;           // what the fee desk asks for that month (when child and month are known)
    QString code;        // the payment code read from the line, if any
    QString reason;      // why, as the review list shows it
    QString lsh;         // Done: the receipt number of the payment that took the line in
    // What the clerk chose: record the line, and when its amount is below
    // what is due, record the difference as a discount (优惠).
    bool ticked = false;
    bool asDiscount = false;
    // Whether the line can be recorded for its child and month: something is
    // due and the amount is not above it.
    bool recordable(Money amount) const;
    // Whether the amount differs from what is due (recorded only as a discount).
    bool differs(Money amount) const { return amount != due; }
};

struct Reconciliation {
    AccountStatement statement;
    QVector<LineMatch> matches;  // one per line of money received, in the order of the file
    QVector<int> apart;          // the other lines (indexes into statement.lines), in the order of the file
    int count(MatchKind kind) const;
    const StatementLine& lineOf(const LineMatch& m) const { return statement.lines.at(m.line); }
    // The sum of the amounts of the lines with that kind of match.
    Money total(MatchKind kind) const;
};

// Matches every line of money received of the statement.
Reconciliation matchStatement(Database& db, const IniFile& ini, AccountStatement statement);

// The line index of the statement assigned by hand to child xh and the month
// of month: a suggestion (ticked when the amount equals what is due), or
// unmatched with the reason when nothing can be recorded for them.
LineMatch assignByHand(Database& db, const IniFile& ini, const AccountStatement& statement, int line, const QString& xh,
                       const QDate& month);

// Whether a payer's name (as a statement writes it, masked with "*" or
// not) is the name given.
bool sameName(const QString& payer, const QString& name);

}  // namespace reconcile
}  // namespace xm
