#pragma once
// The encrypted database file: SQLCipher's C API behind db/backend.h.
#include <QStringList>
#include <memory>

#include "db/backend.h"

namespace xm {

// Opens file keyed with key. readOnly opens an existing file for reading only;
// otherwise create says whether a missing file is made. Throws DbError.
std::unique_ptr<Backend> openSqlCipher(const QString& file, const QString& key, bool readOnly, bool create);

// Reads the year, month and day of a stored date text such as '2015-03-07',
// '2015-3-7' or '2015-03-07 09:05:02'; false when text is not one. The file's
// year/month/day functions and the reading of stored dates share it.
bool splitDateText(const unsigned char* text, int& y, int& m, int& d);

class Database;
// For copying whole tables (db/tablecopy.h): the views of the file, and the
// columns of table declared as whole numbers (money among them).
QStringList fileViewNames(Database& db);
QStringList fileWholeNumberColumns(Database& db, const QString& table);

}  // namespace xm
