// The monthly fee computation at 500, 2 000 and 10 000 children (12 fee
// items, five months of payments per child): what the fee screen reads when a
// child is chosen, one child's computation on its own, one child's arrears,
// every child one by one inside one read (what a computation costs once the
// file is locked), and every child in one batch, as the arrears query and the
// overview go through them; and the floor under a computation on its own: one
// row read in a read of its own against the same row inside a read; and a
// payment recorded.
// Run by hand: build/bench/bench_feeengine_bench
#include <benchmark/benchmark.h>

#include "fees/feedesk.h"
#include "fees/feeengine.h"
#include "fees/payments.h"
#include "kindergarten.h"

using namespace xm;

namespace {

// Everything the fee screen reads when a child is chosen (the month's lines,
// the year's payments, the open months), under one lock of the file.
void BM_FeeScreenChildChosen(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    const IniFile& ini = app().settings();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            fees::readChildAtDesk(db, ini, bench::studentNumber((i++ * 7) % n), QDate(2015, 6, 15), QDate(2015, 6, 15)));
}
BENCHMARK(BM_FeeScreenChildChosen)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);

// One child's computation on its own: its three look-ups under a lock of the
// file of its own.
void BM_FeeScreenOneChild(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    const IniFile& ini = app().settings();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fees::jsjfje(db, ini, bench::studentNumber((i++ * 7) % n), QDate(2015, 6, 15)));
}
BENCHMARK(BM_FeeScreenOneChild)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);

void BM_ArrearsOneChild(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    const IniFile& ini = app().settings();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fees::get_yeqfqk_arrears(db, ini, bench::studentNumber((i++ * 7) % n), QDate(2015, 6, 15)));
}
BENCHMARK(BM_ArrearsOneChild)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);

void BM_WholeKindergarten(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    const IniFile& ini = app().settings();
    for (auto _ : state) {
        ReadTransaction read(db);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(fees::jsjfje(db, ini, bench::studentNumber(i), QDate(2015, 6, 15)));
    }
}
BENCHMARK(BM_WholeKindergarten)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);

// The whole kindergarten as the arrears query and the overview compute it: the
// fee items and the month's payment lines read once, then every child's row.
void BM_WholeKindergartenInOneBatch(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    const fees::FeeSettings settings = fees::FeeSettings::fromIni(app().settings());
    for (auto _ : state) {
        ReadTransaction read(db);
        const fees::MonthBatch batch = fees::MonthBatch::load(db, settings, QDate(2015, 6, 15));
        Statement st = db.prepare(QStringLiteral("select %1 from yeda where isly=0").arg(batch.childColumns()));
        while (st.step()) benchmark::DoNotOptimize(fees::get_yejf(batch, st.row()));
    }
}
BENCHMARK(BM_WholeKindergartenInOneBatch)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMillisecond);


// The floor under a computation on its own: one child's row read in a read of
// its own (the file's shared lock taken and let go, SQLite's checks for another
// program's journal and change), against the same row inside a read.
const QString kChildRowSql = QStringLiteral("select xm,nj,sfgl,zkl,a5 from yeda where xh=? limit 1");

void BM_ChildRowInAReadOfItsOwn(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    int i = 0;
    for (auto _ : state) {
        ReadTransaction read(db);
        Statement st = db.prepare(kChildRowSql);
        st.bind(1, bench::studentNumber((i++ * 7) % n));
        benchmark::DoNotOptimize(st.step());
    }
}
BENCHMARK(BM_ChildRowInAReadOfItsOwn)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);

void BM_ChildRowInsideARead(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    ReadTransaction outer(db);
    int i = 0;
    for (auto _ : state) {
        Statement st = db.prepare(kChildRowSql);
        st.bind(1, bench::studentNumber((i++ * 7) % n));
        benchmark::DoNotOptimize(st.step());
    }
}
BENCHMARK(BM_ChildRowInsideARead)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);

// A payment of June's five items recorded: the write transaction, the month
// read again in it, a receipt number drawn, the row and its lines written
// and committed. Between runs (untimed) the payment is deleted again.
void BM_PaymentRecorded(benchmark::State& state) {
    const int n = int(state.range(0));
    Database& db = bench::kindergarten(n).prog.db();
    int i = 0;
    for (auto _ : state) {
        Payment p;
        p.xh = bench::studentNumber((i++ * 7) % n);
        p.year = 2015;
        p.month = 6;
        p.due = p.received = Money::fromYuan(520);
        p.paidOn = QDate(2015, 6, 10);
        for (int k = 1; k <= 5; ++k)
            p.lines.push_back({QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0')), QStringLiteral("项目%1").arg(k),
                               Money::fromYuan(100 + k)});
        const QString lsh = recordPayment(db, p);
        state.PauseTiming();
        db.exec(QStringLiteral("delete from jflsb where lsh=?"), {lsh});
        db.exec(QStringLiteral("delete from jfjl where lsh=?"), {lsh});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaymentRecorded)->XM_KINDERGARTEN_SIZES->Unit(benchmark::kMicrosecond);
}  // namespace

XM_BENCHMARK_MAIN()
