// Start-up and running-number speed on real encrypted database files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "common/clock.h"
#include "common/inifile.h"
#include "db/database.h"
#include "db/numbers.h"
#include "db/schema.h"

using namespace xm;

namespace {

QString makeProgramDatabase(const QTemporaryDir& dir) {
    Database db;
    openProgramDatabase(db, dir.path(), QStringLiteral("wqte"));
    return db.fileName();
}

}  // namespace

// Opening the program's database with its key and running the start-up
// migration on an up-to-date file (what every start does).
static void BM_OpenAndMigrateUpToDate(benchmark::State& state) {
    QTemporaryDir dir;
    makeProgramDatabase(dir);
    for (auto _ : state) {
        Database db;
        openProgramDatabase(db, dir.path(), QStringLiteral("wqte"));
        benchmark::DoNotOptimize(db.ddlCount());
    }
}
BENCHMARK(BM_OpenAndMigrateUpToDate)->Unit(benchmark::kMillisecond);

// The two parts of it: opening with the key (SQLCipher's key derivation) ...
static void BM_OpenOnly(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = makeProgramDatabase(dir);
    for (auto _ : state) {
        Database db;
        db.open(file, QStringLiteral("wqte"), false);
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("select count(*) from sqlite_master")));
    }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

// ... and the migration on the open connection.
static void BM_MigrateUpToDate(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = makeProgramDatabase(dir);
    Database db;
    db.open(file, QStringLiteral("wqte"), false);
    for (auto _ : state) benchmark::DoNotOptimize(migrate(db));
}
BENCHMARK(BM_MigrateUpToDate)->Unit(benchmark::kMillisecond);

// The receipt number look-up in a month holding 99 998 receipts (the most five digits allow
// before the last number) among 200 000 receipts of other months.
static void BM_GetlshBusyMonth(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = makeProgramDatabase(dir);
    Database db;
    db.open(file, QStringLiteral("wqte"), false);
    {
        Transaction tx(db);
        Statement ins = db.prepare(QStringLiteral("insert into jfjl(xh,jfy,jfm,lsh,djlb) values('20240001','2024',?,?,'1')"));
        for (int month : {2, 3, 4}) {
            const int count = month == 3 ? 99998 : 100000;
            for (int i = 1; i <= count; ++i) {
                ins.reset();
                ins.bind(1, QString::number(month));
                ins.bind(2, QStringLiteral("20240%1%2").arg(month).arg(i, 5, 10, QLatin1Char('0')));
                ins.run();
            }
        }
        tx.commit();
    }
    Clock clock;
    clock.fix(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));
    db.readClock(&clock);
    // The look-up only: a draw would use the last number up at once.
    if (peeklsh(db) != QStringLiteral("20240399999")) state.SkipWithError("wrong number");
    for (auto _ : state) benchmark::DoNotOptimize(peeklsh(db));
}
BENCHMARK(BM_GetlshBusyMonth)->Unit(benchmark::kMicrosecond);

// Reading a settings file of 1 000 to 20 000 keys (grids remember a width
// per column, some offices keep many): every start reads it, so the time
// must grow with the file, not with its square.
static void BM_SettingsFileRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Config.ini"));
    QByteArray text = "[Registration]\r\nBindDomain=欣苗幼儿园\r\n[grid]\r\n";
    for (int i = 0; i < state.range(0); ++i) text += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) state.SkipWithError("cannot write the file");
    f.close();
    for (auto _ : state) {
        IniFile ini(file);
        benchmark::DoNotOptimize(ini.readString(QStringLiteral("grid"), QStringLiteral("k7")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsFileRead)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
