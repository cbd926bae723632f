// A server installation's data at 500, 2 000 and 10 000 children: moving a
// file installation onto an empty server database (every table copied in
// one transaction, compared table by table), and the backup of the server
// into the encrypted file. After each move every row, every money sum and
// the fee results of every child are compared with the file's; a difference
// fails the benchmark. Needs the test cluster: source scripts/pgcluster.sh,
// then build/bench/bench_serverdata_bench.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>

#include "db/database.h"
#include "db/serverdata.h"
#include "db/tablecopy.h"
#include "services/session.h"
#include "support/kindergarten.h"
#include "support/pgtest.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// A file installation of n children, made once per size.
test::TempProgram& fileKindergarten(int n) {
    static std::unique_ptr<test::TempProgram> prog;
    static int made = -1;
    if (made != n) {
        prog.reset();
        qunsetenv("XM_TEST_BACKEND");
        prog = std::make_unique<test::TempProgram>();
        test::fillKindergarten(prog->db(), n);
        made = n;
    }
    return *prog;
}

// The test cluster answers; else the benchmark says what it needs.
bool clusterReady(benchmark::State& state) {
    test::ensureApp();
    if (test::testServer()) return true;
    state.SkipWithError("no PostgreSQL cluster (source scripts/pgcluster.sh)");
    return false;
}

void BM_MoveToServer(benchmark::State& state) {
    if (!clusterReady(state)) return;
    test::TempProgram& prog = fileKindergarten(int(state.range(0)));
    const QDate month(2025, 3, 15);
    const QStringList fees = test::feeResults(prog.db(), prog.session().settings(), month);
    for (auto _ : state) {
        const auto target = test::createTestDatabase();
        bool same = false;
        {
            Database server;
            server.openServer(*target);
            state.counters["rows"] = double(moveToServer(prog.db(), server));
            state.PauseTiming();
            const QStringList tables = copiedTables(prog.db(), server);
            same = tableDifferences(prog.db(), server, tables).isEmpty();
            for (const QString& t : tables) same = same && test::rowsOf(prog.db(), t) == test::rowsOf(server, t);
            same = same && test::feeResults(server, prog.session().settings(), month) == fees;
            state.ResumeTiming();
        }
        test::dropTestDatabase(*target);
        if (!same) {
            state.SkipWithError("the server's copy differs from the file");
            return;
        }
    }
}
BENCHMARK(BM_MoveToServer)->Arg(500)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BackupOfTheServer(benchmark::State& state) {
    if (!clusterReady(state)) return;
    test::TempProgram& prog = fileKindergarten(int(state.range(0)));
    const auto target = test::createTestDatabase();
    {
        Database server;
        server.openServer(*target);
        moveToServer(prog.db(), server);
        QTemporaryDir dir;
        int i = 0;
        for (auto _ : state) writeServerBackup(server, QStringLiteral("wqte"), dir.filePath(QStringLiteral("%1.bak").arg(++i)), false);
    }
    test::dropTestDatabase(*target);
}
BENCHMARK(BM_BackupOfTheServer)->Arg(500)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
