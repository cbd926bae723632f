#pragma once
// The running numbers handed out so far. Table bhb keeps, per kind of number
// (lb) and period or category (qz), the highest number ever handed out (zdh).
// Deleting rows never lowers it, so a receipt, deposit, student, goods or
// voucher number is never handed out twice, whatever is deleted or cleared
// afterwards. The start-up migration creates the table and fills it from the
// numbers already in use anywhere (deleted payments included).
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

}  // namespace xm
