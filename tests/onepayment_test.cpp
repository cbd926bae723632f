// A month is paid once, whoever records it: command-line programs and
// connections of their own (other seats, other programs on the PC) paying the
// same children and month at once leave exactly one payment per child; every
// other attempt is refused with the reason and writes nothing.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

#include "db/database.h"
#include "fees/feeengine.h"
#include "fees/payments.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::fees;

namespace {

class OnePayment : public ::testing::Test {
protected:
    void SetUp() override {
        Database& db = program.db();
        test::addFeeItem(db, "BY", "保育费", Money::fromYuan(400), "全部年级");
        test::addFeeItem(db, "HS", "伙食费", Money::fromYuan(12), "全部年级");
        for (int i = 0; i < kChildren; ++i) {
            test::ChildRow c;
            c.xh = xh(i);
            c.xm = QStringLiteral("幼儿%1").arg(i);
            c.sfgl = "BY,HS";
            test::addChild(db, c);
        }
    }
    static QString xh(int i) { return QStringLiteral("2015%1").arg(i + 1, 4, 10, QLatin1Char('0')); }
    int count(const QString& sql, const Params& p = {}) { return program.db().scalar(sql, p).toInt(); }

    static constexpr int kChildren = 6;
    test::TempProgram program;
};

TEST_F(OnePayment, ProgramsAndSeatsPayingTheSameMonthAtOnceLeaveOnePayment) {
    constexpr int kProcessesEach = 3, kSeats = 2;
    // What the fee screen would record for each child, worked out beforehand
    // (as a seat that shows the month and is then clicked).
    QVector<Payment> shown;
    for (int i = 0; i < kChildren; ++i) {
        const FeeComputation c = compute_month_fees(program.db(), program.session().settings(), xh(i), QDate(2015, 3, 1));
        Payment p;
        p.xh = xh(i);
        p.year = 2015;
        p.month = 3;
        p.due = p.received = c.due;
        p.paidOn = QDate(2015, 3, 10);
        for (const FeeItemLine& l : c.lines)
            if (l.ticked) p.lines.push_back({l.sfbm, l.sfxm, l.amount});
        ASSERT_EQ(p.lines.size(), 2);
        shown << p;
    }
    std::vector<std::unique_ptr<Database>> seats;
    for (int s = 0; s < kSeats; ++s) {
        seats.push_back(std::make_unique<Database>());
        program.openAnother(*seats.back());
    }

    // Every program at once: three command lines per child.
    std::vector<std::unique_ptr<QProcess>> processes;
    QVector<int> processChild;
    for (int i = 0; i < kChildren; ++i)
        for (int k = 0; k < kProcessesEach; ++k) {
            auto p = std::make_unique<QProcess>();
            p->start(QDir(test::binDir()).filePath("xinmiao-cli"),
                     {"--home", program.path(), "pay", xh(i), "2015-03", "--date", "2015-03-10"});
            p->closeWriteChannel();
            processes.push_back(std::move(p));
            processChild << i;
        }
    // The seats go through the children from the other end while the
    // programs start.
    std::vector<std::atomic<int>> seatPaid(kChildren);
    std::vector<QString> seatErrors(kSeats);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSeats; ++s)
        threads.emplace_back([&, s] {
            QThread::msleep(150 * s);
            for (int i = kChildren - 1; i >= 0; --i) {
                try {
                    if (!recordPayment(*seats[s], shown[i]).isEmpty()) ++seatPaid[i];
                } catch (const AlreadySettled& e) {
                    if (!e.message().contains(QStringLiteral("已经收过了")))
                        seatErrors[s] += QStringLiteral("unexpected refusal: ") + e.message() + '\n';
                } catch (const std::exception& e) {
                    seatErrors[s] += QString::fromUtf8(e.what()) + '\n';
                }
            }
        });
    for (auto& t : threads) t.join();

    QVector<int> paid;
    for (const auto& n : seatPaid) paid << n.load();
    for (size_t n = 0; n < processes.size(); ++n) {
        QProcess& p = *processes[n];
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (p.exitCode() == 0) {
            EXPECT_FALSE(QJsonDocument::fromJson(out.toUtf8()).object()["lsh"].toString().isEmpty()) << qPrintable(out);
            ++paid[processChild[n]];
            continue;
        }
        EXPECT_EQ(p.exitCode(), 1) << qPrintable(err);
        // Refused inside the payment's transaction, or the month already
        // showed nothing due when the program read it.
        EXPECT_TRUE(err.contains(QStringLiteral("已经收过了")) || err.contains(QStringLiteral("没有需要缴纳的费用")))
            << qPrintable(err);
        EXPECT_FALSE(err.contains('\n')) << "one line: " << qPrintable(err);
    }
    for (int s = 0; s < kSeats; ++s) EXPECT_TRUE(seatErrors[s].isEmpty()) << qPrintable(seatErrors[s]);
    for (int i = 0; i < kChildren; ++i) {
        SCOPED_TRACE(qPrintable(xh(i)));
        EXPECT_EQ(paid[i], 1);
        EXPECT_EQ(count("select count(*) from jfjl where xh=? and jfy='2015' and jfm='3'", {xh(i)}), 1);
        EXPECT_EQ(count("select count(*) from jflsb where xh=? and jfy='2015' and jfm='3'", {xh(i)}), 2);
        EXPECT_EQ(count("select count(distinct sfbm) from jflsb where xh=? and jfy='2015' and jfm='3'", {xh(i)}), 2);
    }
}

}  // namespace
