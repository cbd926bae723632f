#include "fees/childsearch.h"

#include "common/head.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm {

namespace {
const char* const kNumerals[12] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
}  // namespace

ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t) {
    const fees::FeeSettings s = fees::FeeSettings::fromIni(ini);
    const int M = workDate.month();
    const int P = get_yf(workDate);
    Params params;
    QString expr;
    int headerMonth = P;
    if (s.presenceMode) {
        expr = QStringLiteral("a%1").arg(P);
    } else if (s.normalCharging) {
        expr = QStringLiteral("?-a%1").arg(P);
        params << s.fullDays[P];
    } else {
        expr = QStringLiteral("a%1").arg(M);
        headerMonth = M;
    }
    const QString header = QString::fromUtf8(kNumerals[headerMonth - 1]) + QStringLiteral("月出勤天数");
    const QString pattern = containsPattern(t);
    params << pattern << pattern << t << false;
    const QString sql = QStringLiteral(
                            "select xh,xm,nj,bj,mq,sj,%1 from yeda "
                            "where (bm like ? escape '\\' or xm like ? escape '\\' or kqcode=?) and isly=? order by id")
                            .arg(expr);
    ChildSearchResult r;
    r.headers = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("班级"),
                 QStringLiteral("家长"), QStringLiteral("联系电话"), header};
    Statement st = db.prepare(sql);
    st.bindAll(params);
    while (st.step()) {
        QVector<QVariant> row(7);
        for (int i = 0; i < 7; ++i) row[i] = st.value(i);
        r.rows.push_back(std::move(row));
    }
    return r;
}

}  // namespace xm
