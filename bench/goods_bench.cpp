// The goods store over 2 000 items in 20 categories with 50 000 intake and
// issue rows spread over a year: the statistics of the year (logic and the
// whole grid), and opening the goods screen. Run by hand: build/bench/bench_goods_bench
#include <benchmark/benchmark.h>

#include <QDateEdit>
#include <QTableWidget>

#include "common/clock.h"
#include "db/database.h"
#include "goods/goods.h"
#include "goods/ui/frm_wpgl.h"
#include "goods/ui/goodsqueries.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// One program, its clock fixed at 2015-12-31, holding 20 categories "0001" to "0020", 2 000 items
// (100 per category), and 25 000 intake rows plus 25 000 issue rows, written in one transaction.
struct Fixture {
    Fixture() {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 12, 31), QTime(10, 0)));
        Database& db = prog.db();
        Transaction tx(db);
        for (int c = 0; c < 20; ++c)
            db.exec("insert into wplbb(bm,mc) values(?,?)",
                    {QStringLiteral("%1").arg(c + 1, 4, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(c + 1)});
        QStringList codes;
        for (int i = 0; i < 2000; ++i) {
            // The code is the category number followed by the item's place within that category,
            // each in four digits. i=21 gives category 2, place 2: "00020002".
            const QString code = QStringLiteral("%1%2").arg(i % 20 + 1, 4, 10, QLatin1Char('0')).arg(i / 20 + 1, 4, 10, QLatin1Char('0'));
            codes << code;
            db.exec("insert into kcb(hwbm,hwmc,hwgg,jldw,cgj,kcl,spms) values(?,?,?,?,?,?,?)",
                    {code, QStringLiteral("物品%1").arg(i), QStringLiteral("规格"), QStringLiteral("个"),
                     QVariant::fromValue(Money::fromCents(100 + i % 997)), i % 50, QStringLiteral("说明")});
        }
        const QDateTime start(QDate(2015, 1, 1), QTime(8, 0));
        for (int i = 0; i < 25000; ++i) {
            // Because 7 and 2 000 share no factor, 2 000 consecutive i reach each item once. So 25
            // 000 rows give 1 000 items 13 rows each and the other 1 000 items 12.
            const QString code = codes[(i * 7) % codes.size()];
            // Rows are 1 259 s apart, and 25 000 × 1 259 s is about 364.3 days. They therefore run
            // from January 1 08:00 to around 15:00 on December 31.
            const QString when = dbDateTime(start.addSecs(qint64(i) * 1259));
            db.exec("insert into addwplog(wpdm,wpmc,wpsl,addtime) values(?,?,?,?)", {code, QStringLiteral("物品"), 1 + i % 9, when});
            db.exec("insert into wplqlsb(bm,mc,sl,lqr,jsr,lqsj,lsh,jldw) values(?,?,?,?,?,?,?,?)",
                    {code, QStringLiteral("物品"), 1 + i % 3, QStringLiteral("王老师"), QStringLiteral("admin"), when,
                     QStringLiteral("2015%1").arg(i, 13, 10, QLatin1Char('0')), QStringLiteral("个")});
        }
        tx.commit();
    }
    test::TempProgram prog;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_StatisticsOfAYear(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(goods::statistics(db, QDate(2015, 1, 1), QDate(2015, 12, 31)));
}
BENCHMARK(BM_StatisticsOfAYear)->Unit(benchmark::kMillisecond);

void BM_StatisticsGridOfAYear(benchmark::State& state) {
    // The statistics screen is built and its range set once. Only compute is timed.
    Tfrm_wpfltj tj(fixture().prog.session());
    tj.from->setDate(QDate(2015, 1, 1));
    tj.to->setDate(QDate(2015, 12, 31));
    for (auto _ : state) tj.compute();
}
BENCHMARK(BM_StatisticsGridOfAYear)->Unit(benchmark::kMillisecond);

void BM_OpenGoodsScreen(benchmark::State& state) {
    Session& session = fixture().prog.session();
    for (auto _ : state) {
        // The screen is built inside the loop, so its constructor, with whatever list it fills, is
        // what gets timed. rowCount keeps the result in use.
        Tfrm_wpgl screen(session);
        benchmark::DoNotOptimize(screen.list->rowCount());
    }
}
BENCHMARK(BM_OpenGoodsScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
