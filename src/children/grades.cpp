#include "children/grades.h"

#include <QHash>

#include "db/database.h"

namespace xm::children {

namespace {
QStringList column(Database& db, const QString& sql, const Params& params = {}) {
    QStringList r;
    for (const Row& row : db.query(sql, params)) r << row.value(0).toString();
    return r;
}
}  // namespace

QStringList gradeNames(Database& db) { return column(db, QStringLiteral("select njmc from nj order by id")); }

QStringList classNames(Database& db) { return column(db, QStringLiteral("select bjmc from bj order by id")); }

QStringList classNames(Database& db, const QString& grade) {
    return column(db, QStringLiteral("select bjmc from bj where njmc=? order by id"), {grade});
}

QString gradeOfClass(Database& db, const QString& cls) {
    const auto r = db.queryOne(QStringLiteral("select njmc from bj where bjmc=?"), {cls});
    return r ? r->text(QStringLiteral("njmc")) : QString();
}

QVector<GradeClasses> gradeClassTree(Database& db) {
    ReadTransaction read(db);
    QHash<QString, QStringList> classes;
    for (const Row& c : db.query(QStringLiteral("select njmc,bjmc from bj order by id")))
        classes[c.text(QStringLiteral("njmc"))] << c.text(QStringLiteral("bjmc"));
    QVector<GradeClasses> out;
    for (const QString& g : gradeNames(db)) out.push_back({g, classes.value(g)});
    return out;
}

}  // namespace xm::children
