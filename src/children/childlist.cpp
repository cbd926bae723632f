#include "children/childlist.h"

#include <QSet>
#include <algorithm>

#include "children/grades.h"

namespace xm::children {

namespace {

#define XM_REGISTER_FIELDS                                                                                   \
    "xh as 学号,xm as 姓名,yesfzh as 幼儿身份证号,csny as 出生年月,xb as 性别,mz as 民族,jg as 籍贯,"               \
    "dzf as 是否独生子女,jkdaf as 健康档案是否在园,ybf as 是否参加医保,rysj as 入园时间,bj as 班级,mq as 家长,"   \
    "jzsfzh as 家长身份证号,jzgzdw as 家长工作单位,sj as 联系电话,jtdz as 家庭地址,email as 邮箱,"                 \
    "kqcode as 考勤卡片ID,zkl as 保育费折扣,bydh as 备注1,bydh1 as 备注2"

const char* const kSelect = "select " XM_REGISTER_FIELDS "  from yeda where ";
// The same fields and the child's id after them.
const char* const kSelectWithId = "select " XM_REGISTER_FIELDS ",id from yeda where ";

// The condition choosing the source's children; its values go into p.
QString condition(const ListSource& s, Params& p) {
    switch (s.kind) {
    case ListSource::Kind::All:
        // Every row is read: straight through the table in its own order,
        // rather than through an index and a sort.
        return QStringLiteral("+isly=0");
    case ListSource::Kind::Grade:
        p << s.value;
        return QStringLiteral("nj=? and isly=0");
    case ListSource::Kind::Class:
        p << s.value;
        return QStringLiteral("bj=? and isly=0");
    case ListSource::Kind::Child:
        p << s.value;
        return QStringLiteral("xm=? and isly=0");
    case ListSource::Kind::Search: {
        // The children found are picked from the search index, then read.
        const QString pattern = containsPattern(s.value);
        p << pattern << pattern;
        return QStringLiteral(
            "id in (select id from yeda where (bm like ? escape '\\' or xm like ? escape '\\') and isly=0)");
    }
    }
    return {};
}

}  // namespace

QStringList listFieldNames() {
    return {QStringLiteral("学号"),   QStringLiteral("姓名"),         QStringLiteral("幼儿身份证号"),
            QStringLiteral("出生年月"), QStringLiteral("性别"),         QStringLiteral("民族"),
            QStringLiteral("籍贯"),   QStringLiteral("是否独生子女"), QStringLiteral("健康档案是否在园"),
            QStringLiteral("是否参加医保"), QStringLiteral("入园时间"), QStringLiteral("班级"),
            QStringLiteral("家长"),   QStringLiteral("家长身份证号"), QStringLiteral("家长工作单位"),
            QStringLiteral("联系电话"), QStringLiteral("家庭地址"),     QStringLiteral("邮箱"),
            QStringLiteral("考勤卡片ID"), QStringLiteral("保育费折扣"), QStringLiteral("备注1"),
            QStringLiteral("备注2")};
}

QStringList listHeaders() {
    return {QStringLiteral("序号"),   QStringLiteral("学号"),         QStringLiteral("姓名"),
            QStringLiteral("幼儿身份证号"), QStringLiteral("出生年月"), QStringLiteral("性别"),
            QStringLiteral("民族"),   QStringLiteral("籍贯"),         QStringLiteral("是否独生子女"),
            QStringLiteral("健康档案是否在园"), QStringLiteral("是否参加医保"), QStringLiteral("入园时间"),
            QStringLiteral("班级"),   QStringLiteral("家长"),         QStringLiteral("家长身份证号"),
            QStringLiteral("家长工作单位"), QStringLiteral("联系电话"), QStringLiteral("家庭地址"),
            QStringLiteral("邮箱"),   QStringLiteral("考勤卡版ID"),   QStringLiteral("保育费折扣"),
            QStringLiteral("备注一"), QStringLiteral("备注二")};
}

QVector<TreeNode> buildTree(Database& db) {
    // A fixed number of statements whatever the number of classes: the grades
    // with their classes, and the classes that have an active child (each
    // asks the index on (bj, isly)). The cost grows with the classes, not
    // with the children.
    ReadTransaction read(db);
    QSet<QString> occupied;
    {
        Statement st = db.prepare(QStringLiteral(
            "select bjmc from bj where exists(select 1 from yeda where yeda.bj=bj.bjmc and yeda.isly=0)"));
        while (st.step()) occupied.insert(st.text(0));
    }
    QVector<TreeNode> grades;
    for (const GradeClasses& g : gradeClassTree(db)) {
        TreeNode gn{TreeNode::Kind::Grade, g.grade, false, false, {}};
        gn.children.reserve(g.classes.size());
        for (const QString& c : g.classes)
            gn.children.push_back({TreeNode::Kind::Class, c, false, occupied.contains(c), {}});
        grades.push_back(std::move(gn));
    }
    return grades;
}

QVector<TreeNode> classChildren(Database& db, const QString& cls) {
    // The class's entries of the index on (bj, isly) come in id order.
    Statement st = db.prepare(QStringLiteral("select xm,xb from yeda where bj=? and isly=0 order by id"));
    st.bind(1, cls);
    const QString male = QStringLiteral("男");
    QVector<TreeNode> out;
    while (st.step()) out.push_back({TreeNode::Kind::Child, st.text(0), st.text(1) == male, false, {}});
    return out;
}

QVector<Row> listChildren(Database& db, const ListSource& s) {
    ReadTransaction read(db);
    Params p;
    const QString sql = QString::fromUtf8(kSelect) + condition(s, p);
    return db.query(sql + QStringLiteral(" order by id"), p);
}

ListPage listPage(Database& db, const ListSource& s, int64_t afterId, int limit, int firstNumber) {
    ReadTransaction read(db);
    Params p;
    // Pages follow the id: each is a range of the table (or of the index
    // chosen), so a page costs the same wherever it lies.
    const QString sql = QString::fromUtf8(kSelectWithId) + QLatin1Char('(') + condition(s, p) +
                        QStringLiteral(") and id>? order by id limit ?");
    p << QVariant::fromValue<qlonglong>(afterId) << limit + 1;
    Statement st = db.prepare(sql);
    st.bindAll(p);
    ListPage page;
    const int idColumn = int(listFieldNames().size());
    while (st.step()) {
        if (page.lines.size() == limit) {
            page.more = true;
            break;
        }
        page.lines.push_back(listLine(st.row(), firstNumber + int(page.lines.size())));
        page.ids.push_back(st.value(idColumn).toLongLong());
    }
    return page;
}

int countChildren(Database& db, const ListSource& s) {
    Params p;
    QString where = condition(s, p);
    // Counting needs no row of the table: the index on isly answers.
    if (s.kind == ListSource::Kind::All) where = QStringLiteral("isly=0");
    return db.scalar(QStringLiteral("select count(*) from yeda where ") + where, p).toInt();
}

QStringList listLine(const Row& row, int n) {
    static const QStringList fields = listFieldNames();
    static const int childId = int(fields.indexOf(QStringLiteral("幼儿身份证号")));
    static const int parentId = int(fields.indexOf(QStringLiteral("家长身份证号")));
    const QStringList columns = row.columns();
    // Rows of listChildren hold the fields in this order: no look-up by name.
    // The rows of one statement share their column list, which is compared
    // with the fields once (and held, so that its storage is not reused by
    // another list while it is the one known).
    thread_local QStringList inPlaceColumns;
    if (columns.constData() != inPlaceColumns.constData()) {
        const bool same = columns.size() >= fields.size() && std::equal(fields.begin(), fields.end(), columns.begin());
        inPlaceColumns = same ? columns : QStringList();
    }
    const bool allInPlace = !inPlaceColumns.isEmpty() && columns.constData() == inPlaceColumns.constData();
    QStringList line;
    line.reserve(fields.size() + 1);
    line << QString::number(n);
    for (int i = 0; i < fields.size(); ++i) {
        const bool inPlace = allInPlace || (i < columns.size() && columns[i] == fields[i]);
        QString t = inPlace ? row.value(i).toString() : row.text(fields[i]);
        // Identity numbers as they are: a spreadsheet gets them as text
        // (codes, see common/xls.h), with no mark in front.
        if ((i == childId || i == parentId) && t.trimmed().isEmpty()) t.clear();
        line << t;
    }
    return line;
}

int markLeft(Database& db, const QString& xh) {
    // Student numbers are unique; should two rows ever share one, neither is
    // touched rather than both.
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("update yeda set isly=1 where xh=? and isly=0"), {xh});
    if (n == 1) tx.commit();
    return n;
}

QVector<Row> pickerSearch(Database& db, const QString& t) {
    const QString pattern = containsPattern(t);
    return db.query(QStringLiteral("select xm as 姓名,xb as 性别,xh as 学号,nj as 年级,bj as 班级 from yeda "
                                   "where (isly=0) and (xm like ? escape '\\' or bm like ? escape '\\') order by id"),
                    {pattern, pattern});
}

}  // namespace xm::children
