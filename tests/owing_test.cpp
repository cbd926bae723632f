// Who owes what: a kindergarten that starts using the program in a given
// month owes nothing of the months before it (arrears list, class status,
// overview, earlier months, notices, reminders); a fee worked out to 0 is not
// owed; an opening balance is owed once, until paid; notices go to exactly
// the families that owe; 本月不收费 marked for many children at once. Real
// encrypted database (and the server on the second run).
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/inifile.h"
#include "db/database.h"
#include "children/yeedit.h"
#include "fees/feeengine.h"
#include "fees/history.h"
#include "fees/openingbalance.h"
#include "fees/payments.h"
#include "notices/notices.h"
#include "reports/arrears.h"
#include "reports/classstatus.h"
#include "reports/overview.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

const QString kOwingClass = QStringLiteral("小一班");

class OwingTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        Database& db = prog.db();
        // 出勤 mode, 21 full days; the children are present 20 days every month,
        // so the childcare fee is charged in full.
        test::addFeeItem(db, "001", "保育费", Money::fromYuan(400));
        test::addFeeItem(db, "002", "校车费", Money::fromYuan(150));
        test::addFeeItem(db, "003", "兴趣班", Money());  // an item worth 0
        db.exec(QStringLiteral("insert into bj(bjmc,njmc) values(?,?)"), {kOwingClass, QStringLiteral("小班")});
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }

    Database& db() { return prog.db(); }
    IniFile& ini() { return app().settings(); }
    void startIn(const QDate& month) { cfg::setKsyf(ini(), month); }

    void child(const QString& xh, const QString& xm, const QString& sfgl, int isly = 0) {
        test::ChildRow c;
        c.xh = xh;
        c.xm = xm;
        c.sfgl = sfgl;
        c.isly = isly;
        c.rysj = QStringLiteral("2026-01-05");
        for (int m = 1; m <= 12; ++m) c.days[m] = 20;
        test::addChild(db(), c);
    }

    // Pays every ticked line of the month for xh, as the fee screen does.
    void pay(const QString& xh, int month) {
        const fees::FeeComputation c = fees::compute_month_fees(db(), ini(), xh, QDate(2026, month, 1));
        Payment p;
        p.xh = xh;
        p.year = 2026;
        p.month = month;
        p.due = p.received = c.due;
        for (const fees::FeeItemLine& l : c.lines)
            if (l.ticked) p.lines << PaymentLine{l.sfbm, l.sfxm, l.amount};
        ASSERT_FALSE(recordPayment(db(), p).isEmpty());
    }
    void payMonths(const QString& xh, int from, int to) {
        for (int m = from; m <= to; ++m) pay(xh, m);
    }

    QString arrears(const QString& xh, int month) {
        const fees::ArrearsResult a = fees::get_yeqfqk_arrears(db(), ini(), xh, QDate(2026, month, 1));
        return QStringLiteral("%1|%2|%3").arg(a.owes ? 1 : 0).arg(a.total, a.items.trimmed());
    }

    test::TempProgram prog;
};

}  // namespace

TEST_F(OwingTest, NothingBeforeTheStartMonthIsOwedAnywhere) {
    child("20260001", "安安", "001,002");  // a bus child who paid nothing at all
    // Without a start month (an existing installation) every month is owed, as before.
    EXPECT_EQ(arrears("20260001", 9), "1|550元|保育费:400元 校车费:150元");
    EXPECT_EQ(openMonths(db(), fees::FeeSettings::fromIni(ini()), "20260001", QDate(2026, 12, 15)),
              (QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    startIn(QDate(2026, 12, 1));
    const fees::FeeSettings s = fees::FeeSettings::fromIni(ini());
    ASSERT_EQ(s.start, QDate(2026, 12, 1));
    for (int m : {1, 9, 10, 11}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(arrears("20260001", m), "0|0元|");
        EXPECT_EQ(fees::get_yeqfqk_class(db(), ini(), "20260001", QDate(2026, m, 1)).total, "0");
        EXPECT_EQ(fees::get_yejf(db(), ini(), "20260001", QDate(2026, m, 1)), "0");
        EXPECT_TRUE(reports::arrearsList(db(), ini(), reports::Scope::Class, kOwingClass, QDate(2026, m, 1)).isEmpty());
        EXPECT_EQ(reports::computeOverview(db(), ini(), 2026, m, {}, reports::Scratch::None).total, Money());
        EXPECT_TRUE(notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, m).isEmpty());
    }
    // December itself is owed; the months before it are no earlier arrears.
    EXPECT_EQ(arrears("20260001", 12), "1|550元|保育费:400元 校车费:150元");
    EXPECT_TRUE(openMonths(db(), s, "20260001", QDate(2026, 12, 15)).isEmpty());
    const QVector<reports::ArrearsRow> list =
        reports::arrearsList(db(), ini(), reports::Scope::Class, kOwingClass, QDate(2026, 12, 1));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].total, "550元");
    const MailMessage reminder = reports::reminderMessage(list[0], "yey@example.com", QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    EXPECT_TRUE(reminder.body.contains("12月份欠费550元")) << qPrintable(reminder.body);
    const QVector<notices::Notice> n = notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, 12);
    ASSERT_EQ(n.size(), 1);
    EXPECT_EQ(n[0].due, Money::fromYuan(550));
    EXPECT_TRUE(n[0].earlier.isEmpty());
    EXPECT_EQ(n[0].total(), Money::fromYuan(550));
    // A notice of January of the next year still asks for its own month.
    EXPECT_EQ(notices::noticeFor(db(), ini(), n[0].child, 2027, 1).due, Money::fromYuan(550));
}

TEST_F(OwingTest, ZeroIsNeverOwed) {
    child("20260001", "安安", "003");      // only the item worth 0
    child("20260002", "贝贝", "001,003");  // childcare and the item worth 0
    EXPECT_EQ(arrears("20260001", 12), "0|0元|");
    EXPECT_EQ(arrears("20260002", 12), "1|400元|保育费:400元 兴趣班:0元");
    EXPECT_TRUE(openMonths(db(), fees::FeeSettings::fromIni(ini()), "20260001", QDate(2026, 12, 15)).isEmpty());
    const QVector<reports::ArrearsRow> list =
        reports::arrearsList(db(), ini(), reports::Scope::Class, kOwingClass, QDate(2026, 12, 1));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].xh, "20260002");
    QStringList noticed;
    for (const notices::Notice& n : notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, 12))
        noticed << n.child.xh;
    EXPECT_EQ(noticed, QStringList{"20260002"});
}

TEST_F(OwingTest, AnOpeningBalanceIsOwedUntilPaidOnce) {
    startIn(QDate(2026, 11, 1));
    child("20260001", "安安", "001");
    db().exec(QStringLiteral("update yeda set qcqf=? where xh='20260001'"), {QVariant::fromValue(Money::fromYuan(300))});
    payMonths("20260001", 11, 12);
    EXPECT_EQ(fees::openingBalanceOwed(db(), "20260001"), Money::fromYuan(300));
    EXPECT_EQ(arrears("20260001", 12), "1|300元|期初欠费:300元");
    EXPECT_EQ(arrears("20260001", 10), "0|0元|");  // before the start month: nothing, not even the balance
    notices::Notice n = notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, 12).value(0);
    EXPECT_EQ(n.child.xh, "20260001");
    EXPECT_TRUE(n.settled);
    ASSERT_EQ(n.earlier.size(), 1);
    EXPECT_EQ(n.earlier[0].label(), "期初欠费");
    EXPECT_EQ(n.total(), Money::fromYuan(300));

    // Paid once, under the month it is paid in, with a line of its own code.
    Payment p;
    p.xh = "20260001";
    p.year = 2026;
    p.month = 12;
    p.due = p.received = Money::fromYuan(300);
    p.lines << PaymentLine{fees::openingBalanceCode(), fees::openingBalanceName(), Money::fromYuan(300)};
    const QString lsh = recordPayment(db(), p);
    ASSERT_FALSE(lsh.isEmpty());
    EXPECT_EQ(fees::openingBalanceOwed(db(), "20260001"), Money());
    EXPECT_EQ(arrears("20260001", 12), "0|0元|");
    EXPECT_TRUE(notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, 12).isEmpty());
    // Never twice, whatever month the second payment is under.
    p.month = 11;
    EXPECT_THROW(recordPayment(db(), p), AlreadySettled);
    EXPECT_EQ(db().scalar("select count(*) from jflsb where sfbm='QCQF'").toInt(), 1);
    // Deleting the payment makes it owed again.
    deletePayment(db(), lsh, "admin");
    EXPECT_EQ(fees::openingBalanceOwed(db(), "20260001"), Money::fromYuan(300));
}

TEST_F(OwingTest, NoticesGoToExactlyTheFamiliesThatOwe) {
    startIn(QDate(2026, 10, 1));
    struct Case {
        const char* xh;
        const char* what;
        const char* sfgl;
        int paidFrom, paidTo;  // months paid (0: none)
        bool freeDecember;
        int opening;  // yuan
        int isly;
        // Expected: a notice (without / with 包括本月已缴清的幼儿), its month's due, its earlier total.
        bool notice, noticeWithPaid;
        int due, earlier;
    };
    const Case cases[] = {
        {"20260001", "owes December only", "001,002", 10, 11, false, 0, 0, true, true, 550, 0},
        {"20260002", "December paid, October and November owed", "001", 12, 12, false, 0, 0, true, true, 0, 800},
        {"20260003", "everything since the start paid", "001", 10, 12, false, 0, 0, false, true, 0, 0},
        {"20260004", "owes only September, before the start", "001", 10, 12, false, 0, 0, false, true, 0, 0},
        {"20260005", "nothing charged at all", "", 0, 0, false, 0, 0, false, false, 0, 0},
        {"20260006", "only an item worth 0", "003", 0, 0, false, 0, 0, false, false, 0, 0},
        {"20260007", "December marked not charged", "001", 10, 11, true, 0, 0, false, false, 0, 0},
        {"20260008", "December free, October owed", "001", 11, 11, true, 0, 0, true, true, 0, 400},
        {"20260009", "paid up, opening balance owed", "001", 10, 12, false, 250, 0, true, true, 0, 250},
        {"20260010", "left the kindergarten", "001", 0, 0, false, 0, 1, false, false, 0, 0},
        {"20260011", "owes October to December", "001", 0, 0, false, 0, 0, true, true, 400, 800},
    };
    for (const Case& c : cases) {
        child(c.xh, c.what, c.sfgl, c.isly);
        if (c.paidFrom) payMonths(c.xh, c.paidFrom, c.paidTo);
        if (c.freeDecember) markMonthFree(db(), c.xh, 2026, 12, "admin");
        if (c.opening)
            db().exec(QStringLiteral("update yeda set qcqf=? where xh=?"),
                      {QVariant::fromValue(Money::fromYuan(c.opening)), c.xh});
    }
    for (bool withPaid : {false, true}) {
        SCOPED_TRACE(withPaid ? "with the paid" : "those who owe");
        QHash<QString, notices::Notice> got;
        for (const notices::Notice& n :
             notices::buildNotices(db(), ini(), {notices::Scope::All, {}}, 2026, 12, withPaid))
            got.insert(n.child.xh, n);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const bool expected = withPaid ? c.noticeWithPaid : c.notice;
            ASSERT_EQ(got.contains(c.xh), expected);
            if (!expected) continue;
            const notices::Notice& n = got[c.xh];
            EXPECT_EQ(n.due, Money::fromYuan(c.due));
            EXPECT_EQ(n.earlierTotal, Money::fromYuan(c.earlier));
            EXPECT_EQ(n.settled, c.due == 0);
        }
    }
}

TEST_F(OwingTest, MarkingManyChildrenFreeIsOneTransactionThatSkipsWhatIsSettled) {
    child("20260001", "安安", "001,002");
    child("20260002", "贝贝", "001");
    child("20260003", "楚楚", "");  // nothing charged: nothing to mark
    markMonthFree(db(), "20260001", 2026, 10, "admin");
    pay("20260002", 11);
    const fees::FeeSettings s = fees::FeeSettings::fromIni(ini());
    const QStringList all{"20260001", "20260002", "20260003"};

    // A failure half way leaves nothing marked.
    test::refuseWrites(db(), "no_third", "jfjl", "new.xh='20260002' and new.jfm='10'", "refused");
    EXPECT_ANY_THROW(markMonthsFree(db(), s, all, QDate(2026, 9, 1), QDate(2026, 11, 30), "admin"));
    EXPECT_EQ(db().scalar("select count(*) from jfjl where djlb='0'").toInt(), 1);
    test::dropRefusal(db(), "no_third", "jfjl");

    const FreeMonthsOutcome o = markMonthsFree(db(), s, all, QDate(2026, 9, 1), QDate(2026, 11, 30), "admin");
    EXPECT_EQ(o.marked, 4);   // 安安 September and November, 贝贝 September and October
    EXPECT_EQ(o.skipped, 5);  // 安安 October (marked), 贝贝 November (paid), 楚楚's three months
    EXPECT_EQ(db().scalar("select count(*) from jfjl where djlb='0'").toInt(), 5);
    for (const QString& xh : {QStringLiteral("20260001"), QStringLiteral("20260002")})
        EXPECT_EQ(openMonths(db(), s, xh, QDate(2026, 12, 15)), (QVector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << qPrintable(xh);
    // Marking again marks nothing.
    EXPECT_EQ(markMonthsFree(db(), s, all, QDate(2026, 9, 1), QDate(2026, 11, 1), "admin").marked, 0);
}

TEST_F(OwingTest, TheChildEditorKeepsTheOpeningBalance) {
    ChildRecord r;
    r.xh = "20260020";
    r.xm = "丁丁";
    r.csny = "2022-05-01";
    r.nj = "小班";
    r.bj = kOwingClass;
    r.mq = "家长";
    r.sj = "139";
    r.qcqf = Money::parse("350.5").value();
    ASSERT_EQ(insertChild(db(), r, nullptr), 1);
    EXPECT_EQ(loadChild(db(), "20260020")->qcqf, Money::parse("350.5").value());
    EXPECT_EQ(fees::openingBalanceOwed(db(), "20260020"), Money::parse("350.5").value());
    r.qcqf = Money();
    updateChild(db(), r, nullptr);
    EXPECT_EQ(fees::openingBalanceOwed(db(), "20260020"), Money());
}
