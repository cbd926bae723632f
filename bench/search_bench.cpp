// Search-as-you-type of the fee screen at 500, 2 000 and 10 000 children: the
// query alone, and one whole keystroke (list, first child's details, history
// and arrears panels). Run by hand: build/bench/bench_search_bench
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "fees/childsearch.h"
#include "fees/ui/frm_showsf.h"
#include "kindergarten.h"

using namespace xm;

namespace {

// A text that matches a handful of children, and one that matches none.
const char* const kTexts[] = {"zx1", "nothing"};

void BM_SearchQuery(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    const QString t = QString::fromUtf8(kTexts[state.range(1)]);
    size_t rows = 0;
    for (auto _ : state) {
        const ChildSearchResult r = searchChildren(db, app().settings(), QDate(2015, 6, 1), t);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SearchQuery)->ArgsProduct({{500, 2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    Tfrm_showsf screen;
    screen.resize(1200, 800);
    const QString t = QString::fromUtf8(kTexts[state.range(1)]);
    for (auto _ : state) {
        state.PauseTiming();
        screen.search->setText("#");  // matches nothing: the list is emptied
        state.ResumeTiming();
        screen.search->setText(t);
    }
}
BENCHMARK(BM_SearchKeystroke)->ArgsProduct({{500, 2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

XM_BENCHMARK_MAIN()
