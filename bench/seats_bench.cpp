// Four seats recording at once: each seat, with a connection of its own,
// records fee payments, temporary receipts and deposits in turn for a while
// (60 s, or the seconds given as the first argument), while an office seat
// settles the day every few seconds. Run against the server (the cluster of
// scripts/pgcluster.sh: source it first) and against the file, one after the
// other. Afterwards the data is checked: no receipt or deposit number handed
// out twice, no payment without its lines (or lines without their payment),
// and the sum of every settlement equal to the sum of the payments. Prints
// the recordings per second and the 95th-percentile time of one recording.
//
// Not run by ctest. Usage: build/bench/bench_seats_bench [SECONDS] [--file-only|--server-only]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/seatlock.h"
#include "deposits/deposits.h"
#include "fees/payments.h"
#include "reports/settlement.h"
#include "services/session.h"
#include "support/builders.h"
#include "support/pgtest.h"
#include "tempreceipts/tempreceipts.h"

using namespace xm;

namespace {

constexpr int kSeats = 4;
constexpr int kChildren = 200;

QString childNumber(int i) { return QStringLiteral("2014%1").arg(i + 1, 4, 10, QLatin1Char('0')); }

struct Outcome {
    int recorded = 0;
    int failed = 0;
    QString firstError;
    double perSecond = 0;
    double p95ms = 0;
    double p50ms = 0;
    int64_t duplicateReceipts = 0, duplicateDeposits = 0, halfPayments = 0;
    Money settled, paid;
    int settlements = 0;
    int settleRefused = 0;
};

// One recording of the seat's turn k: a fee payment, a temporary receipt or a deposit.
void recordOne(Session& seat, int who, int k) {
    Database& db = seat.database();
    const int child = (who * 997 + k * 13) % kChildren;
    const QString xh = childNumber(child);
    switch (k % 4) {
    case 0:
    case 1: {
        Payment p;
        p.xh = xh;
        p.year = seat.database().today().year();
        p.month = 1 + k % 12;
        p.due = p.received = Money::fromYuan(100 + k % 50);
        p.paidOn = seat.database().today();
        p.lines = {{QStringLiteral("01"), QStringLiteral("保育费"), Money::fromYuan(80 + k % 50)},
                   {QStringLiteral("02"), QStringLiteral("伙食费"), Money::fromYuan(20)}};
        try {
            if (recordPayment(db, p).isEmpty()) throw std::runtime_error("no receipt number");
        } catch (const AlreadySettled&) {
            // The child's month was paid by an earlier turn: refused in the
            // transaction, as at the counter; a finished action all the same.
        }
        break;
    }
    case 2: {
        lssj::Receipt r;
        r.xm = QStringLiteral("幼儿%1").arg(child);
        r.rq = seat.database().today();
        r.xslb = lssj::kOld;
        r.oldxh = xh;
        r.bj = QStringLiteral("小一班");
        r.lines = {{QStringLiteral("校服费"), QStringLiteral("120")}, {QStringLiteral("书本费"), QStringLiteral("35.5")}};
        r.ssje = Money::fromRaw(1555000);
        r.saveChild = false;
        lssj::save(seat, r);
        break;
    }
    case 3:
        deposits::take(db, xh, QStringLiteral("幼儿%1").arg(child), QStringLiteral("小一班"), seat.database().today(),
                       Money::fromYuan(500), QString());
        break;
    }
}

// Settles every unsettled day; the sum received of the settlements made.
Money settleAll(Database& db, int& settlements, int& stamp) {
    Money sum;
    for (const reports::DayRow& d : reports::dayList(db)) {
        if (d.jsf != QStringLiteral("否")) continue;
        const QDateTime when = QDateTime(db.today(), QTime(0, 0)).addSecs(++stamp);
        if (reports::settleDay(db, d, when) == reports::SettleOutcome::Settled) {
            ++settlements;
            sum += reports::settlementDetail(db, dbDateTime(when)).received;
        }
    }
    return sum;
}

int64_t count(Database& db, const QString& sql) { return db.scalar(sql).toLongLong(); }

Outcome run(const std::function<std::unique_ptr<Database>()>& connect, int seconds) {
    {
        auto db = connect();
        Transaction tx(*db);
        for (int i = 0; i < kChildren; ++i)
            test::addChild(*db, {.xh = childNumber(i), .xm = QStringLiteral("幼儿%1").arg(i), .bm = QStringLiteral("ye")});
        tx.commit();
    }
    Outcome out;
    // The office's connection is opened before the seats start writing.
    auto office = connect();
    std::mutex m;
    std::vector<double> latencies;
    std::atomic<bool> stop{false};
    std::vector<std::thread> seats;
    QElapsedTimer wall;
    wall.start();
    for (int who = 0; who < kSeats; ++who)
        seats.emplace_back([&, who] {
            Session seat;
            try {
                seat.db = connect();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> g(m);
                ++out.failed;
                if (out.firstError.isEmpty()) out.firstError = QString::fromUtf8(e.what());
                return;
            }
            std::vector<double> mine;
            int failed = 0;
            QString error;
            for (int k = 0; !stop; ++k) {
                QElapsedTimer t;
                t.start();
                try {
                    recordOne(seat, who, k);
                    mine.push_back(double(t.nsecsElapsed()) / 1e6);
                } catch (const std::exception& e) {
                    ++failed;
                    if (error.isEmpty()) error = QString::fromUtf8(e.what());
                }
            }
            std::lock_guard<std::mutex> g(m);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            out.failed += failed;
            if (out.firstError.isEmpty()) out.firstError = error;
        });
    int stamp = 0;
    {
        while (wall.elapsed() < qint64(seconds) * 1000) {
            QThread::msleep(2000);
            try {
                out.settled += settleAll(*office, out.settlements, stamp);
            } catch (const DbError&) {
                ++out.settleRefused;  // another seat holds the lock or the file: the next round settles
            }
        }
        stop = true;
        for (auto& t : seats) t.join();
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        for (int attempt = 0;; ++attempt) {
            try {
                out.settled += settleAll(*office, out.settlements, stamp);
                break;
            } catch (const DbError&) {
                if (attempt == 20) throw;
                QThread::msleep(100);
            }
        }
        out.recorded = int(latencies.size());
        out.perSecond = out.recorded / elapsed;
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            out.p95ms = latencies[std::min(latencies.size() - 1, size_t(latencies.size() * 0.95))];
            out.p50ms = latencies[latencies.size() / 2];
        }
        Database& db = *office;
        out.duplicateReceipts = count(db, QStringLiteral("select count(*) - count(distinct lsh) from jfjl"));
        out.duplicateDeposits = count(db, QStringLiteral("select count(*) - count(distinct lsh) from yjgl"));
        out.halfPayments =
            count(db, QStringLiteral("select count(*) from jfjl a where (a.djlb='1' or a.djlb='2') and not exists "
                                     "(select 1 from jflsb b where b.lsh=a.lsh)")) +
            count(db, QStringLiteral("select count(*) from jflsb b where not exists (select 1 from jfjl a where a.lsh=b.lsh)")) +
            count(db, QStringLiteral("select count(*) from lssjb c where not exists (select 1 from jfjl a where a.lsh=c.lsh)"));
        out.paid = Money::fromRaw(count(db, QStringLiteral("select coalesce(sum(ssje),0) from jfjl where djlb='1' or djlb='2'")));
    }
    return out;
}

bool printOutcome(const char* name, const Outcome& o) {
    std::printf("%-7s %6d recorded, %6.1f per second, p50 %6.1f ms, p95 %6.1f ms; %d failed; %d settlements"
                " (%d rounds refused)\n",
                name, o.recorded, o.perSecond, o.p50ms, o.p95ms, o.failed, o.settlements, o.settleRefused);
    std::printf("        duplicate receipt numbers %lld, duplicate deposit numbers %lld, half payments %lld; "
                "settled %s = paid %s\n",
                qlonglong(o.duplicateReceipts), qlonglong(o.duplicateDeposits), qlonglong(o.halfPayments),
                qPrintable(o.settled.toPlain()), qPrintable(o.paid.toPlain()));
    if (!o.firstError.isEmpty()) std::printf("        first failure: %s\n", qPrintable(o.firstError));
    const bool ok = o.duplicateReceipts == 0 && o.duplicateDeposits == 0 && o.halfPayments == 0 && o.settled == o.paid &&
                    o.recorded > 0;
    std::printf("        %s\n", ok ? "checks passed" : "CHECKS FAILED");
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    bool file = true, server = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--file-only") server = false;
        else if (a == "--server-only") file = false;
        else if (a.toInt() > 0) seconds = std::min(a.toInt(), 600);
    }
    QCoreApplication app(argc, argv);
    std::printf("%d seats recording payments, temporary receipts and deposits for %d s each\n", kSeats, seconds);
    bool ok = true;
    if (server) {
        const auto s = test::createTestDatabase();
        if (!s) {
            std::printf("server  skipped: %s\n", qPrintable(test::noServerMessage()));
        } else {
            ok = printOutcome("server", run([&] {
                         auto db = std::make_unique<Database>();
                         openServerDatabase(*db, *s);
                         return db;
                     },
                                      seconds)) &&
                 ok;
            test::dropTestDatabase(*s);
        }
    }
    if (file) {
        // A program folder of its own with the file keyed as a first start keys it.
        QTemporaryDir dir;
        const QString key = QStringLiteral("wqte");
        {
            Database db;
            openProgramDatabase(db, dir.path(), key);
        }
        const QString dbFile = QDir(dir.path()).filePath(QStringLiteral("data/yey.db"));
        ok = printOutcome("file", run([&] {
                        auto db = std::make_unique<Database>();
                        db->open(dbFile, key, false);
                        return db;
                    },
                                seconds)) &&
             ok;
    }
    return ok ? 0 : 1;
}
