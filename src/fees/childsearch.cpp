#include "fees/childsearch.h"

#include "services/head.h"
#include "common/inifile.h"
#include "db/database.h"

namespace xm {

namespace {
const char* const kNumerals[12] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};

// The attendance column: the month it shows, and whether it is the full
// days less the days recorded.
struct AttendanceColumn {
    int month = 1;
    bool fullDaysLess = false;
};

AttendanceColumn attendanceColumn(const fees::FeeSettings& s, const QDate& workDate) {
    if (s.presenceMode) return {get_yf(workDate), false};
    if (s.normalCharging) return {get_yf(workDate), true};
    return {workDate.month(), false};
}
}  // namespace

QVariant FoundChild::value(int c) const {
    switch (c) {
    case 0: return xh;
    case 1: return xm;
    case 2: return nj;
    case 3: return bj;
    case 4: return mq;
    case 5: return sj;
    case 6: return days;
    default: return {};
    }
}

QString ChildSearch::attendanceHeader() const {
    const AttendanceColumn a = attendanceColumn(settings, workDate);
    return QString::fromUtf8(kNumerals[a.month - 1]) + QStringLiteral("月出勤天数");
}

bool ChildSearch::sameAs(const ChildSearch& o) const {
    const AttendanceColumn a = attendanceColumn(settings, workDate);
    const AttendanceColumn b = attendanceColumn(o.settings, o.workDate);
    return text == o.text && workDate.year() == o.workDate.year() && workDate.month() == o.workDate.month() &&
           a.month == b.month && a.fullDaysLess == b.fullDaysLess &&
           (!a.fullDaysLess || settings.fullDays[a.month] == o.settings.fullDays[b.month]);
}

ChildSearchResult ChildSearch::page(Database& db, int64_t afterId, int limit) const {
    const AttendanceColumn a = attendanceColumn(settings, workDate);
    Params params;
    QString expr = QStringLiteral("a%1").arg(a.month);
    if (a.fullDaysLess) {
        expr = QStringLiteral("?-a%1").arg(a.month);
        params << settings.fullDays[a.month];
    }
    const QString pattern = containsPattern(text);
    // One more row than asked tells whether a further page follows.
    params << pattern << pattern << text << false << qlonglong(afterId) << (limit < 0 ? -1 : limit + 1);
    // The page's children are picked from the search index (which holds every
    // column matched on), then only they are read.
    const QString sql = QStringLiteral(
                            "select id,xh,xm,nj,bj,mq,sj,%1 from yeda where id in ("
                            "select id from yeda "
                            "where (bm like ? escape '\\' or xm like ? escape '\\' or kqcode=?) and isly=? and id>? "
                            "order by id limit ?) order by id")
                            .arg(expr);
    ChildSearchResult r;
    r.headers = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("班级"),
                 QStringLiteral("家长"), QStringLiteral("联系电话"), attendanceHeader()};
    Statement st = db.prepare(sql);
    st.bindAll(params);
    while (st.step()) {
        if (limit >= 0 && r.rows.size() == limit) {
            r.more = true;
            break;
        }
        FoundChild c;
        c.id = st.value(0).toLongLong();
        c.xh = st.text(1);
        c.xm = st.text(2);
        c.nj = st.text(3);
        c.bj = st.text(4);
        c.mq = st.text(5);
        c.sj = st.text(6);
        c.days = st.value(7);
        r.rows.push_back(std::move(c));
    }
    return r;
}

ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t) {
    return ChildSearch{t, workDate, fees::FeeSettings::fromIni(ini)}.page(db, 0, -1);
}

}  // namespace xm
