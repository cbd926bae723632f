#pragma once
// The running numbers: receipts, deposits, students, goods and vouchers, and
// the counter of those handed out so far. Table bhb keeps, per kind of number
// (lb) and period or category (qz), the highest number ever handed out (zdh).
// Deleting rows never lowers it, so a receipt, deposit, student, goods or
// voucher number is never handed out twice, whatever is deleted or cleared
// afterwards. The start-up migration creates the table and fills it from the
// numbers already in use anywhere (deleted payments included).
#include <QDateTime>
#include <QString>

namespace xm {

class Database;

enum class NumberKind {
    Receipt,  // lsh of jfjl (fee payments and temporary receipts): "YYYYMM" + running number
    Deposit,  // lsh of yjgl: "YYYY" + running number
    Student,  // xh of yeda: "YYYY" + running number
    Goods,    // hwbm of kcb: category + running number
    Voucher,  // lsh of wplqlsb: the moment of issuing, "yyyyMMddHHmmsszzz"
};

// The counter table.
inline QString counterTable() { return QStringLiteral("bhb"); }
// Its definition (the migration's statement).
QString counterTableSql();

// Whether number a is higher than b as running numbers compare: the longer
// one, or at equal length the greater text.
bool numberAbove(const QString& a, const QString& b);

// The highest number of the kind beginning with prefix in use anywhere: the
// counter and every table that holds such numbers (trimmed); empty when none.
QString highestNumberUsed(Database& db, NumberKind kind, const QString& prefix);

// Raises the counter of (kind, prefix) to number unless it is already as high.
// Run it in the transaction that stores the number, so that both stand or
// fall together.
void noteNumberUsed(Database& db, NumberKind kind, const QString& prefix, const QString& number);

// Makes the numbers of the kind beginning with prefix this transaction's
// alone until it ends: another seat drawing one waits here, and then sees the
// number this one stored. Call it inside a transaction, before reading the
// highest number used.
void lockNumbers(Database& db, NumberKind kind, const QString& prefix);

// Creates the counter table, filled from the numbers in use, in one
// transaction (the start-up migration). False when it exists already.
bool createNumberCounters(Database& db);

// Running numbers, from the clock of the database's session. A number is
// drawn: the one after the highest ever handed out (kept in the counter table,
// below, which no deletion lowers) or still in use anywhere, and the
// counter is raised in the same transaction, the caller's when it has one, so
// that the number and the row that uses it are stored together.
// Throw std::runtime_error (Chinese text) when the running part is used up
// (e.g. receipt 99999 of a month) or the highest stored number is not a number.
QString getlsh(Database& db);                              // receipt: YYYYMM + 5 digits
QString getyjlsh(Database& db);                            // deposit: YYYY + 4 digits
QString getxh(Database& db);                               // student: YYYY + 4 digits
QString getspid(Database& db, const QString& category);    // goods: category + 4 digits, >= 8 digits
// The number the next draw would hand out, reserving nothing (to show it).
QString peeklsh(Database& db);
QString peekyjlsh(Database& db);
QString peekxh(Database& db);
QString peekspid(Database& db, const QString& category);
// A student number stored without being drawn (typed, or shown by peekxh
// and saved later) is counted as handed out.
void notexh(Database& db, const QString& xh);
// The moment that names a new goods voucher ("yyyyMMddHHmmsszzz"): at, or
// the first millisecond after every voucher number handed out before.
QDateTime drawVoucherMoment(Database& db, const QDateTime& at);

}  // namespace xm
