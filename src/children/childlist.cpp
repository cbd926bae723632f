#include "children/childlist.h"

#include <QHash>
#include <algorithm>

namespace xm::children {

namespace {

const char* const kSelect =
    "select xh as 学号,xm as 姓名,yesfzh as 幼儿身份证号,csny as 出生年月,xb as 性别,mz as 民族,jg as 籍贯,"
    "dzf as 是否独生子女,jkdaf as 健康档案是否在园,ybf as 是否参加医保,rysj as 入园时间,bj as 班级,mq as 家长,"
    "jzsfzh as 家长身份证号,jzgzdw as 家长工作单位,sj as 联系电话,jtdz as 家庭地址,email as 邮箱,"
    "kqcode as 考勤卡片ID,zkl as 保育费折扣,bydh as 备注1,bydh1 as 备注2  from yeda where ";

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
    // Three statements whatever the number of classes: grades, classes and the
    // active children, grouped here by class name.
    ReadTransaction read(db);
    // The children come from an index holding exactly these columns (read in
    // class order, a page holding many children); each class is put back in
    // the order its children were entered.
    struct Entry {
        int64_t id;
        TreeNode node;
    };
    QHash<QString, QVector<Entry>> entries;
    {
        Statement st = db.prepare(QStringLiteral("select id,bj,xm,xb from yeda where isly=0"));
        const QString male = QStringLiteral("男");
        QString cls;
        QVector<Entry>* into = nullptr;
        while (st.step()) {
            const QString bj = st.text(1);
            if (!into || bj != cls) {
                cls = bj;
                into = &entries[cls];
            }
            into->push_back({st.value(0).toLongLong(), {TreeNode::Kind::Child, st.text(2), st.text(3) == male, {}}});
        }
    }
    QHash<QString, QVector<TreeNode>> byClass;
    byClass.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        std::sort(it->begin(), it->end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
        QVector<TreeNode>& nodes = byClass[it.key()];
        nodes.reserve(it->size());
        for (Entry& e : *it) nodes.push_back(std::move(e.node));
    }
    QHash<QString, QVector<TreeNode>> classesByGrade;
    for (const Row& c : db.query(QStringLiteral("select njmc,bjmc from bj order by id"))) {
        TreeNode cn{TreeNode::Kind::Class, c.text("bjmc"), false, {}};
        cn.children = byClass.value(cn.text);
        classesByGrade[c.text("njmc")].push_back(std::move(cn));
    }
    QVector<TreeNode> grades;
    for (const Row& g : db.query(QStringLiteral("select njmc from nj order by id"))) {
        TreeNode gn{TreeNode::Kind::Grade, g.text("njmc"), false, {}};
        gn.children = classesByGrade.value(gn.text);
        grades.push_back(std::move(gn));
    }
    return grades;
}

QVector<Row> listChildren(Database& db, const ListSource& s) {
    ReadTransaction read(db);
    QString sql = QString::fromUtf8(kSelect);
    Params p;
    switch (s.kind) {
    case ListSource::Kind::All:
        // Every row is read: straight through the table in its own order,
        // rather than through an index and a sort.
        sql += QStringLiteral("+isly=0");
        break;
    case ListSource::Kind::Grade:
        sql += QStringLiteral("nj=? and isly=0");
        p << s.value;
        break;
    case ListSource::Kind::Class:
        sql += QStringLiteral("bj=? and isly=0");
        p << s.value;
        break;
    case ListSource::Kind::Child:
        sql += QStringLiteral("xm=? and isly=0");
        p << s.value;
        break;
    case ListSource::Kind::Search: {
        // The children found are picked from the search index, then read.
        const QString pattern = containsPattern(s.value);
        sql += QStringLiteral("id in (select id from yeda where (bm like ? escape '\\' or xm like ? escape '\\') and isly=0)");
        p << pattern << pattern;
        break;
    }
    }
    return db.query(sql + QStringLiteral(" order by id"), p);
}

QStringList listLine(const Row& row, int n) {
    static const QStringList fields = listFieldNames();
    static const int childId = int(fields.indexOf(QStringLiteral("幼儿身份证号")));
    static const int parentId = int(fields.indexOf(QStringLiteral("家长身份证号")));
    const QStringList columns = row.columns();
    QStringList line;
    line.reserve(fields.size() + 1);
    line << QString::number(n);
    for (int i = 0; i < fields.size(); ++i) {
        // Rows of listChildren hold the fields in this order: no look-up by name.
        const bool inPlace = i < columns.size() && columns[i] == fields[i];
        QString t = inPlace ? row.value(i).toString() : row.text(fields[i]);
        if (i == childId || i == parentId) {
            if (t.trimmed().isEmpty())
                t.clear();
            else
                t.prepend(QChar(i == childId ? 0x2018 : 0x2019));
        }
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
