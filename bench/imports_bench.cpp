// Imports: 1 000 children from an .xls file (read, check, store in one
// transaction), and a month of attendance-machine punches of 500 cards
// (about 20 000 lines: staging, then matching to the children).
// Run by hand: build/bench/bench_imports_bench
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "attendance/punchimport.h"
#include "children/childimport.h"
#include "common/clock.h"
#include "common/xls.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Prepares three inputs. The first is an .xls file of 1 000 children under a heading row. The
// second is an in-memory June 2015 punch file. The third is 480 children in the database carrying
// attendance codes.
struct Fixture {
    Fixture() {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 6, 10), QTime(10, 0)));
        // 1 000 children in 4 grades of 5 classes.
        XlsWriter w;
        const QStringList heading = {"姓名", "幼儿身份证号", "出生日期", "性别", "民族", "籍贯", "是否独生子女",
                                     "健康档案", "医保", "入园时间", "年级", "班级", "家长姓名", "家长身份证号",
                                     "工作单位", "联系电话", "家庭住址", "电子邮件", "备注1", "备注2"};
        // Row 0 holds the headings and the children fill rows 1 to 1 000. Columns 13, 14, 17, 18
        // and 19 stay empty.
        for (int c = 0; c < heading.size(); ++c) w.setCell(0, c, heading[c]);
        const QString family = "张王李赵刘陈杨黄吴周";
        for (int i = 0; i < 1000; ++i) {
            const int r = i + 1;
            // Four grades by i % 4. The class is the grade, then "班", then i / 4 % 5 + 1, giving
            // five classes per grade. For i=7 that is grade 4, class 2.
            const QString grade = QStringLiteral("年级%1").arg(i % 4 + 1);
            w.setCell(r, 0, family[i % 10] + QStringLiteral("小明%1").arg(i));
            // The last four digits are i zero-padded, so each child's number is distinct.
            w.setCell(r, 1, QStringLiteral("11010120110101%1").arg(i, 4, 10, QLatin1Char('0')));
            w.setCell(r, 2, QDate(2011, 1 + i % 12, 1 + i % 28));
            w.setCell(r, 3, i % 2 ? "男" : "女");
            w.setCell(r, 4, "汉族");
            w.setCell(r, 5, "北京");
            w.setCell(r, 6, "是");
            w.setCell(r, 7, "是");
            w.setCell(r, 8, "否");
            w.setCell(r, 9, "2014-09-01");
            w.setCell(r, 10, grade);
            w.setCell(r, 11, QStringLiteral("%1班%2").arg(grade).arg(i / 4 % 5 + 1));
            w.setCell(r, 12, family[i % 10] + QStringLiteral("大明"));
            // The phone is stored as a number cell, not text.
            w.setCell(r, 15, 13800000000.0 + i);
            w.setCell(r, 16, QStringLiteral("北京市海淀区%1号").arg(i));
        }
        xlsFile = dir.filePath("children.xls");
        w.save(xlsFile);

        // 500 cards, 22 school days of June, 2 punches a day (a few repeated).
        QByteArray punches;
        // June 2015 has 22 weekdays, and each of the 500 cards punches twice on each of them: 22 ×
        // 500 × 2 = 22 000 lines.
        for (int day = 1; day <= 30; ++day) {
            const QDate d(2015, 6, day);
            if (d.dayOfWeek() > 5) continue;
            const QByteArray date = d.toString("yyyy-MM-dd").toLatin1();
            for (int card = 0; card < 500; ++card) {
                const QByteArray id = QByteArray::number(10000000 + card);
                // The minute digit varies by card % 10. The field after the time is 001 in the
                // morning and 002 in the evening.
                punches += date + " 07:5" + QByteArray::number(card % 10) + ":00 001 " + id + "\r\n";
                punches += date + " 17:3" + QByteArray::number(card % 10) + ":00 002 " + id + "\r\n";
            }
        }
        punchFile = punches;
        Database& db = prog.db();
        Transaction tx(db);
        // Only cards 10000000 to 10000479 belong to a child. That leaves 20 cards without one,
        // which is why the match check expects 480 matched and 20 unknown.
        for (int i = 0; i < 480; ++i)
            db.exec("insert into yeda(xh,xm,bj,kqcode,isly) values(?,?,?,?,0)",
                    {QStringLiteral("2014%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("孩子%1").arg(i),
                     QStringLiteral("班%1").arg(i % 20), QString::number(10000000 + i)});
        tx.commit();
    }
    // Declared before prog, it holds the .xls file for the fixture's whole life.
    QTemporaryDir dir;
    test::TempProgram prog;
    QString xlsFile;
    QByteArray punchFile;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ImportThousandChildrenFromXls(benchmark::State& state) {
    Fixture& f = fixture();
    Database& db = f.prog.db();
    for (auto _ : state) {
        const children::ImportResult r = children::importChildrenFile(db, f.xlsFile);
        // Each run must store exactly 1 000 children, or the benchmark is marked failed.
        if (!r.ok || r.imported != 1000) state.SkipWithError("import failed");
        state.PauseTiming();
        // The untimed clean-up removes rows whose xh begins with 2015, along with the grades and
        // classes named "年级…". The fixture's 480 "2014" children stay, so every run starts from
        // the same state.
        db.exec("delete from yeda where xh like '2015%'");
        db.exec("delete from nj where njmc like '年级%'");
        db.exec("delete from bj where njmc like '年级%'");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportThousandChildrenFromXls)->Unit(benchmark::kMillisecond);

void BM_ReadXlsOnly(benchmark::State& state) {
    Fixture& f = fixture();
    // Reading alone, with no checking and no storing.
    for (auto _ : state) benchmark::DoNotOptimize(children::readFirstSheet(f.xlsFile));
}
BENCHMARK(BM_ReadXlsOnly)->Unit(benchmark::kMillisecond);

void BM_StageMonthOfPunches(benchmark::State& state) {
    Fixture& f = fixture();
    Database& db = f.prog.db();
    int lines = 0;
    // Staging runs again on every iteration with nothing cleared in between. The counter shows the
    // line count from the last run.
    for (auto _ : state) lines = attendance::stagePunches(db, f.punchFile).lines;
    state.counters["lines"] = lines;
}
BENCHMARK(BM_StageMonthOfPunches)->Unit(benchmark::kMillisecond);

void BM_StageAndMatchMonthOfPunches(benchmark::State& state) {
    Fixture& f = fixture();
    Database& db = f.prog.db();
    for (auto _ : state) {
        attendance::stagePunches(db, f.punchFile);
        // Matches the staged punches against month 6 with the default attendance mode.
        const attendance::MatchResult m = attendance::matchStaged(db, 6, attendance::AttendanceMode{});
        if (m.matched.size() != 480 || m.unknownCards.size() != 20) state.SkipWithError("match failed");
    }
}
BENCHMARK(BM_StageAndMatchMonthOfPunches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
