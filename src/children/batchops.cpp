/*
 * Runs the batch class transfer and the batch fee-item association on the yeda table. The transfer
 * path is: transferCandidates lists the children of a class, checkTransfer validates the four
 * choices, transferQuestion words the confirmation, and transferChildren rewrites nj and bj. The
 * association path is: feeItemsFor and classesFor fill the choices, associationCandidates lists
 * the children, and associateFeeItems writes one joined sfgl value to each. Both writers use one
 * prepared statement inside a single transaction and return the summed row counts.
 */
#include "children/batchops.h"

#include <stdexcept>

#include "children/grades.h"
#include "children/yeedit.h"

namespace xm::children {

QVector<Row> transferCandidates(Database& db, const QString& grade, const QString& cls) {
    // Only rows with isly=0 are listed; id breaks ties between equal xh values.
    return db.query(QStringLiteral("select nj,bj,xh,xm from yeda where nj=? and bj=? and isly=0 order by xh,id"),
                    {grade, cls});
}

std::optional<QString> checkTransfer(const QString& fromGrade, const QString& fromClass, const QString& toGrade,
                                     const QString& toClass) {
    // A choice made only of spaces counts as missing. The first failing check, in the order
    // written, supplies the message.
    if (fromGrade.trimmed().isEmpty()) return QStringLiteral("请选择准备调到的年级。");
    if (fromClass.trimmed().isEmpty()) return QStringLiteral("请选择准备调到的班级。");
    if (toGrade.trimmed().isEmpty()) return QStringLiteral("请选择准备接收的年级。");
    if (toClass.trimmed().isEmpty()) return QStringLiteral("请选择准备接收的班级。");
    // Class names are unique across grades: the same name is the same class.
    if (fromClass == toClass) return QStringLiteral("调动前后班级相同。");
    return std::nullopt;
}

QString transferQuestion(const QString& fromGrade, const QString& toGrade) {
    return QStringLiteral("确认要把【") + fromGrade + QStringLiteral("】下已选定的幼儿调换到【") + toGrade +
           QStringLiteral("】吗?");
}

int transferChildren(Database& db, const QStringList& xhs, const QString& toGrade, const QString& toClass) {
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("update yeda set nj=?,bj=? where xh=?"));
    int changed = 0;
    for (const QString& xh : xhs) {
        // The statement is reset and rebound for each xh. An xh with no row adds 0, so the result
        // can be smaller than xhs.size().
        st.reset();
        st.bindAll({toGrade, toClass, xh});
        changed += st.run();
    }
    // The commit happens only after every update has run. A DbError thrown from run leaves the
    // loop before this line is reached.
    tx.commit();
    return changed;
}

QString allGradesEntry() { return QStringLiteral("全部"); }

QVector<Row> feeItemsFor(Database& db, const QString& grade) {
    // "全部" lists every fee item. A grade lists the items whose yybj is that grade or "全部年级".
    if (grade == allGradesEntry()) return db.query(QStringLiteral("select sfbm,sfxm,sfje,sflx,bz from sfxm order by id"));
    return db.query(QStringLiteral("select sfbm,sfxm,sfje,sflx,bz from sfxm where yybj=? or yybj=? order by id"),
                    {QStringLiteral("全部年级"), grade});
}

QStringList classesFor(Database& db, const QString& grade) {
    return grade == allGradesEntry() ? classNames(db) : classNames(db, grade);
}

QVector<Row> associationCandidates(Database& db, const QString& grade, const QString& cls) {
    const QString select = QStringLiteral("select xh,xm,nj,bj from yeda where isly=0");
    const QString order = QStringLiteral(" order by xh,id");
    // An empty grade is treated like "全部"; likewise an empty class or "全部" as class narrows only
    // by grade.
    if (grade == allGradesEntry() || grade.isEmpty()) return db.query(select + order);
    if (cls.isEmpty() || cls == allGradesEntry()) return db.query(select + QStringLiteral(" and nj=?") + order, {grade});
    return db.query(select + QStringLiteral(" and nj=? and bj=?") + order, {grade, cls});
}

int associateFeeItems(Database& db, const QStringList& xhs, const QStringList& codes) {
    const QString list = joinSfgl(codes);
    // The check comes before the transaction opens, so an empty code list touches nothing.
    if (list.isEmpty()) throw std::invalid_argument("no fee items");
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("update yeda set sfgl=? where xh=?"));
    int changed = 0;
    for (const QString& xh : xhs) {
        st.reset();
        st.bindAll({list, xh});
        changed += st.run();
    }
    tx.commit();
    return changed;
}

}  // namespace xm::children
