#pragma once
// Grades and classes as every picker and tree shows them: names in the order
// they were entered, the classes of a grade, the grade of a class, and the
// grade/class tree read in a fixed number of statements.
#include <QString>
#include <QStringList>
#include <QVector>

namespace xm {
class Database;
}

namespace xm::children {

// Every grade (njmc).
QStringList gradeNames(Database& db);
// Every class (bjmc).
QStringList classNames(Database& db);
// The classes of one grade.
QStringList classNames(Database& db, const QString& grade);
// The grade of a class; empty when there is no such class.
QString gradeOfClass(Database& db, const QString& cls);

// A grade with its classes.
struct GradeClasses {
    QString grade;
    QStringList classes;
};
// Every grade with its classes: two statements whatever their number.
QVector<GradeClasses> gradeClassTree(Database& db);

}  // namespace xm::children
