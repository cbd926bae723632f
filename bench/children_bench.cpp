// The child register over 2 000 children: the list query with its grid
// lines, the whole screen load (grid filled with the wait indicator), the
// tree, and the birthday list of the month. Run by hand: build/bench/bench_children_bench
#include <benchmark/benchmark.h>

#include <QTreeWidget>

#include "children/birthdays.h"
#include "children/childlist.h"
#include "children/ui/frm_showye.h"
#include "common/clock.h"
#include "db/database.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

struct Fixture {
    Fixture() {
        test::ensureApp();
        Clock::set(QDateTime(QDate(2015, 6, 10), QTime(10, 0)));
        Database& db = prog.db();
        Transaction tx(db);
        for (int g = 0; g < 4; ++g) {
            const QString grade = QStringLiteral("年级%1").arg(g + 1);
            db.exec("insert into nj(njmc) values(?)", {grade});
            for (int c = 0; c < 5; ++c)
                db.exec("insert into bj(bjmc,njmc) values(?,?)", {QStringLiteral("%1班%2").arg(grade).arg(c + 1), grade});
        }
        const QString family = "张王李赵刘陈杨黄吴周";
        for (int i = 0; i < 2000; ++i) {
            const int g = i % 4, c = (i / 4) % 5;
            const QString grade = QStringLiteral("年级%1").arg(g + 1);
            db.exec("insert into yeda(xh,xm,bm,xb,nj,bj,csny,yesfzh,isly) values(?,?,?,?,?,?,?,?,?)",
                    {QStringLiteral("2014%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                     family[i % 10] + QStringLiteral("小%1").arg(i), QStringLiteral("zx%1").arg(i),
                     i % 2 ? QStringLiteral("男") : QStringLiteral("女"), grade,
                     QStringLiteral("%1班%2").arg(grade).arg(c + 1), QDate(2011, 1 + i % 12, 1 + i % 28),
                     QStringLiteral("11010120110101%1").arg(i % 10000, 4, 10, QLatin1Char('0')), i % 50 == 0});
        }
        tx.commit();
    }
    test::TempProgram prog;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_RegisterQueryAndLines(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) {
        const QVector<Row> rows = children::listChildren(db, children::ListSource::all());
        int n = 0;
        for (const Row& r : rows) benchmark::DoNotOptimize(children::listLine(r, ++n));
    }
}
BENCHMARK(BM_RegisterQueryAndLines)->Unit(benchmark::kMillisecond);

void BM_RegisterScreenLoad(benchmark::State& state) {
    fixture();
    Tfrm_showye screen;
    for (auto _ : state) screen.showAll();
}
BENCHMARK(BM_RegisterScreenLoad)->Unit(benchmark::kMillisecond);

void BM_TreeFill(benchmark::State& state) {
    fixture();
    QTreeWidget tree;
    for (auto _ : state) fillChildTree(&tree);
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);

void BM_BirthdaysOfTheMonth(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(birthdays::list(db, birthdays::Which::ThisMonth));
}
BENCHMARK(BM_BirthdaysOfTheMonth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
