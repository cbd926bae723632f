// Child management at 500, 2 000 and 10 000 children (25 to a class): the
// tree, the register list query with its grid lines, the whole register
// screen load, the screen opened, and the birthday list of the month; the
// tree, the register and the birthdays also from emptied processor caches;
// the register also at 250, 1 000 and 5 000 children.
// Run by hand: build/bench/bench_children_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <QTreeWidget>

#include "children/birthdays.h"
#include "children/childlist.h"
#include "children/ui/frm_showye.h"
#include "kindergarten.h"

using namespace xm;

namespace {

void BM_TreeFill(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    QTreeWidget tree;
    for (auto _ : state) fillChildTree(&tree, app().database());
    state.counters["classes"] = bench::classCount(int(state.range(0)));
}
BENCHMARK(BM_TreeFill)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// Every child's row read and turned into its grid line, as printing the
// register does.
void readRegister(Database& db) {
    const QVector<Row> rows = children::listChildren(db, children::ListSource::all());
    int n = 0;
    for (const Row& r : rows) benchmark::DoNotOptimize(children::listLine(r, ++n));
}

void BM_RegisterQueryAndLines(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    for (auto _ : state) readRegister(db);
}
BENCHMARK(BM_RegisterQueryAndLines)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// The same at the sizes in between (with the sizes above, the cost per child
// as the register grows: where it steps, the data has outgrown a cache).
void BM_RegisterQueryAndLinesInBetween(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    for (auto _ : state) readRegister(db);
}
BENCHMARK(BM_RegisterQueryAndLinesInBetween)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The register of every child shown: its first page read, its columns sized,
// painted once.
void BM_RegisterScreenShown(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    Tfrm_showye screen(app());
    screen.resize(1200, 800);
    screen.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        screen.showAll();
        screen.repaint();
    }
}
BENCHMARK(BM_RegisterScreenShown)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// Child management opened: made, its tree filled, shown and painted.
void BM_ChildManagementOpened(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    for (auto _ : state) {
        Tfrm_showye screen(app());
        screen.resize(1200, 800);
        screen.show();
        QCoreApplication::processEvents();
        screen.repaint();
        state.PauseTiming();
        screen.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChildManagementOpened)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

void BM_OneClassList(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(children::listChildren(db, children::ListSource::cls(bench::className(3))));
}
BENCHMARK(BM_OneClassList)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

void BM_BirthdaysOfTheMonth(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(birthdays::list(db, birthdays::Which::ThisMonth));
}
BENCHMARK(BM_BirthdaysOfTheMonth)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// The tree, the register and the birthdays again, each run starting with the
// processor caches emptied: what the growth is once no size keeps its rows
// in the caches from one run to the next.
template <typename Run>
void runFromEmptyCaches(benchmark::State& state, Run run) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::emptyProcessorCaches();
        state.ResumeTiming();
        run();
    }
}

void BM_TreeFillFromEmptyCaches(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    QTreeWidget tree;
    runFromEmptyCaches(state, [&] { fillChildTree(&tree, app().database()); });
}
BENCHMARK(BM_TreeFillFromEmptyCaches)->XM_KINDERGARTEN_SIZES->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_RegisterQueryAndLinesFromEmptyCaches(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    runFromEmptyCaches(state, [&] { readRegister(db); });
}
BENCHMARK(BM_RegisterQueryAndLinesFromEmptyCaches)->XM_KINDERGARTEN_SIZES->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_BirthdaysOfTheMonthFromEmptyCaches(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    runFromEmptyCaches(state, [&] { benchmark::DoNotOptimize(birthdays::list(db, birthdays::Which::ThisMonth)); });
}
BENCHMARK(BM_BirthdaysOfTheMonthFromEmptyCaches)->XM_KINDERGARTEN_SIZES->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

XM_BENCHMARK_MAIN()
