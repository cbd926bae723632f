// Deposit lists over 2 000 children and 5 000 deposit rows (all deposits, a
// filter, the deposits held, the children without deposit, and the screen
// filling its grid), and the temporary receipt list of a year with 10 000
// receipts. Run by hand: build/bench/bench_deposits_bench
#include <benchmark/benchmark.h>

#include "common/clock.h"
#include "db/database.h"
#include "deposits/deposits.h"
#include "deposits/ui/frm_yjgl.h"
#include "support/testsupport.h"
#include "tempreceipts/tempreceipts.h"
#include "tempreceipts/ui/frm_lssj.h"

#include <QDateEdit>

using namespace xm;

namespace {

// One temporary program, its clock fixed at 2015-12-20 10:00, holding 2 000 children, 5 000
// deposit rows and 10 000 temporary receipts, all written in one transaction. Every benchmark here
// reads this same data through fixture().
struct Fixture {
    Fixture() {
        test::ensureApp();
        // With the clock fixed, anything the lists or screens compute from today sees the same
        // date on every run.
        prog.session().clock.fix(QDateTime(QDate(2015, 12, 20), QTime(10, 0)));
        Database& db = prog.db();
        Transaction tx(db);
        // Names take their first character from this string by i % 10, so the filter on "李" (index
        // 2) concerns every tenth child and every tenth deposit row.
        const QString family = "张王李赵刘陈杨黄吴周";
        // Student numbers are "2014" plus i+1 padded to four digits: i=0 gives "20140001" and
        // i=1999 gives "20142000". Children with i % 50 == 0 (40 of them) get isly true, and they
        // are spread over eight classes.
        for (int i = 0; i < 2000; ++i)
            db.exec("insert into yeda(xh,xm,bm,xb,nj,bj,rysj,isly,yjf) values(?,?,?,?,?,?,?,?,?)",
                    {QStringLiteral("2014%1").arg(i + 1, 4, 10, QLatin1Char('0')), family[i % 10] + QStringLiteral("小%1").arg(i),
                     QStringLiteral("zx%1").arg(i), i % 2 ? QStringLiteral("男") : QStringLiteral("女"), QStringLiteral("大班"),
                     QStringLiteral("大%1班").arg(i % 8), QDate(2014, 9, 1), i % 50 == 0, i % 3 ? QStringLiteral("是") : QStringLiteral("否")});
        // The deposit for row i goes to child i % 2000, so children 0 to 999 get three rows and
        // children 1000 to 1999 get two. Every fourth row is refunded, with je zero and ytje 500
        // yuan. The others are taken, with je 500. Dates step through 2015 by i % 365.
        for (int i = 0; i < 5000; ++i) {
            const bool refunded = i % 4 == 0;
            db.exec("insert into yjgl(lsh,xh,xm,bj,yjsj,yjlb,je,ytje,yjyy,bz) values(?,?,?,?,?,?,?,?,?,?)",
                    {QStringLiteral("2015%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                     QStringLiteral("2014%1").arg(i % 2000 + 1, 4, 10, QLatin1Char('0')), family[i % 10] + QStringLiteral("小%1").arg(i % 2000),
                     QStringLiteral("大%1班").arg(i % 8), QDate(2015, 1, 1).addDays(i % 365),
                     refunded ? deposits::kRefunded : deposits::kTaken, QVariant::fromValue(refunded ? Money() : Money::fromYuan(500)),
                     QVariant::fromValue(refunded ? Money::fromYuan(500) : Money()), deposits::kTaken,
                     QStringLiteral("\n\r2015-01-01入园押金:500元")});
        }
        // Receipt dates cycle over the 365 days of 2015, about 27 a day. The number is yyyyMM plus
        // i+1 in five digits, so i=0 gives "20150100001".
        for (int i = 0; i < 10000; ++i) {
            const QDate d = QDate(2015, 1, 1).addDays(i % 365);
            const QString lsh = d.toString("yyyyMM") + QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            db.exec("insert into lssjb(lsh,xm,xb,rq,xslb,bj,sfnr,sfje,zkl,ssje,bz) values(?,?,?,?,?,?,?,?,?,?,?)",
                    {lsh, family[i % 10] + QStringLiteral("新%1").arg(i), QStringLiteral("男"), d, QStringLiteral("新生"),
                     QStringLiteral("新生班级"), QStringLiteral("书包:30元;校服:120元;"), QVariant::fromValue(Money::fromYuan(150)), 0.0,
                     QVariant::fromValue(Money::fromYuan(150)), QString()});
        }
        tx.commit();
    }
    // Although it is declared after the constructor, prog is a member, so it is built before the
    // constructor body that uses it runs.
    test::TempProgram prog;
};

// A function-local static: the data is built once, on the first call. Each benchmark calls this
// before its timed loop, so building it is never timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DepositListAll(benchmark::State& state) {
    Database& db = fixture().prog.db();
    // An empty Filter, so the list covers all 5 000 rows.
    for (auto _ : state) benchmark::DoNotOptimize(deposits::listDeposits(db, {}));
}
BENCHMARK(BM_DepositListAll)->Unit(benchmark::kMillisecond);

void BM_DepositListFiltered(benchmark::State& state) {
    Database& db = fixture().prog.db();
    // The name, the period from March 1 to September 30, and the kind all narrow the list
    // together.
    deposits::Filter f;
    f.field = deposits::Filter::Xm;
    f.text = QStringLiteral("李");
    f.period = true;
    f.from = QDate(2015, 3, 1);
    f.to = QDate(2015, 9, 30);
    f.kind = deposits::kTaken;
    for (auto _ : state) benchmark::DoNotOptimize(deposits::listDeposits(db, f));
}
BENCHMARK(BM_DepositListFiltered)->Unit(benchmark::kMillisecond);

void BM_DepositListHeld(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(deposits::listHeld(db));
}
BENCHMARK(BM_DepositListHeld)->Unit(benchmark::kMillisecond);

void BM_ChildrenWithoutDeposit(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(deposits::listWithoutDeposit(db));
}
BENCHMARK(BM_ChildrenWithoutDeposit)->Unit(benchmark::kMillisecond);

// The screen's whole list: query and grid filled.
void BM_DepositScreenAll(benchmark::State& state) {
    // The screen is built once, outside the timed loop, so only showAll is measured.
    Tfrm_yjgl screen(fixture().prog.session());
    for (auto _ : state) screen.showAll();
}
BENCHMARK(BM_DepositScreenAll)->Unit(benchmark::kMillisecond);

void BM_DepositScreenWithout(benchmark::State& state) {
    Tfrm_yjgl screen(fixture().prog.session());
    for (auto _ : state) screen.showWithout();
}
BENCHMARK(BM_DepositScreenWithout)->Unit(benchmark::kMillisecond);

void BM_TempReceiptListOfAYear(benchmark::State& state) {
    Database& db = fixture().prog.db();
    for (auto _ : state) benchmark::DoNotOptimize(lssj::listReceipts(db, QDate(2015, 1, 1), QDate(2015, 12, 31)));
}
BENCHMARK(BM_TempReceiptListOfAYear)->Unit(benchmark::kMillisecond);

void BM_TempReceiptScreenOfAYear(benchmark::State& state) {
    Tfrm_lssj screen(fixture().prog.session());
    // The range is set once to the whole year, so every refresh covers all 10 000 receipts.
    screen.dateFrom->setDate(QDate(2015, 1, 1));
    screen.dateTo->setDate(QDate(2015, 12, 31));
    for (auto _ : state) screen.refresh();
}
BENCHMARK(BM_TempReceiptScreenOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
