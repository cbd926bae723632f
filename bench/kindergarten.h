#pragma once
// A kindergarten of a given size for the benchmarks: n children, 25 to a
// class, the classes spread over four grades (so the number of classes grows
// with the children), 12 fee items, attendance for the previous month, a
// photo of each child, and five months of payments per child (one receipt with
// five lines each).
// One kindergarten is kept at a time: asking for another size replaces it, so
// the process-wide state always points at the one in use.
#include <QDate>
#include <QDateTime>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/wiring.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "services/startup.h"
#include "db/database.h"
#include "support/testsupport.h"

namespace xm::bench {

constexpr int kPerClass = 25;
constexpr int kGrades = 4;

inline QString studentNumber(int i) { return QStringLiteral("2014%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
inline QString gradeName(int g) { return QStringLiteral("年级%1").arg(g + 1); }
inline QString className(int c) { return QStringLiteral("%1班").arg(c + 1); }
inline int classCount(int n) { return (n + kPerClass - 1) / kPerClass; }

struct Kindergarten {
    explicit Kindergarten(int n) : children(n) {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 6, 10), QTime(10, 0)));
        app().public_datetime = QDateTime(QDate(2015, 6, 1), QTime(0, 0));
        Database& db = prog.db();
        Transaction tx(db);
        for (int g = 0; g < kGrades; ++g) db.exec("insert into nj(njmc) values(?)", {gradeName(g)});
        for (int c = 0; c < classCount(n); ++c)
            db.exec("insert into bj(bjmc,njmc) values(?,?)", {className(c), gradeName(c % kGrades)});
        const char* items[] = {"保育费", "伙食费", "伙食退费", "书本费", "校车费", "兴趣班",
                               "伙食月费", "空调费", "保险费", "床上用品", "校服费", "其它"};
        for (int i = 0; i < 12; ++i) {
            QString cols = "sfbm,sfxm,sflx,sfje,yybj", marks = "?,?,?,?,?";
            Params v{QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), QString::fromUtf8(items[i]), "月",
                     QVariant::fromValue(Money::fromYuan(100 + i)), i % 3 == 0 ? "全部年级" : gradeName(i % kGrades)};
            for (int m = 1; m <= 12; ++m) {
                cols += QStringLiteral(",a%1").arg(m);
                marks += ",?";
                v << ((i + m) % 4 == 0 ? "否" : "是");
            }
            db.exec("insert into sfxm(" + cols + ") values(" + marks + ")", v);
        }
        const QString family = QStringLiteral("张王李赵刘陈杨黄吴周");
        const QString given = QStringLiteral("一二三四五六七八九十明华");
        const QString initials = QStringLiteral("zwlzlcyhwz");
        Statement child = db.prepare(
            "insert into yeda(xh,xm,bm,xb,nj,bj,csny,yesfzh,mq,sj,sfgl,zkl,kqcode,rysj,a5,isly,zp) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // A photo as the camera takes them (a 300×225 JPEG is about 12 KB).
        QByteArray photo(12 * 1024, '\0');
        for (int b = 0; b < photo.size(); ++b) photo[b] = char((b * 7919 + 13) % 251);
        Statement payment = db.prepare(
            "insert into jfjl(xh,jfy,jfm,lsh,jfje,ssje,jfsj,jffs,jsf,djlb) values(?,?,?,?,?,?,?,?,'否','1')");
        Statement line = db.prepare("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)");
        for (int i = 0; i < n; ++i) {
            const int cls = i / kPerClass;
            const QString xh = studentNumber(i);
            child.reset();
            child.bindAll({xh, QString(family[i % 10]) + given[(i / 10) % 12] + given[(i / 120) % 12],
                           QString(initials[i % 10]) + "x" + QString::number(i % 97), i % 2 ? "男" : "女",
                           gradeName(cls % kGrades), className(cls), QDate(2011, 1 + i % 12, 1 + i % 28),
                           QStringLiteral("1101012011%1").arg(i, 8, 10, QLatin1Char('0')), "家长", "139",
                           "001,002,003,004,005,006,007,008,009,010,011,012", i % 5 ? 0.0 : 8.5,
                           QStringLiteral("K%1").arg(i), QDate(2014, 9, 1), i % 22, i % 50 == 49, photo});
            child.run();
            for (int m = 1; m <= 5; ++m) {
                const QString lsh = QStringLiteral("2015%1%2").arg(m, 2, 10, QLatin1Char('0')).arg(i + 1, 5, 10, QLatin1Char('0'));
                payment.reset();
                payment.bindAll({xh, "2015", QString::number(m), lsh, QVariant::fromValue(Money::fromYuan(500)),
                                 QVariant::fromValue(Money::fromYuan(500)), QDateTime(QDate(2015, m, 1 + i % 28), QTime(9, 0)),
                                 i % 3 ? "现金" : "刷卡"});
                payment.run();
                for (int k = 1; k <= 5; ++k) {
                    line.reset();
                    line.bindAll({lsh, QString::fromUtf8(items[k - 1]), QVariant::fromValue(Money::fromYuan(100)),
                                  QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0')), xh, "2015", QString::number(m)});
                    line.run();
                }
            }
        }
        tx.commit();
        IniFile& ini = app().settings();
        ini.writeBool("qqts", "kqfs", true);
        ini.writeInteger("byf", "type", 4);
        ini.writeInteger("byf", "values1", 5);
        ini.writeInteger("byf", "values2", 15);
        ini.writeInteger("byf", "byfbl", 50);
    }
    int children;
    test::TempProgram prog;
};

inline std::unique_ptr<Kindergarten>& current() {
    static std::unique_ptr<Kindergarten> k;
    return k;
}

inline Kindergarten& kindergarten(int n) {
    std::unique_ptr<Kindergarten>& k = current();
    if (!k || k->children != n) {
        k.reset();
        k = std::make_unique<Kindergarten>(n);
    }
    return *k;
}

}  // namespace xm::bench

// The benchmarks' main: the kindergarten is closed and its folder removed
// before the program's process-wide state goes away at exit.
#define XM_BENCHMARK_MAIN()                               \
    int main(int argc, char** argv) {                     \
        ::xm::keepFreedMemory(); /* as the program does */ \
        ::benchmark::Initialize(&argc, argv);             \
        ::benchmark::RunSpecifiedBenchmarks();            \
        ::xm::bench::current().reset();                   \
        ::benchmark::Shutdown();                          \
        return 0;                                         \
    }

namespace xm::bench {

// The sizes every growth figure is measured at.
#define XM_KINDERGARTEN_SIZES Arg(500)->Arg(2000)->Arg(10000)

// Empties the processor's caches: writes a buffer larger than all of them
// together. A benchmark repeating one list thousands of times finds a small
// kindergarten's rows in the caches on every run after the first, which a
// clerk opening the list after other work does not; one that calls this
// (untimed) before each run measures every size from memory alike.
inline void emptyProcessorCaches() {
    static std::vector<char> buffer(size_t(128) << 20);
    for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = char(buffer[i] + 1);
    benchmark::ClobberMemory();
}

}  // namespace xm::bench
