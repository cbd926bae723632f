// Fees paid by transfer (收款对账): statement lines matched to children's
// months with their reasons, recorded through the fee desk once and only
// once, on a real database (and on the server as pg.tests_reconcile).
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "common/textfile.h"
#include "common/clock.h"
#include "db/database.h"
#include "fees/paymentcode.h"
#include "fees/payments.h"
#include "reconcile/matching.h"
#include "reconcile/recording.h"
#include "reconcile/statement.h"
#include "reports/settlement.h"
#include "services/session.h"
#include "support/statements.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::reconcile;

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

// ---- Matching and recording ------------------------------------------------------

namespace {

test::BillLine line(const QString& number, const QString& payer, const QString& amount, const QString& remark,
                    const QString& time = QStringLiteral("2026-09-03 08:15:02")) {
    test::BillLine l;
    l.time = time;
    l.payer = payer;
    l.amount = amount;
    l.remark = remark;
    l.number = number;
    return l;
}

// The statement of the matching tests: one line of each case, in this order.
enum Case { ByCode, CodeLess, CodeMore, ByName, Nobody, NameOnly, Refunded, PaidOut, UnknownCode, NameInRemark, CodeAgain, kCases };

QVector<test::BillLine> caseLines() {
    QVector<test::BillLine> v(kCases);
    v[ByCode] = line("W01", QStringLiteral("微信用户"), "785.50", QStringLiteral("九月 ") + test::familyCode(0));
    v[CodeLess] = line("W02", QStringLiteral("微信用户"), "700.00", test::familyCode(1));
    v[CodeMore] = line("W03", QStringLiteral("微信用户"), "900.00", test::familyCode(2));
    v[ByName] = line("W04", test::familyParentName(3), "785.50", QStringLiteral("九月学费"));
    v[Nobody] = line("W05", QStringLiteral("路人甲"), "785.50", QStringLiteral("学费"));
    v[NameOnly] = line("W06", test::familyParentName(4), "123.00", QString());
    v[Refunded] = line("W07", test::familyParentName(0), "785.50", QString());
    v[Refunded].status = QStringLiteral("已全额退款");
    v[PaidOut] = line("W08", QStringLiteral("文具店"), "36.80", QString());
    v[PaidOut].direction = QStringLiteral("支出");
    v[UnknownCode] = line("W09", QStringLiteral("某人"), "785.50", fees::paymentCode(QStringLiteral("20269999"), QDate(2026, 9, 1)));
    v[NameInRemark] = line("W10", QStringLiteral("微信用户"), "785.50", test::familyChildName(5) + QStringLiteral("的学费"));
    v[CodeAgain] = line("W11", QStringLiteral("微信用户"), "785.50", test::familyCode(0));
    return v;
}

AccountStatement caseStatement() {
    return readStatement(parseCsv(decodeTextFile(test::weChatBill(caseLines()))));
}

const LineMatch* matchOf(const Reconciliation& r, const QString& number) {
    for (const LineMatch& m : r.matches)
        if (r.lineOf(m).number == number) return &m;
    return nullptr;
}

}  // namespace

TEST_F(Reconcile, EachLineIsMatchedWithItsReason) {
    test::addTransferFamilies(db(), 6);
    const Reconciliation r = matchStatement(db(), prog.session().settings(), caseStatement());
    ASSERT_EQ(r.matches.size(), 9);  // the refund and the money paid out are apart
    ASSERT_EQ(r.apart.size(), 2);
    EXPECT_EQ(r.statement.lines[r.apart[0]].kind, LineKind::Refund);
    EXPECT_EQ(r.statement.lines[r.apart[1]].kind, LineKind::PaidOut);

    struct Expected {
        const char* number;
        MatchKind kind;
        int family;  // -1: no child
        bool ticked;
        const char16_t* reason;
    };
    const Expected expected[] = {
        {"W01", MatchKind::Exact, 0, true, u"金额相符"},
        {"W02", MatchKind::Suggested, 1, false, u"可按优惠收取"},
        {"W03", MatchKind::Unmatched, 2, false, u"多于应收"},
        {"W04", MatchKind::Suggested, 3, false, u"的家长"},
        {"W05", MatchKind::Unmatched, -1, false, u"没有缴费码"},
        {"W06", MatchKind::Unmatched, 4, false, u"都不相符"},
        {"W09", MatchKind::Unmatched, -1, false, u"的幼儿不存在"},
        {"W10", MatchKind::Suggested, 5, false, u"备注中有幼儿姓名"},
        {"W11", MatchKind::Exact, 0, true, u"金额相符"},
    };
    for (const Expected& e : expected) {
        const LineMatch* m = matchOf(r, QString::fromLatin1(e.number));
        ASSERT_TRUE(m) << e.number;
        EXPECT_EQ(m->kind, e.kind) << e.number << " " << qPrintable(m->reason);
        EXPECT_EQ(m->xh, e.family < 0 ? QString() : test::familyXh(e.family)) << e.number;
        EXPECT_EQ(m->ticked, e.ticked) << e.number;
        EXPECT_TRUE(m->reason.contains(QString::fromUtf16(e.reason))) << e.number << " " << qPrintable(m->reason);
        if (e.family >= 0 && e.kind != MatchKind::Unmatched) {
            EXPECT_EQ(m->month, QDate(2026, 9, 1)) << e.number;
            EXPECT_EQ(m->due, test::familyMonthDue()) << e.number;
        }
    }
    EXPECT_EQ(matchOf(r, "W01")->code, test::familyCode(0));
    EXPECT_EQ(r.count(MatchKind::Exact), 2);
    EXPECT_EQ(r.count(MatchKind::Suggested), 3);
    EXPECT_EQ(r.count(MatchKind::Unmatched), 4);

    // A family whose September is paid at the counter: its code has nothing left to pay.
    const QString lsh = recordPayment(db(), [] {
        Payment p;
        p.xh = test::familyXh(0);
        p.year = 2026;
        p.month = 9;
        p.due = p.received = test::familyMonthDue();
        p.lines = {{QStringLiteral("101"), QStringLiteral("托管费"), Money::fromYuan(700)},
                   {QStringLiteral("102"), QStringLiteral("校车费"), Money::fromCents(8550)}};
        return p;
    }());
    ASSERT_FALSE(lsh.isEmpty());
    const Reconciliation again = matchStatement(db(), prog.session().settings(), caseStatement());
    EXPECT_EQ(matchOf(again, "W01")->kind, MatchKind::Unmatched);
    EXPECT_TRUE(matchOf(again, "W01")->reason.contains(QStringLiteral("已缴清"))) << qPrintable(matchOf(again, "W01")->reason);
}

TEST_F(Reconcile, TickedLinesAreRecordedOnceAndADifferentAmountOnlyAsTheClerksDiscount) {
    test::addTransferFamilies(db(), 6);
    Session& s = prog.session();
    Reconciliation r = matchStatement(db(), s.settings(), caseStatement());
    auto at = [&r](const char* number) -> LineMatch& { return const_cast<LineMatch&>(*matchOf(r, QString::fromLatin1(number))); };
    auto index = [&r](const char* number) { return int(matchOf(r, QString::fromLatin1(number)) - r.matches.constData()); };

    // The clerk ticks the suggestion by name, the smaller amount without a
    // discount, and (against the list) the larger one.
    at("W04").ticked = true;
    at("W02").ticked = true;
    at("W03").ticked = true;
    const QVector<int> which = {index("W01"), index("W11"), index("W02"), index("W03"), index("W04"), index("W05")};
    const QVector<RecordOutcome> out = recordLines(s, r, which);
    ASSERT_EQ(out.size(), which.size());
    EXPECT_EQ(out[0].kind, RecordOutcome::Recorded) << qPrintable(out[0].message);
    EXPECT_EQ(out[1].kind, RecordOutcome::Refused);  // the same month again: paid by the line before
    EXPECT_TRUE(out[1].message.contains(QStringLiteral("已缴清"))) << qPrintable(out[1].message);
    EXPECT_EQ(out[2].kind, RecordOutcome::Refused);  // less than due, no discount chosen
    EXPECT_TRUE(out[2].message.contains(QStringLiteral("没有选择按优惠收取"))) << qPrintable(out[2].message);
    EXPECT_EQ(out[3].kind, RecordOutcome::Refused);  // more than due: never
    EXPECT_EQ(out[4].kind, RecordOutcome::Recorded) << qPrintable(out[4].message);
    EXPECT_EQ(out[5].kind, RecordOutcome::Skipped);  // not ticked
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl where xh=?"), {test::familyXh(1)}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl where xh=?"), {test::familyXh(2)}), 0);

    // Recorded as the fee desk records: the month's lines, the way of the statement, the line kept.
    const auto paid = db().queryOne(QStringLiteral("select * from jfjl where lsh=?"), {out[0].lsh});
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->text("xh"), test::familyXh(0));
    EXPECT_EQ(paid->text("jffs"), "微信");
    EXPECT_EQ(paid->money("jfje"), test::familyMonthDue());
    EXPECT_EQ(paid->money("ssje"), test::familyMonthDue());
    EXPECT_TRUE(paid->isNull("xjje"));
    EXPECT_EQ(paid->text("sfr"), "admin");
    EXPECT_EQ(paid->text("jfsj"), "2026-09-20");
    EXPECT_EQ(count(QStringLiteral("select count(*) from jflsb where lsh=?"), {out[0].lsh}), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select lsh from dzjl where jyh=?"), {QStringLiteral("W01")}).toString(), out[0].lsh);

    // The clerk records the smaller amount as a discount.
    at("W02").asDiscount = true;
    const RecordOutcome discount = recordMatch(s, r.statement, at("W02"));
    ASSERT_EQ(discount.kind, RecordOutcome::Recorded) << qPrintable(discount.message);
    const auto d = db().queryOne(QStringLiteral("select * from jfjl where lsh=?"), {discount.lsh});
    EXPECT_EQ(d->money("jfje"), test::familyMonthDue());
    EXPECT_EQ(d->money("ssje"), Money::fromYuan(700));

    // The statement read again: what was taken in is done, nothing is recorded twice.
    const int payments = count(QStringLiteral("select count(*) from jfjl"));
    Reconciliation second = matchStatement(db(), s.settings(), caseStatement());
    EXPECT_EQ(matchOf(second, "W01")->kind, MatchKind::Done);
    EXPECT_EQ(matchOf(second, "W01")->lsh, out[0].lsh);
    EXPECT_EQ(matchOf(second, "W02")->kind, MatchKind::Done);
    EXPECT_EQ(matchOf(second, "W04")->kind, MatchKind::Done);
    EXPECT_EQ(second.count(MatchKind::Exact), 0);  // W11's month is paid now
    // Even ticked by force, the lines done (and W11, whose month is paid) record nothing.
    QVector<int> all;
    for (int i = 0; i < second.matches.size(); ++i) {
        LineMatch& m = second.matches[i];
        if (m.kind != MatchKind::Done && second.lineOf(m).number != QStringLiteral("W11")) continue;
        m.ticked = true;
        all << i;
    }
    EXPECT_EQ(all.size(), 4);
    for (const RecordOutcome& o : recordLines(s, second, all)) EXPECT_NE(o.kind, RecordOutcome::Recorded) << qPrintable(o.message);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl")), payments);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), 3);

    // A line taken in by another program between matching and recording.
    Reconciliation stale = r;  // W10's line, matched before anything was recorded
    LineMatch& w10 = const_cast<LineMatch&>(*matchOf(stale, "W10"));
    db().exec(QStringLiteral("insert into dzjl(jyh,lsh,xh,jfy,jfm) values(?,?,?,?,?)"),
              {QStringLiteral("W10"), QStringLiteral("20260999999"), test::familyXh(5), QStringLiteral("2026"), QStringLiteral("9")});
    w10.ticked = true;
    const RecordOutcome late = recordMatch(s, stale.statement, w10);
    EXPECT_EQ(late.kind, RecordOutcome::Already) << qPrintable(late.message);
    EXPECT_EQ(count(QStringLiteral("select count(*) from jfjl where xh=?"), {test::familyXh(5)}), 0);
}

TEST_F(Reconcile, AnUnmatchedLineAssignedByHand) {
    test::addTransferFamilies(db(), 6);
    const Reconciliation r = matchStatement(db(), prog.session().settings(), caseStatement());
    const int nobody = matchOf(r, "W05")->line;
    LineMatch m = assignByHand(db(), prog.session().settings(), r.statement, nobody, test::familyXh(5), QDate(2026, 9, 15));
    EXPECT_EQ(m.kind, MatchKind::Suggested);
    EXPECT_TRUE(m.ticked);
    EXPECT_EQ(m.xm, test::familyChildName(5));
    EXPECT_EQ(m.month, QDate(2026, 9, 1));
    EXPECT_EQ(m.due, test::familyMonthDue());
    EXPECT_TRUE(m.reason.contains(QStringLiteral("手工指定"))) << qPrintable(m.reason);
    const RecordOutcome o = recordMatch(prog.session(), r.statement, m);
    EXPECT_EQ(o.kind, RecordOutcome::Recorded) << qPrintable(o.message);
    // The same child and month again: nothing left to pay.
    const LineMatch again = assignByHand(db(), prog.session().settings(), r.statement, matchOf(r, "W09")->line,
                                         test::familyXh(5), QDate(2026, 9, 1));
    EXPECT_EQ(again.kind, MatchKind::Unmatched);
    EXPECT_FALSE(again.ticked);
    // No such child.
    EXPECT_EQ(assignByHand(db(), prog.session().settings(), r.statement, nobody, QStringLiteral("nobody"), QDate(2026, 9, 1)).kind,
              MatchKind::Unmatched);
}

// 200 families paid September by transfer; the statement is matched and
// recorded in one step off the screen's thread (a connection of its own),
// and the day's takings equal the statement's received total to the fen.
TEST_F(Reconcile, TwoHundredFamiliesRecordedInOneStep) {
    constexpr int kFamilies = 200;
    test::addTransferFamilies(db(), kFamilies);
    QVector<test::BillLine> lines;
    for (int i = 0; i < kFamilies; ++i)
        lines << line(QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')), test::familyParentName(i), "785.50",
                      test::familyCode(i), QStringLiteral("2026-09-%1 09:%2:00").arg(1 + i % 19, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
    test::BillLine refund = line("R0001", test::familyParentName(7), "785.50", test::familyCode(7));
    refund.status = QStringLiteral("已全额退款");
    lines << refund;
    const QString file = prog.file(QStringLiteral("wechat.csv"));
    test::writeAll(file, test::weChatBill(lines));

    Session& s = prog.session();
    Reconciliation r = matchStatement(db(), s.settings(), readStatementFile(file));
    ASSERT_EQ(r.matches.size(), kFamilies);
    ASSERT_EQ(r.count(MatchKind::Exact), kFamilies);
    ASSERT_EQ(r.apart.size(), 1);
    QVector<int> which;
    for (int i = 0; i < r.matches.size(); ++i)
        if (r.matches[i].ticked) which << i;

    // Away from this thread, on a connection of its own.
    std::unique_ptr<Session> worker = workerSession(s);
    QVector<RecordOutcome> out;
    std::atomic<int> done{0};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        out = recordLines(*worker, r, which, [&](int, const RecordOutcome&) { ++done; });
    }));
    thread->start();
    thread->wait();
    worker.reset();
    EXPECT_EQ(done.load(), kFamilies);
    Money recorded;
    for (int i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].kind, RecordOutcome::Recorded) << i << " " << qPrintable(out[i].message);
        recorded += r.lineOf(r.matches[which[i]]).amount;
    }
    EXPECT_EQ(recorded, r.total(MatchKind::Exact));
    EXPECT_EQ(recorded, Money::fromCents(78550) * kFamilies);
    EXPECT_EQ(db().scalar(QStringLiteral("select sum(ssje) from jfjl where jffs=?"), {QStringLiteral("微信")}).toLongLong(),
              recorded.raw());
    EXPECT_EQ(count(QStringLiteral("select count(*) from dzjl")), kFamilies);
    EXPECT_EQ(count(QStringLiteral("select count(distinct lsh) from jfjl")), kFamilies);

    // Read again: every line is done.
    const Reconciliation again = matchStatement(db(), s.settings(), readStatementFile(file));
    EXPECT_EQ(again.count(MatchKind::Done), kFamilies);

    // The day's settlement shows them under their way, beside cash and card.
    const QVector<reports::DayRow> days = reports::dayList(db());
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].jfsj, "2026-09-20");
    EXPECT_EQ(days[0].received, recorded);
    EXPECT_EQ(days[0].count, kFamilies);
    QString stamp;
    ASSERT_EQ(reports::settleDay(db(), days[0], QDateTime(QDate(2026, 9, 20), QTime(17, 0)), &stamp),
              reports::SettleOutcome::Settled);
    const reports::SettlementDetail detail = reports::settlementDetail(db(), stamp);
    EXPECT_EQ(detail.count(), kFamilies);
    EXPECT_EQ(detail.received, recorded);
    QStringList ways;
    for (const WayTotal& w : detail.ways) ways << w.way;
    EXPECT_EQ(ways, (QStringList{QStringLiteral("现金"), QStringLiteral("刷卡"), QStringLiteral("微信")}));
    EXPECT_EQ(detail.way(QStringLiteral("微信")).count, kFamilies);
    EXPECT_EQ(detail.way(QStringLiteral("微信")).received, recorded);
    EXPECT_EQ(detail.way(QStringLiteral("微信")).due, recorded);
    EXPECT_TRUE(detail.way(QStringLiteral("现金")).received.isZero());
    EXPECT_TRUE(reports::settlementSplitText(detail).contains(QStringLiteral("微信：应收157100元，实收157100元")))
        << qPrintable(reports::settlementSplitText(detail));
}

TEST(ReconcileNames, APayersNameAsStatementsWriteIt) {
    struct Case {
        const char16_t* payer;
        const char16_t* name;
        bool same;
    };
    const Case cases[] = {
        {u"王建国", u"王建国", true},          {u" 王 建国 ", u"王建国", true},
        {u"*建国", u"王建国", true},           {u"王*国", u"王建国", true},
        {u"**国", u"王建国", true},            {u"*国", u"王建国", true},  // the whole given name masked
        {u"王建国（王小明家长）", u"王小明", true}, {u"李建国", u"王建国", false},
        {u"*建军", u"王建国", false},          {u"王", u"王", false},      // one character says nothing
        {u"", u"王建国", false},               {u"微信用户", u"王建国", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameName(QString::fromUtf16(c.payer), QString::fromUtf16(c.name)), c.same)
            << qPrintable(QString::fromUtf16(c.payer)) << " / " << qPrintable(QString::fromUtf16(c.name));
}
