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
    if (!today.isValid()) today = Clock::today();
    // Only the children born in the month of the day asked about can have
    // their birthday on it: the database leaves the others out before they
    // are sorted and read.
    int month = today.month();
    switch (which) {
    case Which::Tomorrow: month = today.addDays(1).month(); break;
    case Which::DayAfter: month = today.addDays(2).month(); break;
    case Which::InSevenDays: month = today.addDays(7).month(); break;
    case Which::Today:
    case Which::ThisMonth: break;
    }
    Statement st = db.prepare(
        QStringLiteral("select xh as 学号,xm as 姓名,xb as 性别,bj as 班级,csny as 出生年月,sj as 家长联系电话 "
                       "from yeda where isly=0 and csny is not null and csny<>'' and month(csny)=? order by xh,id"));
    st.bind(1, month);
    QVector<Row> out;
    while (st.step()) {
        const QDate born = parseDbDate(st.value(4));
        if (!born.isValid()) continue;
        bool in = false;
        switch (which) {
        case Which::Today: in = birthdayIn(born, today.year()) == today; break;
        case Which::Tomorrow: {
            const QDate d = today.addDays(1);
            in = birthdayIn(born, d.year()) == d;
            break;
        }
        case Which::DayAfter: {
            const QDate d = today.addDays(2);
            in = birthdayIn(born, d.year()) == d;
            break;
        }
        case Which::InSevenDays: {
            const QDate d = today.addDays(7);
            in = birthdayIn(born, d.year()) == d;
            break;
        }
        case Which::ThisMonth: in = birthdayIn(born, today.year()).month() == today.month(); break;
        }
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
