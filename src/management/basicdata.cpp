#include "management/basicdata.h"

#include "children/grades.h"
#include "common/money.h"
#include "db/database.h"

namespace xm::basicdata {

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList monthHeaders() {
    return {s("一月"), s("二月"), s("三月"), s("四月"), s("五月"), s("六月"),
            s("七月"), s("八月"), s("九月"), s("十月"), s("十一月"), s("十二月")};
}

QStringList monthColumns() {
    QStringList c;
    for (int i = 1; i <= 12; ++i) c << QStringLiteral("a%1").arg(i);
    return c;
}

QString cell(const QStringList& row, int i) { return i < row.size() ? row[i] : QString(); }

}  // namespace

const PageInfo& pageInfo(int page) {
    static const PageInfo pages[kPageCount] = {
        {s("年级设置"), QStringLiteral("nj"), {s("年    级"), s("备    注")}, {QStringLiteral("njmc"), QStringLiteral("bz")},
         s("当前操作：年级设置")},
        {s("班级设置"), QStringLiteral("bj"), {s("年    级"), s("班    级"), s("备    注")},
         {QStringLiteral("njmc"), QStringLiteral("bjmc"), QStringLiteral("bz")}, s("当前操作：班设置")},
        {s("收费周期设置"), QStringLiteral("sflx"), {s("收费周期"), s("备    注")}, {QStringLiteral("sflx"), QStringLiteral("bz")},
         s("当前操作：收费类型设置")},
        {s("收费项目"), QStringLiteral("sfxm"),
         QStringList{s("收费编码"), s("收费项目"), s("收费金额"), s("收费周期"), s("备     注")} + monthHeaders() +
             QStringList{s("适用年级"), s("打印组别")},
         QStringList{QStringLiteral("sfbm"), QStringLiteral("sfxm"), QStringLiteral("sfje"), QStringLiteral("sflx"),
                     QStringLiteral("bz")} +
             monthColumns() + QStringList{QStringLiteral("yybj"), QStringLiteral("printwz")},
         s("当前操作：收费项目设置")},
    };
    return pages[page < 0 || page >= kPageCount ? 0 : page];
}

GridRows loadPage(Database& db, int page) {
    const PageInfo& info = pageInfo(page);
    GridRows rows;
    const QVector<Row> result =
        db.query(QStringLiteral("select %1 from %2 order by id").arg(info.columns.join(QLatin1Char(',')), info.table));
    for (const Row& r : result) {
        QStringList texts;
        for (int c = 0; c < info.columns.size(); ++c) {
            if (page == FeeItems && c == FeeAmount)
                texts << (r.isNull(info.columns[c]) ? QString() : r.money(info.columns[c]).toPlain());
            else
                texts << r.text(info.columns[c]);
        }
        rows << texts;
    }
    return rows;
}

SaveResult savePage(Database& db, int page, const GridRows& rows) {
    const PageInfo& info = pageInfo(page);
    SaveResult res;

    // Rows that are saved, with their values bound in column order.
    QVector<QVariantList> values;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        if (cell(row, 0).trimmed().isEmpty()) continue;
        QVariantList v;
        for (int c = 0; c < info.columns.size(); ++c) v << cell(row, c);
        if (page == FeeItems) {
            const QString code = cell(row, FeeCode);
            if (code.size() > kMaxFeeCodeLength) {
                res.message = s("第%1行的收费编码“%2”超过%3个字符，请改短后再保存。").arg(i + 1).arg(code).arg(kMaxFeeCodeLength);
                res.caption = s("操作提示");
                return res;
            }
            const QString amount = cell(row, FeeAmount).trimmed();
            if (amount.isEmpty()) {
                v[FeeAmount] = QVariant();
            } else if (Money::hasMoreThanCents(amount)) {
                res.message = s("第%1行的收费金额“%2”超过两位小数，请输入到分为止的金额后再保存。").arg(i + 1).arg(amount);
                res.caption = s("操作提示");
                return res;
            } else if (const auto m = Money::parseTyped(amount)) {
                v[FeeAmount] = QVariant::fromValue(*m);
            } else {
                res.message = s("第%1行的收费金额“%2”不是有效的金额，请修改后再保存。").arg(i + 1).arg(amount);
                res.caption = s("操作提示");
                return res;
            }
        }
        values << v;
    }

    QStringList marks;
    for (int c = 0; c < info.columns.size(); ++c) marks << QStringLiteral("?");
    const QString insert = QStringLiteral("insert into %1(%2) values(%3)")
                               .arg(info.table, info.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    try {
        Transaction tx(db);
        db.exec(QStringLiteral("delete from %1").arg(info.table));
        for (const QVariantList& v : values) db.exec(insert, v);
        tx.commit();
    } catch (const DbError&) {
        return res;  // rolled back: the table keeps its rows
    }
    res.ok = true;
    res.saved = int(values.size());
    return res;
}

bool feeCodeInUse(Database& db, const QString& code) {
    return db.exists(QStringLiteral("select sfgl from yeda where sfgl like ? and isly=0"),
                     {QStringLiteral("%") + code + QStringLiteral("%")});
}

DeleteResult deleteRow(Database& db, int page, const QStringList& row) {
    DeleteResult r;
    switch (page) {
    case Grades: {
        const QString grade = cell(row, 0);
        const qint64 n = db.scalar(QStringLiteral("select count(*) as njs from yeda where nj = ? and isly=0"), {grade})
                             .toLongLong();
        if (n > 0) {
            r.message = grade + s("下还有班级信息，不能删除该年级。");
            r.caption = s("信息提示");
            return r;
        }
        db.exec(QStringLiteral("delete from nj where njmc=?"), {grade});
        r.removeRow = true;
        return r;
    }
    case Classes: {
        const QString cls = cell(row, 1);
        const qint64 n = db.scalar(QStringLiteral("select count(*) as bjs from yeda where bj = ? and isly=0"), {cls})
                             .toLongLong();
        if (n > 0) {
            r.message = cls + s("下还有") + QString::number(n) + s("名幼儿信息，不能删除该班级。");
            r.caption = s("信息提示");
            return r;
        }
        db.exec(QStringLiteral("delete from bj where bjmc=?"), {cls});
        r.removeRow = true;
        return r;
    }
    case Periods:
        r.removeRow = true;
        return r;
    case FeeItems: {
        const QString code = cell(row, FeeCode);
        if (code.trimmed().isEmpty()) {
            r.removeRow = true;
            return r;
        }
        if (feeCodeInUse(db, code)) {
            r.message = s("该收费项目上已有幼儿关联收费，不能删除。");
            r.caption = s("操作提示");
            return r;
        }
        removeFeeCodeFromChildren(db, code, cell(row, FeeGrade));
        r.removeRow = true;
        return r;
    }
    default:
        return r;
    }
}

int removeFeeCodeFromChildren(Database& db, const QString& code, const QString& grade) {
    Transaction tx(db);
    const QVector<Row> children =
        grade.contains(s("全部"))
            ? db.query(QStringLiteral("select xh,sfgl from yeda where isly=0"))
            : db.query(QStringLiteral("select xh,sfgl from yeda where nj=? and isly=0"), {grade});
    int changed = 0;
    for (const Row& c : children) {
        const QString list = c.text(QStringLiteral("sfgl"));
        if (list.isEmpty()) continue;
        QStringList kept;
        for (const QString& e : list.split(QLatin1Char(',')))
            if (e != code) kept << e;
        const QString joined = kept.join(QLatin1Char(','));
        if (joined == list) continue;
        db.exec(QStringLiteral("update yeda set sfgl=? where xh=?"), {joined, c.text(QStringLiteral("xh"))});
        ++changed;
    }
    tx.commit();
    return changed;
}

QStringList periodNames(Database& db) {
    QStringList r;
    for (const Row& row : db.query(QStringLiteral("select sflx from sflx order by id"))) r << row.text(QStringLiteral("sflx"));
    return r;
}

QStringList feeNoteChoices() { return {s("不退费"), s("按缺勤退费")}; }
QStringList yesNoChoices() { return {s("是"), s("否")}; }

QStringList printGroupChoices() {
    QStringList r;
    for (int i = 1; i <= 10; ++i) r << QString::number(i);
    return r;
}

QStringList feeGradeChoices(Database& db) { return QStringList{s("全部年级")} + children::gradeNames(db); }

}  // namespace xm::basicdata
