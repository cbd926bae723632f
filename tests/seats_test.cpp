// Several seats on one server database (the cluster of scripts/pgcluster.sh):
// numbers drawn at once stay unique, one seat settles or clears at a time and
// no payment escapes a settlement, a seat that loses the server keeps nothing
// half written and goes on when it is back, a failed look-up leaves the
// transaction around it usable, and one seat's changes refresh the others.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <thread>

#include "db/numbers.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/seatlock.h"
#include "db/serversettings.h"
#include "fees/payments.h"
#include "management/dbgl.h"
#include "reports/settlement.h"
#include "services/seatnews.h"
#include "services/session.h"
#include "support/builders.h"
#include "support/pgtest.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class Seats : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = test::createTestDatabase();
        if (!server_) GTEST_SKIP() << qPrintable(test::noServerMessage());
        Database db;
        openServerDatabase(db, *server_);
        test::addChild(db, {.xh = QStringLiteral("20260001"), .xm = QStringLiteral("张三"), .bm = QStringLiteral("zs")});
    }
    void TearDown() override {
        if (server_) test::dropTestDatabase(*server_);
    }
    // Another seat: a connection of its own to the same database.
    std::unique_ptr<Database> seat() {
        auto db = std::make_unique<Database>();
        openServerDatabase(*db, *server_);
        return db;
    }
    static Payment payment(int yuan) {
        Payment p;
        p.xh = QStringLiteral("20260001");
        p.year = 2026;
        p.month = 12;
        p.due = p.received = Money::fromRaw(int64_t(yuan) * 10000);
        p.paidOn = QDate(2026, 12, 14);
        // An item of its own each time: these seats pay many times over, and
        // an item of a month is paid once.
        static std::atomic<int> item{0};
        p.lines = {{QStringLiteral("I%1").arg(++item), QStringLiteral("保育费"), p.due}};
        return p;
    }
    std::optional<ServerSettings> server_;
};

int64_t scalarInt(Database& db, const QString& sql) { return db.scalar(sql).toLongLong(); }

TEST_F(Seats, ALookUpThatFailsLeavesTheServerTransactionUsable) {
    auto db = seat();
    // An older table of that name without the number column: the look-up of
    // the highest receipt number there fails and is passed over.
    db->execScript(QStringLiteral("drop table zfjl; create table zfjl (x text)"));
    Transaction tx(*db);
    db->exec(QStringLiteral("insert into zfjl(x) values('before')"));
    const QString lsh = getlsh(*db);
    EXPECT_EQ(lsh.size(), 11) << qPrintable(lsh);
    db->exec(QStringLiteral("insert into zfjl(x) values('after')"));
    tx.commit();
    EXPECT_EQ(scalarInt(*db, QStringLiteral("select count(*) from zfjl")), 2);
}

TEST_F(Seats, FourSeatsDrawingAtOnceNeverShareANumber) {
    constexpr int kSeats = 4, kEach = 15;
    std::vector<QStringList> drawn(kSeats);
    std::vector<QString> errors(kSeats);
    std::vector<std::thread> seats;
    for (int i = 0; i < kSeats; ++i)
        seats.emplace_back([&, i] {
            try {
                auto db = seat();
                for (int k = 0; k < kEach; ++k) {
                    drawn[i] << QStringLiteral("lsh ") + recordPayment(*db, payment(100 + k));
                    drawn[i] << QStringLiteral("lsh ") + getlsh(*db);
                    drawn[i] << QStringLiteral("yjlsh ") + getyjlsh(*db);
                    drawn[i] << QStringLiteral("xh ") + getxh(*db);
                    drawn[i] << QStringLiteral("spid ") + getspid(*db, QStringLiteral("1001"));
                    drawn[i] << QStringLiteral("lqd ") +
                                    drawVoucherMoment(*db, QDateTime(QDate(2026, 12, 14), QTime(9, 0)))
                                        .toString(QStringLiteral("yyyyMMddHHmmsszzz"));
                }
            } catch (const std::exception& e) {
                errors[i] = QString::fromUtf8(e.what());
            }
        });
    for (auto& t : seats) t.join();
    QSet<QString> all;
    int total = 0;
    for (int i = 0; i < kSeats; ++i) {
        EXPECT_TRUE(errors[i].isEmpty()) << qPrintable(errors[i]);
        for (const QString& n : drawn[i]) {
            EXPECT_FALSE(all.contains(n)) << "handed out twice: " << qPrintable(n);
            all.insert(n);
            ++total;
        }
    }
    EXPECT_EQ(total, kSeats * kEach * 6);
    auto db = seat();
    EXPECT_EQ(scalarInt(*db, QStringLiteral("select count(*) from jfjl")), kSeats * kEach);
    EXPECT_EQ(scalarInt(*db, QStringLiteral("select count(distinct lsh) from jfjl")), kSeats * kEach);
}

TEST_F(Seats, OneSeatSettlesOrClearsAtATime) {
    auto first = seat();
    auto second = seat();
    recordPayment(*first, payment(300));
    const QVector<reports::DayRow> days = reports::dayList(*second);
    ASSERT_EQ(days.size(), 1);
    {
        SeatLock busy(*first);  // the first seat is settling
        try {
            reports::settleDay(*second, days[0], QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
            FAIL() << "settled while another seat settles";
        } catch (const SeatBusy& e) {
            EXPECT_EQ(e.message(), QStringLiteral("另一台电脑正在结算或清空数据，请等它完成后再试。"));
        }
        EXPECT_THROW(clearData(*second, {1}, QStringLiteral("admin")), SeatBusy);
        EXPECT_EQ(scalarInt(*second, QStringLiteral("select count(*) from jfjl where jsf='否'")), 1);
    }
    EXPECT_EQ(reports::settleDay(*second, days[0], QDateTime(QDate(2026, 12, 14), QTime(18, 0))),
              reports::SettleOutcome::Settled);
    EXPECT_EQ(scalarInt(*first, QStringLiteral("select count(*) from jfjl where jsf='是'")), 1);
}

// Settles every unsettled day; returns the sum received of the settlements made.
Money settleAll(Database& db, QSet<QString>& settlements, int& stamp) {
    Money sum;
    for (const reports::DayRow& d : reports::dayList(db)) {
        if (d.jsf != QStringLiteral("否")) continue;
        const QDateTime when(QDate(2026, 12, 14), QTime(18, 0).addSecs(++stamp));
        if (reports::settleDay(db, d, when) == reports::SettleOutcome::Settled) {
            const QString jssj = dbDateTime(when);
            settlements.insert(jssj);
            sum += reports::settlementDetail(db, jssj).received;
        }
    }
    return sum;
}

TEST_F(Seats, APaymentTakenWhileAnotherSeatSettlesLandsInThisSettlementOrTheNext) {
    auto desk = seat();
    auto office = seat();
    QSet<QString> settlements;
    int stamp = 0;
    Money settled;
    // The payment is being written while the office settles: it is not in
    // this settlement, so it waits for the next.
    recordPayment(*desk, payment(100));
    {
        Transaction tx(*desk);
        recordPayment(*desk, payment(250));
        settled += settleAll(*office, settlements, stamp);
        EXPECT_EQ(settled, Money::fromRaw(1000000));
        tx.commit();
    }
    EXPECT_EQ(scalarInt(*office, QStringLiteral("select count(*) from jfjl where jsf='否'")), 1);
    settled += settleAll(*office, settlements, stamp);
    EXPECT_EQ(settled, Money::fromRaw(3500000));

    // Many payments while the office settles again and again.
    std::atomic<bool> done{false};
    QString error;
    std::thread cashier([&] {
        try {
            auto db = seat();
            for (int k = 0; k < 40; ++k) recordPayment(*db, payment(1 + k));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    });
    while (!done) {
        try {
            settled += settleAll(*office, settlements, stamp);
        } catch (const SeatBusy&) {
        }
    }
    cashier.join();
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    settled += settleAll(*office, settlements, stamp);
    EXPECT_EQ(scalarInt(*office, QStringLiteral("select count(*) from jfjl where jsf<>'是' or jsf is null")), 0);
    const Money paid = Money::fromRaw(scalarInt(*office, QStringLiteral("select sum(ssje) from jfjl")));
    EXPECT_EQ(settled, paid) << qPrintable(settled.toPlain()) << " settled, " << qPrintable(paid.toPlain()) << " paid";
    int64_t inSettlements = 0;
    for (const QString& s : settlements)
        inSettlements += scalarInt(*office, QStringLiteral("select count(*) from jfjl where jssj='%1'").arg(s));
    EXPECT_EQ(inSettlements, 42);
}

// The server process of a connection ended from another session, as when the
// server restarts or the network drops it.
void dropConnection(Database& victim, Database& admin) {
    const qlonglong pid = victim.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    admin.scalar(QStringLiteral("select pg_terminate_backend(?::integer, 5000)"), {pid});
}

TEST_F(Seats, ASeatThatLosesTheServerMidPaymentKeepsNothingAndTakesThePaymentAgain) {
    auto desk = seat();
    auto admin = seat();
    recordPayment(*desk, payment(100));  // statements prepared on the first connection
    try {
        Transaction tx(*desk);
        desk->scalar(QStringLiteral("select count(*) from yeda"));
        dropConnection(*desk, *admin);
        recordPayment(*desk, payment(200));
        tx.commit();
        FAIL() << "a payment was taken without a server";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), dbcode::CantOpen);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("与数据库服务器的连接断开了，刚才的操作没有保存")))
            << qPrintable(e.message());
    }
    EXPECT_EQ(desk->transactionDepth(), 0);
    EXPECT_EQ(scalarInt(*admin, QStringLiteral("select count(*) from jfjl")), 1);
    EXPECT_EQ(scalarInt(*admin, QStringLiteral("select count(*) from jflsb")), 1);

    // The seat connects again and takes the payment; its statements are made anew.
    const QString lsh = recordPayment(*desk, payment(200));
    EXPECT_FALSE(lsh.isEmpty());
    EXPECT_EQ(scalarInt(*admin, QStringLiteral("select count(*) from jfjl")), 2);
    EXPECT_EQ(scalarInt(*admin, QStringLiteral("select count(*) from jflsb")), 2);

    // An idle seat dropped between two payments notices nothing.
    dropConnection(*desk, *admin);
    EXPECT_FALSE(recordPayment(*desk, payment(300)).isEmpty());
    EXPECT_EQ(scalarInt(*admin, QStringLiteral("select count(distinct lsh) from jfjl")), 3);
}

// Waits (up to 10 s) until got() holds, handing the office the news that arrive.
template <class F> bool waitFor(Session& office, F got) {
    QElapsedTimer t;
    t.start();
    while (!got() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        takeOtherSeatsNews(office);
        QThread::msleep(20);
    }
    return got();
}

TEST_F(Seats, OneSeatsChangesRefreshTheOtherSeatsLists) {
    test::ensureApp();
    Session desk, office;
    desk.db = seat();
    office.db = seat();
    shareChangesWithOtherSeats(desk);
    shareChangesWithOtherSeats(office);
    QSignalSpy payments(&office, &Session::paymentsChanged);
    QSignalSpy children(&office, &Session::childrenChanged);
    QSignalSpy fees(&office, &Session::feeItemsChanged);
    QSignalSpy settings(&office, &Session::settingsChanged);
    QSignalSpy deskPayments(&desk, &Session::paymentsChanged);

    emit desk.paymentsChanged();
    emit desk.childrenChanged();
    EXPECT_TRUE(waitFor(office, [&] { return children.count() == 1; }));
    // Announced inside a transaction, it reaches the others when it commits.
    {
        Transaction tx(desk.database());
        emit desk.feeItemsChanged();
        QThread::msleep(200);
        EXPECT_EQ(takeOtherSeatsNews(office), 0);
        tx.commit();
    }
    emit desk.settingsChanged();
    EXPECT_TRUE(waitFor(office, [&] { return settings.count() == 1 && fees.count() == 1; }));
    EXPECT_EQ(payments.count(), 1);
    EXPECT_EQ(children.count(), 1);
    EXPECT_EQ(fees.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    // The office's relayed announcements are not sent back to the desk.
    QCoreApplication::processEvents();
    QThread::msleep(100);
    EXPECT_EQ(takeOtherSeatsNews(desk), 0);
    EXPECT_EQ(deskPayments.count(), 1);

    // A connection opened anew (a restore closes and opens it) listens again.
    office.db->close();
    openServerDatabase(*office.db, *server_);
    takeOtherSeatsNews(office);
    emit desk.paymentsChanged();
    EXPECT_TRUE(waitFor(office, [&] { return payments.count() == 2; }));
}

}  // namespace
