#pragma once
// A kindergarten's worth of data for the tests that move, back up and
// restore whole databases, and what such a test compares: every row of every
// table, the money sums, and the fee results of every child.
#include <QDate>
#include <QString>
#include <QStringList>

namespace xm {
class Database;
class IniFile;
}  // namespace xm

namespace xm::test {

// Fee items, grades and classes, `children` children (every seventh with a
// photo holding every byte value), a month's payment with its lines for most
// of them, deposits and temporary receipts: amounts in fen that no double
// would keep exactly once summed.
void fillKindergarten(Database& db, int children);

// Every row of table as text (columns by name, lower case; photos in hex;
// NULL apart from an empty text), sorted: the same on either engine for the
// same data.
QStringList rowsOf(Database& db, const QString& table);

// The count and the sums of the money columns of the tables that hold money.
QStringList moneySums(Database& db);

// The fee results of every child for the month of date: the fee screen's
// lines, what is due and refunded, and the overview's total, one text per
// child.
QStringList feeResults(Database& db, const IniFile& ini, const QDate& date);

}  // namespace xm::test
