// Fees paid by transfer (收款对账): statement lines matched to children's
// months with their reasons, recorded through the fee desk once and only
// once, on a real database (and on the server as pg.tests_reconcile).
#include <gtest/gtest.h>

#include "common/clock.h"
#include "db/database.h"
#include "fees/payments.h"
#include "support/statements.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class Reconcile : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2026, 9, 20), QTime(10, 0)));
        prog.session().yfm = QStringLiteral("admin");
    }
    Database& db() { return prog.db(); }
    int count(const QString& sql, const Params& p = {}) { return db().scalar(sql, p).toInt(); }
    test::TempProgram prog;
};

Payment familyPayment(int i, const QString& number) {
    Payment p;
    p.xh = test::familyXh(i);
    p.year = 2026;
    p.month = 9;
    p.due = p.received = test::familyMonthDue();
    p.way = QStringLiteral("微信");
    p.lines = {{QStringLiteral("101"), QStringLiteral("托管费"), Money::fromYuan(700)},
               {QStringLiteral("102"), QStringLiteral("校车费"), Money::fromCents(8550)}};
    p.recordedBy = QStringLiteral("admin");
    StatementLineRecord line;
    line.number = number;
    line.source = QStringLiteral("微信支付");
    line.time = QDateTime(QDate(2026, 9, 3), QTime(8, 15, 2));
    line.amount = test::familyMonthDue();
    line.payer = test::familyParentName(i);
    line.remark = QStringLiteral("JF…");
    p.statementLine = line;
    return p;
}

}  // namespace

TEST_F(Reconcile, AStatementLineIsTakenInWithItsPaymentOnceAndFreedWhenThePaymentGoes) {
    test::addTransferFamilies(db(), 2);
    const QString lsh = recordPayment(db(), familyPayment(0, QStringLiteral("4200001")));
    ASSERT_FALSE(lsh.isEmpty());
    const auto row = db().queryOne(QStringLiteral("select * from dzjl where jyh=?"), {QStringLiteral("4200001")});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("lsh"), lsh);
    EXPECT_EQ(row->text("xh"), test::familyXh(0));
    EXPECT_EQ(row->text("jfy"), "2026");
    EXPECT_EQ(row->text("jfm"), "9");
    EXPECT_EQ(row->money("je"), test::familyMonthDue());
    EXPECT_EQ(row->text("jysj"), "2026-09-03 08:15:02");
    EXPECT_EQ(row->text("ly"), "微信支付");
    EXPECT_EQ(row->text("czr"), "admin");

    // The same line for another child: refused inside the transaction, naming the first.
    try {
        recordPayment(db(), familyPayment(1, QStringLiteral("4200001")));
        ADD_FAILURE() << "the line was taken in twice";
    } catch (const AlreadySettled& e) {
        EXPECT_TRUE(e.message().contains(lsh)) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("4200001")));
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl where xh=?"), {test::familyXh(1)}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), 1);

    // The number is unique in the table itself: a program that would pass
    // the check by (writing the number meanwhile) fails as a whole.
    EXPECT_THROW(db().exec(QStringLiteral("insert into dzjl(jyh,lsh) values(?,?)"), {QStringLiteral("4200001"), QStringLiteral("x")}),
                 DbError);

    // A deleted payment frees its line: it may be taken in again.
    EXPECT_EQ(deletePayment(db(), lsh, QStringLiteral("admin")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), 0);
    EXPECT_FALSE(recordPayment(db(), familyPayment(1, QStringLiteral("4200001"))).isEmpty());
    EXPECT_EQ(deleteChildPayments(db(), test::familyXh(1), QStringLiteral("admin")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), 0);
    EXPECT_FALSE(recordPayment(db(), familyPayment(0, QStringLiteral("4200001"))).isEmpty());
    EXPECT_EQ(deleteAllPayments(db(), QStringLiteral("admin")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), 0);
}
