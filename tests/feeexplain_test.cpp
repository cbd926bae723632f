// "为什么是这个金额？": the explanation of a fee line against the amount the
// line shows, for every case of the childcare rules, with and without a
// discount, and for the other kinds of items.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/clock.h"
#include "db/database.h"
#include "fees/explain.h"
#include "fees/feeengine.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::fees;

namespace {

// Settings for one computation, written by line() into the ini file. Brace order is type, values1,
// values2, values3, je1, byfbl, fullFeb, presence, normal, so {1, 15} means rule 1 with values1 =
// 15. In the cases below, type picks the rule, values1 to values3 carry the day thresholds, je1
// the per-day amount (25) and byfbl the percentage (60).
struct Rules {
    int type = 1;
    int values1 = 0, values2 = 0, values3 = 0;
    int je1 = 0, byfbl = 0;
    // qqts/3 is always written as 22 beside it. The absence case reads that March value instead:
    // "满勤天数：22 天（取3月的设置）".
    int fullFeb = 20;  // qqts/2: full days of the month the attendance is taken from
    // presence false counts recorded days as absences: 20 full days − 12 absent = 8 days. normal
    // false is the term-start charging that takes the full amount at zero attendance.
    bool presence = true, normal = true;
};

class FeeExplanationTest : public ::testing::Test {
protected:
    // The fee month is March 2015, so attendance comes from February, and every title says
    // 2015年3月.
    void SetUp() override { prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0))); }

    // The line of item code for a child with count in February and discount zkl, in March 2015.
    FeeItemLine line(const Rules& r, int count, const char* zkl, const QString& code, FeeComputation* out) {
        // Every call writes every setting, so no case inherits the rules of the one before it.
        IniFile& ini = app().settings();
        ini.writeInteger("byf", "type", r.type);
        ini.writeInteger("byf", "values1", r.values1);
        ini.writeInteger("byf", "values2", r.values2);
        ini.writeInteger("byf", "values3", r.values3);
        ini.writeInteger("byf", "je1", r.je1);
        ini.writeInteger("byf", "byfbl", r.byfbl);
        ini.writeInteger("qqts", "2", r.fullFeb);
        ini.writeInteger("qqts", "3", 22);
        ini.writeBool("qqts", "kqfs", r.presence);
        ini.writeBool("sfms", "values", r.normal);
        Database& db = prog.db();
        // The only child is removed and added again each call, so jsjfje always sees exactly one
        // child with this case's days and discount.
        db.exec("delete from yeda");
        test::ChildRow c;
        c.xh = "20150001";
        c.xm = "张三";
        c.sfgl = "BY,HS,TF,SB,BX,HY";
        // A null zkl gives a null QVariant, which the explanations report as "该幼儿没有折扣".
        c.zkl = zkl ? QVariant(QString::fromUtf8(zkl)) : QVariant();
        // The count is recorded against month 2, the month before the fee month.
        c.days = {{2, count}};
        test::addChild(db, c);
        *out = jsjfje(db, ini, "20150001", QDate(2015, 3, 1));
        // The first line with the wanted code is returned. If there is none, ADD_FAILURE marks the
        // test failed but lets it go on with an empty line.
        for (const FeeItemLine& l : out->lines)
            if (l.sfbm == code) return l;
        ADD_FAILURE() << "no line " << code.toStdString();
        return {};
    }

    // The explanation agrees with the line: it ends with the amount shown, and
    // the value it works out rounds to that amount.
    static void expectAgrees(const FeeExplanation& e, const FeeItemLine& l) {
        const QString all = e.sentences.join('\n');
        // A line without an amount, such as an unpriced item, must say "本项没有金额。" instead of an
        // amount sentence.
        const QString amount = l.amount ? "收费金额：" + l.amountText() + " 元。" : QString("本项没有金额。");
        EXPECT_TRUE(e.sentences.contains(amount)) << all.toStdString();
        // The regex captures the result after "= " in a 计算 sentence, skipping an optional "约 ".
        // For "= 约 133.3333 元" the capture is 133.3333.
        static const QRegularExpression worked("^计算：.*= (?:约 )?(-?[0-9.]+) 元");
        for (const QString& s : e.sentences) {
            const auto m = worked.match(s);
            if (!m.hasMatch()) continue;
            const Money v = Money::parse(m.captured(1)).value();
            // The worked value is rounded half away from zero to whole yuan and compared with the
            // absolute amount. 212.5 becomes 213, and a refund of −45 is checked against 45. A
            // missing amount is compared with a default Money.
            EXPECT_EQ(Money::fromYuan(v.yuan(Rounding::HalfAwayFromZero)), l.amount.value_or(Money()).abs())
                << s.toStdString();
        }
    }

    test::TempProgram prog{true};
};

TEST_F(FeeExplanationTest, EveryCaseOfTheChildcareRules) {
    Database& db = prog.db();
    // One standard of 400 yuan for every case. For example, pro rata gives 400 ÷ 20 × 10 = 200,
    // and rule 5 gives 400 × 60% × 0.58 = 139.2, which rounds to 139.
    test::addFeeItem(db, "BY", "保育费", Money::fromYuan(400), "全部年级");
    struct Case {
        const char* what;
        Rules rules;
        int count;
        const char* zkl;
        ChildcareCase expectedCase;
        const char* amount;
        QStringList says;
    };
    const Case cases[] = {
        {"rule 1 above the threshold", {1, 15}, 18, nullptr, ChildcareCase::Full, "400",
         {"出勤 18 天，多于门槛 15 天，收全额。", "全额就是标准金额 400 元，不取整。", "该幼儿没有折扣。"}},
        {"rule 1 above the threshold, 8.5 折", {1, 15}, 18, "8.5", ChildcareCase::Full, "340",
         {"该幼儿享受 8.5 折优惠，保育费乘以 0.85。", "计算：400 元 × 0.85 = 340 元。"}},
        {"rule 1 pro rata", {1, 15}, 10, nullptr, ChildcareCase::ProRata, "200",
         {"出勤 10 天，不多于门槛 15 天，按天数折算。", "计算：400 元 ÷ 20 天 × 10 天 = 200 元。", "结果已是整数元，不需要取整。"}},
        {"rule 1 pro rata, rounded", {1, 15, 0, 0, 0, 0, 21}, 7, nullptr, ChildcareCase::ProRata, "133",
         {"计算：400 元 ÷ 21 天 × 7 天 = 约 133.3333 元。", "四舍五入到整数元（0.5 元进一）：约 133.3333 元 → 133 元。"}},
        {"rule 1 pro rata, 8.5 折", {1, 15}, 7, "8.5", ChildcareCase::ProRata, "119",
         {"计算：400 元 ÷ 20 天 × 7 天 × 0.85 = 119 元。"}},
        {"no attendance", {1, 15}, 0, nullptr, ChildcareCase::NoAttendance, "0",
         {"出勤 0 天，不足 1 天；正常收费时本月不收保育费，金额为 0。"}},
        {"no attendance when charging at term start", {1, 15, 0, 0, 0, 0, 20, true, false}, 0, "8.5",
         ChildcareCase::NoAttendance, "340",
         {"出勤 0 天，不足 1 天；开学收费时收全额。", "开学收费不看上月的考勤记录，记录天数按 0 天计。"}},
        {"zero full days", {1, 15, 0, 0, 0, 0, 0}, 10, nullptr, ChildcareCase::NoFullDays, "400",
         {"出勤 10 天，不多于门槛 15 天，本应按天数折算，但满勤天数设为 0 天，无法折算，所以收全额。"}},
        {"zero full days, 8.5 折", {1, 15, 0, 0, 0, 0, 0}, 10, "8.5", ChildcareCase::NoFullDays, "340",
         {"计算：400 元 × 0.85 = 340 元。"}},
        {"rule 2 percentage", {2, 0, 15, 0, 0, 60}, 10, nullptr, ChildcareCase::Percentage, "240",
         {"出勤 10 天，不多于门槛 15 天，按比例收取。", "计算：400 元 × 60% = 240 元。"}},
        {"rule 2 percentage, 8.5 折", {2, 0, 15, 0, 0, 60}, 10, "8.5", ChildcareCase::Percentage, "204",
         {"计算：400 元 × 60% × 0.85 = 204 元。"}},
        {"rule 2 above the threshold", {2, 0, 15, 0, 0, 60}, 16, nullptr, ChildcareCase::Full, "400", {}},
        {"rule 3 per day", {3, 0, 0, 15, 25}, 10, nullptr, ChildcareCase::PerDay, "250",
         {"出勤 10 天，不多于门槛 15 天，按天收取。", "计算：10 天 × 25 元 = 250 元。"}},
        {"rule 3 per day, 8.5 折, rounded half up", {3, 0, 0, 15, 25}, 10, "8.5", ChildcareCase::PerDay, "213",
         {"计算：10 天 × 25 元 × 0.85 = 212.5 元。", "四舍五入到整数元（0.5 元进一）：212.5 元 → 213 元。"}},
        {"rule 4 above its day limit: percentage", {4, 8, 15, 0, 0, 60}, 10, nullptr, ChildcareCase::Rule4Percentage,
         "240", {"出勤 10 天，不多于门槛 15 天但多于 8 天，按比例收取。"}},
        {"rule 4 within its day limit: pro rata", {4, 8, 15, 0, 0, 60}, 6, nullptr, ChildcareCase::Rule4ProRata, "120",
         {"出勤 6 天，不多于 8 天，按天数折算。", "计算：400 元 ÷ 20 天 × 6 天 = 120 元。"}},
        {"rule 4 pro rata with zero full days", {4, 8, 15, 0, 0, 60, 0}, 6, nullptr, ChildcareCase::NoFullDays, "400",
         {}},
        {"rule 5 above its day limit: percentage", {5, 0, 15, 8, 25, 60}, 10, "5.8", ChildcareCase::Rule5Percentage,
         "139", {"出勤 10 天，不多于门槛 15 天但多于 8 天，按比例收取。", "计算：400 元 × 60% × 0.58 = 139.2 元。"}},
        {"rule 5 within its day limit: per day", {5, 0, 15, 8, 25, 60}, 6, nullptr, ChildcareCase::Rule5PerDay, "150",
         {"出勤 6 天，不多于 8 天，按天收取。", "计算：6 天 × 25 元 = 150 元。"}},
        {"absence counts", {1, 15, 0, 0, 0, 0, 20, false, true}, 12, nullptr, ChildcareCase::ProRata, "145",
         {"出勤天数：2月的满勤天数 20 天 − 缺勤 12 天 = 8 天。", "满勤天数：22 天（取3月的设置）。",
          "计算：400 元 ÷ 22 天 × 8 天 = 约 145.4545 元。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeeComputation comp;
        // comp is filled by line() and passed on with the line, so the explanation is built from
        // the same computation that produced the amount.
        const FeeItemLine l = line(c.rules, c.count, c.zkl, "BY", &comp);
        EXPECT_EQ(l.childcareCase, c.expectedCase);
        EXPECT_EQ(l.amountText(), c.amount);
        const FeeExplanation e = explainFeeLine(comp, l);
        EXPECT_EQ(e.title, "张三 2015年3月 保育费 为什么是这个金额？");
        // Every case, whatever its rule, must state which month the attendance came from.
        EXPECT_TRUE(e.sentences.contains("收费月份是 2015年3月，天数取上个月（2月）的考勤。"));
        for (const QString& s : c.says) EXPECT_TRUE(e.sentences.contains(s)) << s.toStdString() << "\n" << e.sentences.join('\n').toStdString();
        expectAgrees(e, l);
    }
}

TEST_F(FeeExplanationTest, MealRefundPlainAndUnpricedItems) {
    Database& db = prog.db();
    // 1250 cents is 12.5 yuan a day. With 7 present days that is 87.5, which rounds half away from
    // zero to the 88 expected below.
    test::addFeeItem(db, "HS", "伙食费", Money::fromCents(1250), "全部年级");
    test::addFeeItem(db, "TF", "伙食退费", Money::fromYuan(15), "全部年级");
    test::addFeeItem(db, "SB", "书本费", Money::fromCents(12050), "全部年级");
    // No standard amount at all, so the BX line has no amount and must say so.
    test::addFeeItem(db, "BX", "保险", std::nullopt, "全部年级");
    test::addFeeItem(db, "HY", "伙食月费", Money::fromCents(30050), "全部年级");
    FeeComputation c;
    // 出勤: 7 days present at 12.5 a day.
    FeeItemLine l = line({}, 7, nullptr, "HS", &c);
    EXPECT_EQ(l.amountText(), "88");
    FeeExplanation e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("计算：12.5 元 × 7 天 = 87.5 元。"));
    expectAgrees(e, l);
    // In presence mode the meal refund has no amount, not a zero amount.
    l = line({}, 7, nullptr, "TF", &c);
    EXPECT_FALSE(l.amount);
    e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("考勤模式是出勤，不计伙食退费，所以没有金额。"));
    expectAgrees(e, l);
    // 缺勤: 3 days absent, 15 back a day; the meal fee counts the full days.
    Rules absent;
    absent.presence = false;
    // In absence mode 3 absent days give 15 × 3 = 45, recorded as −45.
    l = line(absent, 3, nullptr, "TF", &c);
    EXPECT_EQ(l.amountText(), "-45");
    e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("计算：15 元 × 缺勤 3 天 = 45 元，作为退费记为负数。"));
    expectAgrees(e, l);
    l = line(absent, 3, nullptr, "HS", &c);
    EXPECT_EQ(l.amountText(), "275");  // 12.5 x 22 full days of March
    e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("满勤天数：22 天（取3月的设置）。"));
    expectAgrees(e, l);
    // Zero absent days give an amount of 0, which differs from the missing amount of presence
    // mode.
    l = line(absent, 0, nullptr, "TF", &c);
    EXPECT_EQ(l.amountText(), "0");
    expectAgrees(explainFeeLine(c, l), l);

    // A fixed item keeps its cents: 120.5 is shown unrounded.
    l = line({}, 7, nullptr, "SB", &c);
    EXPECT_EQ(l.amountText(), "120.5");
    e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("这是固定金额的项目，收费金额就是标准金额，不取整。"));
    EXPECT_TRUE(e.sentences.contains("本项已勾选，计入应收金额。"));
    expectAgrees(e, l);
    l = line({}, 7, nullptr, "BX", &c);
    EXPECT_FALSE(l.amount);
    expectAgrees(explainFeeLine(c, l), l);
    // 300.5 is shown as 301, yet the line is unticked and left out of the total due.
    l = line({}, 7, nullptr, "HY", &c);
    EXPECT_EQ(l.amountText(), "301");
    e = explainFeeLine(c, l);
    EXPECT_TRUE(e.sentences.contains("本项未勾选，不计入应收金额。"));
    expectAgrees(e, l);
}

}  // namespace
