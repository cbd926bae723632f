// The monthly fee computation for one child on a kindergarten-sized database:
// 2 000 children, 12 fee items, 50 000 payment lines.
#include <benchmark/benchmark.h>

#include <QDate>
#include <memory>

#include "common/appstate.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/feeengine.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

constexpr int kChildren = 2000;
constexpr int kLines = 50000;

test::TempProgram& program() {
    static std::unique_ptr<test::TempProgram> p = [] {
        auto prog = std::make_unique<test::TempProgram>();
        Database& db = prog->db();
        Transaction tx(db);
        const char* names[] = {"保育费", "伙食费", "伙食退费", "书本费", "校车费", "兴趣班",
                               "伙食月费", "空调费", "保险费", "床上用品", "校服费", "其它"};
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
        auto insChild = db.prepare("insert into yeda(xh,xm,nj,bj,sfgl,zkl,a2) values(?,?,?,?,?,?,?)");
        for (int c = 0; c < kChildren; ++c) {
            insChild.reset();
            insChild.bindAll({QStringLiteral("2015%1").arg(c + 1, 4, 10, QLatin1Char('0')), "幼儿", c % 2 ? "大班" : "中班",
                              "一班", "001,002,003,004,005,006,007,008,009,010,011,012", c % 5 ? 0.0 : 8.5, c % 22});
            insChild.run();
        }
        auto insLine = db.prepare("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)");
        for (int l = 0; l < kLines; ++l) {
            const int child = l % kChildren;
            const int item = (l / kChildren) % 12;
            insLine.reset();
            insLine.bindAll({QStringLiteral("2015%1").arg(l, 7, 10, QLatin1Char('0')), names[item],
                             QVariant::fromValue(Money::fromYuan(100)), QStringLiteral("%1").arg(item + 1, 3, 10, QLatin1Char('0')),
                             QStringLiteral("2015%1").arg(child + 1, 4, 10, QLatin1Char('0')), "2015",
                             QString::number(1 + (l / (kChildren * 12)) % 12)});
            insLine.run();
        }
        tx.commit();
        IniFile& ini = app().settings();
        ini.writeBool("qqts", "kqfs", false);
        ini.writeInteger("byf", "type", 4);
        ini.writeInteger("byf", "values1", 5);
        ini.writeInteger("byf", "values2", 15);
        ini.writeInteger("byf", "byfbl", 50);
        return prog;
    }();
    return *p;
}

void BM_FeeScreen(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    int i = 0;
    for (auto _ : state) {
        const QString xh = QStringLiteral("2015%1").arg(1 + (i++ * 7) % kChildren, 4, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(fees::jsjfje(db, ini, xh, QDate(2015, 3, 15)));
    }
}
BENCHMARK(BM_FeeScreen)->Unit(benchmark::kMicrosecond);

void BM_Arrears(benchmark::State& state) {
    Database& db = program().db();
    const IniFile& ini = app().settings();
    int i = 0;
    for (auto _ : state) {
        const QString xh = QStringLiteral("2015%1").arg(1 + (i++ * 7) % kChildren, 4, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(fees::get_yeqfqk_arrears(db, ini, xh, QDate(2015, 3, 15)));
    }
}
BENCHMARK(BM_Arrears)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
