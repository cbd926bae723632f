#pragma once
// Copying the program's data from one database into another through the
// database face, whatever engine serves either side: the encrypted file into
// a server, a server into a new encrypted file (backups), a backup into a
// server (restore). Every value goes as a bound parameter; whole numbers
// (money in ten-thousandths among them) stay whole, photos stay bytes.
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "db/database.h"

namespace xm {

// The tables copied from `from` into `to`: the tables (not views) both hold,
// sorted by name. A table only one side has (the server's schema version) is
// left out.
QStringList copiedTables(Database& from, Database& to);

// What a table holds, to compare two copies: its row count and the sum of
// every whole-number column (every money column among them), each as text
// ("" for a sum over no value).
struct TableTally {
    QString table;
    int64_t rows = 0;
    QStringList columns;  // the summed columns, lower case
    QStringList sums;
    bool operator==(const TableTally&) const = default;
};

// The tally of table in db over the columns given (every whole-number column
// of the table when empty).
TableTally tallyTable(Database& db, const QString& table, const QStringList& columns = {});

// The differences between the copies of the tables in a and b, one text per
// table that differs (rows or a column's sum); empty when they agree. The
// columns summed are the whole-number columns as the server declares them
// (as the file declares them when neither side is a server).
QStringList tableDifferences(Database& a, Database& b, const QStringList& tables);

// Replaces the rows of every copied table of `to` with the rows of `from`:
// inside one transaction of `to` (nothing changes when anything fails),
// reading `from` in one unchanging state, each table in id order in batches
// of batchRows. Before the commit the copies are compared table by table
// (rows, money sums); a difference throws DbError and nothing is kept.
// Returns the number of rows copied.
int64_t replaceAllTables(Database& from, Database& to, int batchRows = 500);

}  // namespace xm
