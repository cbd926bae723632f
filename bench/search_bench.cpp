// The fee screen at 500, 2 000 and 10 000 children: the search query alone;
// one whole keystroke (list, first child's details, history and arrears
// panels) for a text matching a few children, one matching none and one
// matching thousands ("z", about 30 %); the empty search; the screen shown
// again, with and without a change of the data since; and logging in to a
// painted main window, which opens on the fee screen.
// Run by hand: build/bench/bench_search_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include "app/frm_main.h"
#include "kit/navigation.h"
#include "services/session.h"
#include "fees/childsearch.h"
#include "fees/ui/frm_showsf.h"
#include "kindergarten.h"
#include "support/scriptedmessenger.h"
#include "users/users.h"

using namespace xm;

namespace {

// A text that matches a handful of children, one that matches none, one that
// matches thousands.
const char* const kTexts[] = {"zx1", "nothing", "z"};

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

// The search the screen runs when the pause in typing is over (or Enter is
// pressed), with the list repainted.
void BM_SearchKeystroke(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    Tfrm_showsf screen(app(), nullptr);
    screen.resize(1200, 800);
    screen.show();
    QApplication::processEvents();
    const QString t = QString::fromUtf8(kTexts[state.range(1)]);
    for (auto _ : state) {
        state.PauseTiming();
        screen.search->setText("#");  // matches nothing: the list is emptied
        screen.repaint();
        state.ResumeTiming();
        screen.search->setText(t);
        screen.repaint();
    }
    state.counters["listed"] = screen.childModel()->rowCount();
}
BENCHMARK(BM_SearchKeystroke)->ArgsProduct({{500, 2000, 10000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The search box emptied: every enrolled child.
void BM_EmptySearch(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    Tfrm_showsf screen(app(), nullptr);
    screen.resize(1200, 800);
    screen.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        screen.search->setText("#");
        screen.repaint();
        state.ResumeTiming();
        screen.search->setText(QString());
        screen.repaint();
    }
}
BENCHMARK(BM_EmptySearch)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// Back to the fee screen from another page: shown again and painted; with
// range(1) = 1 a child's row was written since it was last shown.
void BM_FeeScreenShownAgain(benchmark::State& state) {
    Database& db = bench::kindergarten(int(state.range(0))).prog.db();
    Tfrm_showsf screen(app(), nullptr);
    screen.resize(1200, 800);
    screen.show();
    QApplication::processEvents();
    const bool changed = state.range(1) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        screen.hide();
        if (changed) db.exec("update yeda set mq=mq where xh=?", {bench::studentNumber(0)});
        state.ResumeTiming();
        screen.show();
        screen.broughtBack();
        screen.repaint();
    }
}
BENCHMARK(BM_FeeScreenShownAgain)->ArgsProduct({{500, 2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// From a successful password check to the main window painted with the fee
// screen open in it (the password's key derivation itself is left out: its
// cost does not depend on the kindergarten).
void BM_LoginToPaintedMainWindow(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    ScriptedMessenger msg{app()};  // the birthday reminder of tomorrow's birthdays answers itself
    if (login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2015, 6, 1)) != LoginResult::Ok) {
        state.SkipWithError("admin cannot log in");
        return;
    }
    for (auto _ : state) {
        {
            Tfrm_main w(app());
            w.show();
            while (!existingScreen(QStringLiteral("showsf"))) QApplication::processEvents();
            QApplication::processEvents();
            w.repaint();
            state.PauseTiming();
        }
        for (const char* key : {"showsf", "showsr"}) destroyScreen(QString::fromUtf8(key));
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoginToPaintedMainWindow)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

}  // namespace

XM_BENCHMARK_MAIN()
