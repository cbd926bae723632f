#pragma once
// Small database routines shared by many screens.
#include <QString>

#include "db/database.h"

namespace xm {

// Creates table (with createSql) unless a table of that name exists (any letter case).
// True when the statement ran.
bool addtable(Database& db, const QString& createSql, const QString& table);
// Adds a column (with alterSql) unless the table has it (any letter case).
bool updatetable(Database& db, const QString& alterSql, const QString& table, const QString& column);

// Makes sure the grade "新生年级" and the class "新生班级" exist.
void isnewnjbj(Database& db);
// True when at least one grade exists.
bool isnj(Database& db);

}  // namespace xm
