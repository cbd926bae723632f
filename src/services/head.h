#pragma once
// Shared helpers used by many screens: pinyin initials, amounts in Chinese
// capitals, date/text helpers and file helpers. Running numbers: db/numbers.h.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "common/clock.h"
#include "common/folders.h"
#include "common/money.h"

namespace xm {

class Database;
class Session;

// Pinyin initials of a name from the program's config/hzpy.ini (the data
// folder's copy when the office put one there); characters without an entry
// add nothing.
QString get_namepy(const QString& name, const ProgramFolders& folders);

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
