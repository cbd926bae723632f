#pragma once
// Test data shared by the tests of fees, payments and screens: fee items and
// children written straight into a program folder's database.
#include <QDate>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>

#include "common/money.h"

namespace xm {
class Database;
}

namespace xm::test {

// A fee item (sfxm) charged in the months marked '1' in months (January
// first); an item without an amount is stored with NULL.
void addFeeItem(Database& db, const QString& sfbm, const QString& sfxm, std::optional<Money> sfje,
                const QString& yybj = QStringLiteral("全部年级"),
                const QString& months = QStringLiteral("111111111111"));

// A child (yeda row). Fields left empty are stored as NULL; days holds the
// month columns a1..a12 that are set.
struct ChildRow {
    QString xh;
    QString xm;
    QString bm;  // initials
    QString nj = QStringLiteral("小班");
    QString bj = QStringLiteral("小一班");
    QString sfgl;  // the child's fee item codes, comma separated
    QString kqcode;
    QVariant rysj;  // date of entry
    QVariant zkl;   // discount, 8.5 = 8.5 折
    int isly = 0;   // 1: has left
    std::map<int, int> days;
    QString mq = QStringLiteral("家长");
    QString sj = QStringLiteral("139");
};
void addChild(Database& db, const ChildRow& c);

}  // namespace xm::test

namespace xm::test {

// Makes every insert (or, with column set, every update of that column) into
// table fail with message while the SQL condition when holds for the new row
// (written with new.<column>), on either back end: how the tests make a write
// fail half way. The failure stays until dropRefusal(db, name).
void refuseWrites(Database& db, const QString& name, const QString& table, const QString& when,
                  const QString& message, const QString& column = {});
void dropRefusal(Database& db, const QString& name, const QString& table);

// The first column of every row of sql, joined by ',' in the order the query
// gives: a table's contents in one text, to compare before and after.
QString joinedColumn(Database& db, const QString& sql);

}  // namespace xm::test
