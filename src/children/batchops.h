#pragma once
// Changing many children at once: the batch class transfer (ticked children
// of one class into another grade and class) and the batch fee-item
// association (one common fee-item list for the ticked children). Each run
// is one transaction: either every ticked child changes or none.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "db/database.h"

namespace xm::children {

// ---- batch class transfer

// The children still at the kindergarten in grade and class, by student
// number; columns nj, bj, xh, xm.
QVector<Row> transferCandidates(Database& db, const QString& grade, const QString& cls);

// The checks before a transfer, in order; the message (caption "操作提示")
// of the first that fails, nullopt when all pass.
std::optional<QString> checkTransfer(const QString& fromGrade, const QString& fromClass, const QString& toGrade,
                                     const QString& toClass);
// The question asked before a transfer (caption "操作提示！").
QString transferQuestion(const QString& fromGrade, const QString& toGrade);

// Moves the children xhs into toGrade/toClass in one transaction. Returns the
// rows changed. Throws DbError (nothing changed) when the database refuses.
int transferChildren(Database& db, const QStringList& xhs, const QString& toGrade, const QString& toClass);

// ---- batch fee-item association

// The grade list's entry for every grade.
QString allGradesEntry();  // "全部"

// Fee items for the grade (allGradesEntry(): every item; a grade: its own
// items and those of "全部年级"), in table order; columns sfbm, sfxm, sfje,
// sflx, bz.
QVector<Row> feeItemsFor(Database& db, const QString& grade);

// Class names of a grade (allGradesEntry(): of every grade), in table order.
QStringList classesFor(Database& db, const QString& grade);

// Children still at the kindergarten for the association list: every child
// (grade allGradesEntry()), a grade's, or a class's (cls not empty and not
// allGradesEntry()); by student number; columns xh, xm, nj, bj.
QVector<Row> associationCandidates(Database& db, const QString& grade, const QString& cls = {});

// Gives every child of xhs the fee-item list made of codes (in this order,
// each once) in one transaction. Returns the rows changed. Throws
// std::invalid_argument when codes is empty and DbError (nothing changed)
// when the database refuses.
int associateFeeItems(Database& db, const QStringList& xhs, const QStringList& codes);

}  // namespace xm::children
