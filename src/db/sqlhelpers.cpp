#include "db/sqlhelpers.h"

namespace xm {

bool addtable(Database& db, const QString& createSql, const QString& table) {
    if (db.hasTable(table)) return false;
    db.exec(createSql);
    return true;
}

bool updatetable(Database& db, const QString& alterSql, const QString& table, const QString& column) {
    if (db.hasColumn(table, column)) return false;
    db.exec(alterSql);
    return true;
}

void isnewnjbj(Database& db) {
    const QString nj = QStringLiteral("新生年级");
    const QString bj = QStringLiteral("新生班级");
    if (!db.exists(QStringLiteral("select * from nj where njmc=?"), {nj}))
        db.exec(QStringLiteral("insert into nj(njmc) values(?)"), {nj});
    if (!db.exists(QStringLiteral("select * from bj where bjmc=?"), {bj}))
        db.exec(QStringLiteral("insert into bj(bjmc,njmc) values(?,?)"), {bj, nj});
}

bool isnj(Database& db) { return db.exists(QStringLiteral("select * from nj")); }

}  // namespace xm
