#include "children/birthdays.h"

#include "common/clock.h"

namespace xm::birthdays {

QStringList columns() {
    return {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("性别"),
            QStringLiteral("班级"), QStringLiteral("出生年月"), QStringLiteral("家长联系电话")};
}

QDate birthdayIn(const QDate& born, int year) {
    if (!born.isValid()) return {};
    if (born.month() == 2 && born.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 2, 28);
    return QDate(year, born.month(), born.day());
}

QVector<Row> list(Database& db, Which which, QDate today) {
    if (!today.isValid()) today = db.clock().today();
    // The day asked about (for the month's list: today, of which only the
    // month counts).
    int ahead = 0;
    switch (which) {
    case Which::Tomorrow: ahead = 1; break;
    case Which::DayAfter: ahead = 2; break;
    case Which::InSevenDays: ahead = 7; break;
    case Which::Today:
    case Which::ThisMonth: break;
    }
    const QDate day = today.addDays(ahead);
    // Only the children born in that month can have their birthday on it.
    // The birthday index holds the enrolled children by their month key in
    // the order shown: the database reads that month's part of it alone, and
    // month() then leaves out a text that is no date.
    Statement st = db.prepare(
        QStringLiteral("select xh as 学号,xm as 姓名,xb as 性别,bj as 班级,csny as 出生年月,sj as 家长联系电话 "
                       "from yeda where isly=0 and %1=? and month(csny)=? order by xh,id")
            .arg(db.dialect().monthKeyOf(QStringLiteral("csny"))));
    st.bind(1, day.month());
    st.bind(2, day.month());
    QVector<Row> out;
    while (st.step()) {
        const QDate born = parseDbDate(st.value(4));
        if (!born.isValid()) continue;
        const QDate birthday = birthdayIn(born, day.year());
        const bool in = which == Which::ThisMonth ? birthday.month() == day.month() : birthday == day;
        if (in) out.push_back(st.row());
    }
    return out;
}

QString printTitle(Which which) {
    switch (which) {
    case Which::Today: return QStringLiteral(" 今天幼儿生日名单");
    case Which::Tomorrow: return QStringLiteral(" 明天幼儿生日名单");
    case Which::DayAfter: return QStringLiteral(" 后天幼儿生日名单");
    case Which::InSevenDays: return QStringLiteral(" 本周幼儿生日名单");
    case Which::ThisMonth: return QStringLiteral(" 本月幼儿生日名单");
    }
    return {};
}

QString tomorrowNotice(Database& db, QDate today) {
    const int n = list(db, Which::Tomorrow, today).size();
    if (n <= 0) return {};
    return QStringLiteral("注意：明天有%1个月幼儿过生日。").arg(n);
}

}  // namespace xm::birthdays
