// Search-as-you-type of the fee screen over 2 000 children: the query alone,
// and the whole refresh of the screen (list, first child's details, history
// and arrears panels). Run by hand: build/bench/bench_search_bench
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "common/clock.h"
#include "db/database.h"
#include "fees/childsearch.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

struct Fixture {
    Fixture() {
        test::ensureApp();
        Clock::set(QDateTime(QDate(2015, 6, 10), QTime(10, 0)));
        app().public_datetime = QDateTime(QDate(2015, 6, 1), QTime(0, 0));
        Database& db = prog.db();
        Transaction tx(db);
        const char* names[] = {"保育费", "伙食费", "书本费", "校车费", "其它"};
        for (int i = 0; i < 5; ++i) {
            QString cols = "sfbm,sfxm,sflx,sfje,yybj", marks = "?,?,?,?,?";
            Params p{QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), QString::fromUtf8(names[i]), "月",
                     QVariant::fromValue(Money::fromYuan(100 + i)), "全部年级"};
            for (int m = 1; m <= 12; ++m) {
                cols += QStringLiteral(",a%1").arg(m);
                marks += ",?";
                p << QStringLiteral("是");
            }
            db.exec(QStringLiteral("insert into sfxm(%1) values(%2)").arg(cols, marks), p);
        }
        const QString family = "张王李赵刘陈杨黄吴周";
        const QString given = "一二三四五六七八九十明华";
        const QString initials = "zwlzlcyhwz";
        for (int i = 0; i < 2000; ++i) {
            const QString xh = QStringLiteral("2014%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            const QString xm = QString(family[i % 10]) + given[(i / 10) % 12] + given[(i / 120) % 12];
            db.exec("insert into yeda(xh,xm,bm,nj,bj,mq,sj,sfgl,kqcode,rysj,a5) values(?,?,?,?,?,?,?,?,?,?,?)",
                    {xh, xm, QString(initials[i % 10]) + "x" + QString::number(i % 97), "小班", "小一班", "家长", "139",
                     "001,002,003,004", QStringLiteral("K%1").arg(i), QDate(2014, 9, 1), 20});
            // A few months paid for each child: 5 lines per payment.
            for (int m = 1; m <= 5; ++m) {
                const QString lsh = QStringLiteral("2015%1%2").arg(m, 2, 10, QLatin1Char('0')).arg(i + 1, 5, 10, QLatin1Char('0'));
                db.exec("insert into jfjl(xh,jfy,jfm,lsh,jfje,ssje,jfsj,jffs,djlb) values(?,?,?,?,?,?,?,?,?)",
                        {xh, "2015", QString::number(m), lsh, QVariant::fromValue(Money::fromYuan(400)),
                         QVariant::fromValue(Money::fromYuan(400)), QDate(2015, m, 5), "现金", "1"});
                for (int k = 1; k <= 5; ++k)
                    db.exec("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)",
                            {lsh, "x", QVariant::fromValue(Money::fromYuan(80)), QStringLiteral("00%1").arg(k), xh, "2015",
                             QString::number(m)});
            }
        }
        tx.commit();
    }
    test::TempProgram prog;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const char* const kTexts[] = {"", "z", "zx", "zx1", "张", "张三", "K1999", "nothing"};

void BM_SearchQuery(benchmark::State& state) {
    Fixture& f = fixture();
    const QString t = QString::fromUtf8(kTexts[state.range(0)]);
    size_t rows = 0;
    for (auto _ : state) {
        const ChildSearchResult r = searchChildren(f.prog.db(), app().settings(), QDate(2015, 6, 1), t);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SearchQuery)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// One keystroke in the search box: the list, the first child's details and panels.
void BM_SearchRefresh(benchmark::State& state) {
    fixture();
    Tfrm_showsf screen;
    screen.resize(1200, 800);
    const QString t = QString::fromUtf8(kTexts[state.range(0)]);
    for (auto _ : state) {
        screen.search->setText("#");  // matches nothing: list emptied
        screen.search->setText(t);
    }
}
BENCHMARK(BM_SearchRefresh)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
