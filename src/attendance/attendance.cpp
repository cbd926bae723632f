#include "attendance/attendance.h"

#include <stdexcept>

namespace xm::attendance {

namespace {

const char* const kSelect =
    "select xh as 学号,xm as 姓名,bj as 班级,a1 as 一月份,a2 as 二月份,a3 as 三月份,a4 as 四月份,a5 as 五月份,"
    "a6 as 六月份,a7 as 七月份,a8 as 八月份,a9 as 九月份,a10 as 十月份,a11 as 十一月份,a12 as 十二月份 "
    "from yeda where ";

// Column names come from this fixed list only, never from typed text.
const char* const kColumns[12] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"};

}  // namespace

QStringList monthHeaders() {
    return {QStringLiteral("一月份"), QStringLiteral("二月份"), QStringLiteral("三月份"), QStringLiteral("四月份"),
            QStringLiteral("五月份"), QStringLiteral("六月份"), QStringLiteral("七月份"), QStringLiteral("八月份"),
            QStringLiteral("九月份"), QStringLiteral("十月份"), QStringLiteral("十一月份"), QStringLiteral("十二月份")};
}

QVector<Row> listAttendance(Database& db, const ListSource& s) {
    QString sql = QString::fromUtf8(kSelect);
    Params p;
    switch (s.kind) {
    case ListSource::Kind::Search: {
        const QString pattern = containsPattern(s.value);
        sql += QStringLiteral("bm like ? escape '\\' and isly=0 order by id");
        p << pattern;
        break;
    }
    case ListSource::Kind::Grade:
        sql += QStringLiteral("nj=? and isly=0 order by bj,xh");
        p << s.value;
        break;
    case ListSource::Kind::Class:
        sql += QStringLiteral("bj=? and isly=0 order by xh");
        p << s.value;
        break;
    case ListSource::Kind::Child:
        sql += QStringLiteral("xm=? and isly=0 order by id");
        p << s.value;
        break;
    }
    return db.query(sql, p);
}

std::optional<int> parseCount(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    QString digits = t;
    if (digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
    if (digits.isEmpty() || digits.size() > 3) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int n = digits.toInt();
    if (n > kMaxDays) return std::nullopt;
    return n;
}

QString badCountMessage() { return QStringLiteral("考勤天数只能是0到31之间的整数，请重新输入。"); }

int setCount(Database& db, const QString& xh, int month, int count) {
    if (month < 1 || month > 12) throw std::invalid_argument("month out of range");
    if (count < 0 || count > kMaxDays) throw std::invalid_argument("count out of range");
    return db.exec(QStringLiteral("update yeda set %1=? where xh=?").arg(QLatin1String(kColumns[month - 1])),
                   {count, xh});
}

std::optional<int> count(Database& db, const QString& xh, int month) {
    if (month < 1 || month > 12) throw std::invalid_argument("month out of range");
    auto r = db.queryOne(
        QStringLiteral("select %1 from yeda where xh=?").arg(QLatin1String(kColumns[month - 1])), {xh});
    if (!r) return std::nullopt;
    return int(r->integer(QLatin1String(kColumns[month - 1])));
}

}  // namespace xm::attendance
