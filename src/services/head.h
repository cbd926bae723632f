#pragma once
// Shared helpers used by many screens: running numbers, pinyin initials,
// amounts in Chinese capitals, date/text helpers and file helpers.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "common/clock.h"
#include "common/money.h"

namespace xm {

class Database;
class Session;

// Running numbers, from the clock of the database's session. A number is
// drawn: the one after the highest ever handed out (kept in the counter table,
// db/counters.h, which no deletion lowers) or still in use anywhere, and the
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

// Pinyin initials of a name from config/hzpy.ini of the program folder
// (folder, ending in '/'); characters without an entry add nothing.
QString get_namepy(const QString& name, const QString& folder);

// An amount in Chinese capital numerals as printed on receipts.
QString ToBigRMB(Money amount);

// "yyyy-m-d h:n:s" (one or two digits for month, day and time parts).
// Throws std::invalid_argument on text that is not a date.
QDateTime StringToDatetime(const QString& text);
inline QVariant var_IIF(bool condition, const QVariant& a, const QVariant& b) { return condition ? a : b; }
inline QString var_LeftStr(const QString& s, int n) { return s.left(n); }
inline QString var_RightStr(const QString& s, int n) { return s.right(n); }
// The month before the date's month (12 for January).
inline int get_yf(const QDate& d) { return previousMonth(d.month()); }

// Opens an address or file with the system's default program.
bool openurl(const QString& address);
// A new unique name in the temporary folder, prefix "~SM"; the file does not exist.
QString GetTempPathFileName();
// Backup, restore and compaction: services/backup.h.

}  // namespace xm
