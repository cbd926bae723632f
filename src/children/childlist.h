#pragma once
// The children still at the kindergarten as the child management screen, the
// attendance screen and the child picker show them: the grade/class/child
// tree, the 23-column register list, the name search, and marking a child as
// having left (isly = 1). Children who have left appear in none of these.
#include <QString>
#include <QStringList>
#include <QVector>

#include "db/database.h"

namespace xm::children {

// One node of the tree: a grade holds classes, a class holds children.
struct TreeNode {
    enum class Kind { Grade, Class, Child };
    Kind kind = Kind::Grade;
    QString text;              // njmc, bjmc or xm
    bool male = false;         // children: xb is "男"
    bool hasChildren = false;  // classes: the class has an active child
    QVector<TreeNode> children;
};

// Grades in table order and their classes (by njmc), each class saying
// whether it has active children (by class name alone: class names are unique
// across grades) but not holding them: those are read when the class is
// opened (classChildren), so the tree costs what its classes cost.
QVector<TreeNode> buildTree(Database& db);
// The active children of the class cls, in the order they were entered.
QVector<TreeNode> classChildren(Database& db, const QString& cls);

// What the list shows.
struct ListSource {
    enum class Kind { All, Grade, Class, Child, Search };
    Kind kind = Kind::All;
    QString value;  // grade, class, child name or search text
    static ListSource all() { return {}; }
    static ListSource grade(const QString& v) { return {Kind::Grade, v}; }
    static ListSource cls(const QString& v) { return {Kind::Class, v}; }
    static ListSource child(const QString& v) { return {Kind::Child, v}; }
    static ListSource search(const QString& v) { return {Kind::Search, v}; }
};

// The 22 fields of the register under their Chinese names (学号, 姓名,
// 幼儿身份证号 ... 备注2), in that order.
QStringList listFieldNames();
// The 23 grid headers ("序号", "学号", ... "备注二").
QStringList listHeaders();

// The active children of the source, fields as listFieldNames().
QVector<Row> listChildren(Database& db, const ListSource& source);
// One grid line (23 cells) of a register row: running number n, then each
// field's text; the child's identity number is prefixed with "‘" and the
// parent's with "’" when not blank, so a spreadsheet keeps them as text.
QStringList listLine(const Row& row, int n);

// A page of the register as grid lines: the children of the source after the
// child afterId (in id order), at most limit of them, numbered from firstNumber.
struct ListPage {
    QVector<QStringList> lines;  // as listLine
    QVector<int64_t> ids;        // each line's child
    bool more = false;           // children follow the page
};
ListPage listPage(Database& db, const ListSource& source, int64_t afterId, int limit, int firstNumber);
// How many children the source lists.
int countChildren(Database& db, const ListSource& source);


// Marks the child xh as having left. Returns the rows changed; the change is
// kept only when exactly one row changed.
int markLeft(Database& db, const QString& xh);

// The child picker's search: active children whose name or initials contain
// t; columns 姓名, 性别, 学号, 年级, 班级.
QVector<Row> pickerSearch(Database& db, const QString& t);

}  // namespace xm::children
