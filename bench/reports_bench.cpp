// Queries and statistics on a kindergarten-sized database: 2 000 enrolled
// children in four grades of 500, 12 fee items, a year of payments (25 000
// payments with 50 000 payment lines).
#include <benchmark/benchmark.h>

#include <QDate>
#include <memory>

#include "services/session.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"
#include "reports/arrears.h"
#include "reports/overview.h"
#include "reports/statistics.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Children are spread over the grades by c % 4, so each of the four grades gets 2000 / 4 = 500
// children.
constexpr int kChildren = 2000;
// Payments go round the children by p % 2000, and month = 1 + (p / 2000) % 12. Months 1 to 12 take
// 24 000 payments. The last 1 000 (p = 24000 to 24999) wrap back to January for children 0 to 999;
// for example p = 24500 gives child 500, month 1.
constexpr int kPayments = 25000;
// Index 2, 大班, is the grade the arrears benchmark lists.
const char* kGrades[] = {"小班", "中班", "大班", "学前班"};

// Built once, on the first call, through a function-local static, and shared by every benchmark
// here. Each benchmark calls it before its timed loop, so building the data is never timed.
test::TempProgram& program() {
    static std::unique_ptr<test::TempProgram> p = [] {
        auto prog = std::make_unique<test::TempProgram>();
        Database& db = prog->db();
        Transaction tx(db);
        // Grades and classes are cleared first, so that nj and bj hold only the four grades and
        // twelve classes inserted below.
        db.exec("delete from nj");
        db.exec("delete from bj");
        for (const char* g : kGrades) {
            db.exec("insert into nj(njmc) values(?)", {QString::fromUtf8(g)});
            for (int c = 1; c <= 3; ++c)
                db.exec("insert into bj(bjmc,njmc) values(?,?)", {QString::fromUtf8(g) + QString::number(c) + "班", QString::fromUtf8(g)});
        }
        const char* names[] = {"保育费", "伙食费", "伙食退费", "书本费", "校车费", "兴趣班",
                               "伙食月费", "空调费", "保险费", "床上用品", "校服费", "其它"};
        // Items get codes "001" to "012" and 100 + i yuan. yybj is "全部年级" for i = 0, 3, 6 and 9,
        // otherwise "大班". A month flag aN is "否" when (i + N) % 4 == 0; for example item 0 in
        // month 4.
        for (int i = 0; i < 12; ++i) {
            QString cols = "sfbm,sfxm,sflx,sfje,yybj", marks = "?,?,?,?,?";
            Params v{QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), names[i], "月",
                     QVariant::fromValue(Money::fromYuan(100 + i)), i % 3 == 0 ? "全部年级" : "大班"};
            for (int m = 1; m <= 12; ++m) {
                cols += QStringLiteral(",a%1").arg(m);
                marks += ",?";
                v << ((i + m) % 4 == 0 ? "否" : "是");
            }
            db.exec("insert into sfxm(" + cols + ") values(" + marks + ")", v);
        }
        // isly is fixed at 0, so every child counts as enrolled for the isly=0 queries below.
        auto insChild = db.prepare("insert into yeda(xh,xm,nj,bj,sfgl,zkl,a4,email,isly) values(?,?,?,?,?,?,?,?,0)");
        for (int c = 0; c < kChildren; ++c) {
            const QString nj = QString::fromUtf8(kGrades[c % 4]);
            insChild.reset();
            // xh is "2015" plus c + 1 in four digits (c = 0 gives 20150001). This must match the
            // payment side's format. Every child takes all twelve items, and every fifth child has
            // zkl 8.5.
            insChild.bindAll({QStringLiteral("2015%1").arg(c + 1, 4, 10, QLatin1Char('0')), "幼儿", nj,
                              nj + QString::number(1 + c % 3) + "班", "001,002,003,004,005,006,007,008,009,010,011,012",
                              c % 5 ? 0.0 : 8.5, c % 22, "family@example.com"});
            insChild.run();
        }
        auto insPay = db.prepare("insert into jfjl(xh,jfje,ssje,jfsj,jffs,lsh,jfy,jfm,jsf,djlb) values(?,?,?,?,?,?,?,?,'否','1')");
        auto insLine = db.prepare("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)");
        for (int p = 0; p < kPayments; ++p) {
            const int child = p % kChildren;
            const int month = 1 + (p / kChildren) % 12;
            const QString xh = QStringLiteral("2015%1").arg(child + 1, 4, 10, QLatin1Char('0'));
            // lsh is "2015", the two-digit month and p in five digits (p = 2001 gives
            // "20150202001"). It is unique because p is.
            const QString lsh = QStringLiteral("2015%1%2").arg(month, 2, 10, QLatin1Char('0')).arg(p, 5, 10, QLatin1Char('0'));
            insPay.reset();
            // The day is 1 + p % 28, which stays valid in every month.
            insPay.bindAll({xh, QVariant::fromValue(Money::fromYuan(500)), QVariant::fromValue(Money::fromYuan(500)),
                            QStringLiteral("2015-%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(1 + p % 28, 2, 10, QLatin1Char('0')),
                            p % 3 ? "现金" : "刷卡", lsh, "2015", QString::number(month)});
            insPay.run();
            // Two lines of 250 yuan each add up to the payment's 500. Their items are p % 12 and
            // (p + 5) % 12, which always differ; p = 9 gives "010" and "003".
            for (int l = 0; l < 2; ++l) {
                const int item = (p + l * 5) % 12;
                insLine.reset();
                insLine.bindAll({lsh, names[item], QVariant::fromValue(Money::fromYuan(250)),
                                 QStringLiteral("%1").arg(item + 1, 3, 10, QLatin1Char('0')), xh, "2015", QString::number(month)});
                insLine.run();
            }
        }
        // All rows are written in one transaction.
        tx.commit();
        return prog;
    }();
    return *p;
}

// The overview as a report (xinmiao-cli overview): nothing written.
void BM_Overview(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    for (auto _ : state)
        benchmark::DoNotOptimize(reports::computeOverview(db, ini, 2015, 5, {}, reports::Scratch::None));
}
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);

// The overview as its screen computes it: the children's totals also kept in
// the scratch table (one write transaction).
void BM_OverviewScreen(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    for (auto _ : state) benchmark::DoNotOptimize(reports::computeOverview(db, ini, 2015, 5));
}
BENCHMARK(BM_OverviewScreen)->Unit(benchmark::kMillisecond);

// What the overview cannot do without: the enrolled children's rows, the fee
// items once, the payment lines of the month.
void BM_OverviewBareLookups(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    for (auto _ : state) {
        // Loads the May 2015 month batch from the same ini settings the overview uses.
        const fees::MonthBatch b = fees::MonthBatch::load(db, fees::FeeSettings::fromIni(ini), QDate(2015, 5, 1));
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(db.query(QStringLiteral("select %1 from yeda where isly=0").arg(b.childColumns())));
    }
}
BENCHMARK(BM_OverviewBareLookups)->Unit(benchmark::kMillisecond);

void BM_ArrearsOfAGradeOf500(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    for (auto _ : state)
        benchmark::DoNotOptimize(reports::arrearsList(db, ini, reports::Scope::Grade, QStringLiteral("大班"), QDate(2015, 5, 1)));
}
BENCHMARK(BM_ArrearsOfAGradeOf500)->Unit(benchmark::kMillisecond);

void BM_IncomeTableOfAYear(benchmark::State& state) {
    Database& db = program().db();
    // Runs over the 2015 payments, which cover months 1 to 12.
    for (auto _ : state) benchmark::DoNotOptimize(reports::incomeTable(db, QStringLiteral("2015"), QStringLiteral("2015年")));
}
BENCHMARK(BM_IncomeTableOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace


BENCHMARK_MAIN();
