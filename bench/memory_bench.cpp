// The program's resident memory with the main window painted on the fee
// screen, at 500, 2 000 and 10 000 children, as the counter "RSS_MiB" (the
// time is that of logging in and painting). Run each size in a process of its
// own so that no other kindergarten is counted:
//   build/bench/bench_memory_bench --benchmark_filter=/10000
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <unistd.h>

#include "app/frm_main.h"
#include "kit/navigation.h"
#include "kindergarten.h"
#include "support/scriptedmessenger.h"
#include "users/users.h"

using namespace xm;

namespace {

// Resident pages of this process (Linux /proc), in MiB.
double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ResidentAfterFeeScreen(benchmark::State& state) {
    bench::kindergarten(int(state.range(0)));
    ScriptedMessenger msg{app()};  // the birthday reminder answers itself
    if (login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2015, 6, 1)) != LoginResult::Ok) {
        state.SkipWithError("admin cannot log in");
        return;
    }
    double rss = 0;
    for (auto _ : state) {
        Tfrm_main w(app());
        w.resize(1280, 800);
        w.show();
        while (!existingScreen(QStringLiteral("showsf"))) QApplication::processEvents();
        QApplication::processEvents();
        w.repaint();
        state.PauseTiming();
        rss = std::max(rss, residentMiB());
        for (const char* key : {"showsf", "showsr"}) destroyScreen(QString::fromUtf8(key));
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["RSS_MiB"] = rss;
}
BENCHMARK(BM_ResidentAfterFeeScreen)->XM_KINDERGARTEN_SIZES->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

XM_BENCHMARK_MAIN()
