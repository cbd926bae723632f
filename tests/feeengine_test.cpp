// The monthly fee computation on a real encrypted database: every item kind,
// every childcare case in both charging and both attendance modes, and the
// four front-ends. Expected amounts are written out literally.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

#include "services/session.h"
#include "common/inifile.h"
#include "fees/feeengine.h"
#include "fees/payments.h"
#include "reports/arrears.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::fees;

namespace {

struct ItemDef {
    const char* sfbm;
    const char* name;
    const char* sfje;  // nullptr: NULL
    const char* yybj;
    bool charged = true;  // "是" in every month column, else "否"
};

struct Setting {
    bool normal = true;    // 正常收费
    bool presence = true;  // 出勤
    int type = 1, v1 = 5, v2 = 15, v3 = 10, je1 = 20, byfbl = 50;
    int fP = 20, fM = 22;  // full days of the previous and of the target month
};

struct FeeCase {
    const char* name;
    Setting s;
    const char* date;
    int prevCount;    // the child's count for the previous month
    const char* zkl;  // nullptr: NULL
    std::vector<ItemDef> items;
    const char* sfgl;
    std::vector<const char*> paid;  // codes paid in the target month
    int R, F, A;
    const char* screen;  // "code=amount" in screen order, "*" when ticked
    const char* due;
    const char* refund;
    const char* arrears;  // owes|attended|total|items
    const char* klass;    // total|items
    const char* overview;
};

std::ostream& operator<<(std::ostream& os, const FeeCase& c) { return os << c.name; }

// Every kind, other grades, items out of the list and not charged this month.
std::vector<ItemDef> allKinds() {
    return {
        {"BY", "保育费", "400", "大班"},
        {"HS", "伙食费", "10", "大班"},
        {"TF", "伙食退费", "10", "大班"},
        {"T2", "全园伙食退费", "10", "全部年级"},
        {"YF", "伙食月费", "300", "大班"},
        {"SB", "书本费", "120.5", "全部年级"},
        {"ZF", "伙食杂费", "50", "大班"},
        {"JC", "保育教材", "30", "大班"},
        {"XB", "校服费", "80", "小班"},
        {"NL", "兴趣班", "60", "大班"},
        {"NC", "空调费", "40", "大班", false},
    };
}
const char* kAllList = "BY,HS,TF,T2,YF,SB,ZF,JC,XB,NC";

std::vector<ItemDef> childcare(const char* s) { return {{"BY", "保育费", s, "大班"}}; }

Setting rule(int type, int v1 = 5, int v2 = 15, int v3 = 10, int je1 = 20, int byfbl = 50, int fP = 20) {
    Setting s;
    s.type = type;
    s.v1 = v1;
    s.v2 = v2;
    s.v3 = v3;
    s.je1 = je1;
    s.byfbl = byfbl;
    s.fP = fP;
    return s;
}
Setting modes(bool normal, bool presence) {
    Setting s;
    s.normal = normal;
    s.presence = presence;
    return s;
}

// A childcare-only case in 正常收费 / 出勤 (A = the previous month's count).
FeeCase cc(const char* name, Setting s, int days, const char* zkl, const char* S, const char* shown,
           const char* arrearsTotal, const char* classTotal, const char* overview) {
    const QString item = QStringLiteral(" 保育费:") + shown + QStringLiteral("元");
    static std::vector<std::unique_ptr<QByteArray>> keep;  // texts built here live to the end
    auto hold = [](const QString& t) {
        keep.push_back(std::make_unique<QByteArray>(t.toUtf8()));
        return keep.back()->constData();
    };
    return FeeCase{name, s, "2015-03-15", days, zkl, childcare(S), "BY", {}, days, s.fP, days,
                   hold(QStringLiteral("BY=%1*").arg(shown)), shown, "0",
                   // Owing means more than zero: a fee worked out to 0 is not owed.
                   hold(QString::fromUtf8(arrearsTotal) == QStringLiteral("0元")
                            ? QStringLiteral("0|%1|0元|").arg(days)
                            : QStringLiteral("1|%1|%2|%3").arg(days).arg(arrearsTotal, item)),
                   hold(QStringLiteral("%1|%2").arg(classTotal, item)), overview};
}

const std::vector<FeeCase>& cases() {
    static const std::vector<FeeCase> all = [] {
        std::vector<FeeCase> v = {
            // ---- kinds in each charging and attendance mode -------------------
            {"KindsNormalPresence", modes(true, true), "2015-03-15", 18, nullptr, allKinds(), kAllList, {},
             18, 20, 18,
             "BY=400* HS=180* SB=120.5* JC=* TF= T2= YF=300 ZF= NL=60 NC=40", "700.5", "0",
             "1|18|700.5元| 保育费:400元 伙食费:180元 书本费:120.5元",
             "730| 保育费:400元 伙食费:180元 书本费:120.5元 保育教材:30元", "700.5"},
            {"KindsNormalAbsence", modes(true, false), "2015-03-15", 3, nullptr, allKinds(), kAllList, {},
             3, 22, 17,
             "BY=400* HS=220* TF=-30* T2=-30* SB=120.5* JC=* YF=300 ZF= NL=60 NC=40", "680.5", "60",
             "1|17|680.5元| 保育费:400元 伙食费:220元 伙食退费:-30元 全园伙食退费:-30元 书本费:120.5元",
             "710| 保育费:400元 伙食费:220元 伙食退费:-30元 全园伙食退费:-30元 书本费:120.5元 保育教材:30元",
             "680.5"},
            {"AbsenceModeWithNoAbsence", modes(true, false), "2015-03-15", 0, nullptr, allKinds(), kAllList, {},
             0, 22, 20,
             "BY=400* HS=220* TF=0* SB=120.5* JC=* T2=0 YF=300 ZF= NL=60 NC=40", "740.5", "0",
             "1|20|740.5元| 保育费:400元 伙食费:220元 伙食退费:0元 全园伙食退费:0元 书本费:120.5元",
             "770| 保育费:400元 伙食费:220元 伙食退费:0元 全园伙食退费:0元 书本费:120.5元 保育教材:30元",
             "740.5"},
            {"KindsTermPresenceDiscounted", modes(false, true), "2015-03-15", 18, "8.5", allKinds(), kAllList, {},
             0, 0, 0,
             "BY=340* HS=0* SB=120.5* JC=* TF= T2= YF=300 ZF= NL=60 NC=40", "460.5", "0",
             "1|0|460.5元| 保育费:340元 伙食费:0元 书本费:120.5元",
             "490| 保育费:340元 伙食费:0元 书本费:120.5元 保育教材:30元", "460.5"},
            {"KindsTermAbsence", modes(false, false), "2015-03-15", 3, nullptr, allKinds(), kAllList, {},
             0, 22, 20,
             "BY=400* HS=220* TF=* SB=120.5* JC=* T2= YF=300 ZF= NL=60 NC=40", "740.5", "0",
             "1|20|740.5元| 保育费:400元 伙食费:220元 伙食退费:0元 全园伙食退费:0元 书本费:120.5元",
             "770| 保育费:400元 伙食费:220元 伙食退费:0元 全园伙食退费:0元 书本费:120.5元 保育教材:30元",
             "740.5"},
            // ---- paid items ----------------------------------------------------
            {"PaidItemsUntickedAndNotOwed", modes(true, true), "2015-03-15", 18, nullptr, allKinds(), kAllList,
             {"BY", "HS"}, 18, 20, 18,
             "SB=120.5* JC=* BY=400 HS=180 TF= T2= YF=300 ZF= NL=60 NC=40", "120.5", "0",
             "1|18|120.5元| 书本费:120.5元",
             "730| 保育费:400元 伙食费:180元 书本费:120.5元 保育教材:30元", "700.5"},
            {"AllPaidOwesNothing", modes(true, true), "2015-03-15", 18, nullptr, childcare("400"), "BY", {"BY"},
             18, 20, 18, "BY=400", "0", "0", "0|18|0元|", "400| 保育费:400元", "400"},
            // ---- January reads December's count and full days ----------------
            {"JanuaryUsesDecember", [] { Setting s = modes(true, false); s.fP = 23; s.fM = 19; return s; }(),
             "2016-01-10", 3, nullptr,
             {{"BY", "保育费", "400", "大班"}, {"HS", "伙食费", "10", "大班"}, {"TF", "伙食退费", "10", "大班"}},
             "BY,HS,TF", {}, 3, 19, 20, "BY=400* HS=190* TF=-30*", "560", "30",
             "1|20|560元| 保育费:400元 伙食费:190元 伙食退费:-30元",
             "560| 保育费:400元 伙食费:190元 伙食退费:-30元", "560"},
            // ---- whole yuan (halves away from zero) vs totals (halves to even) -
            {"MealHalfYuan", modes(true, true), "2015-03-15", 5, nullptr, {{"HS", "伙食费", "12.5", "大班"}}, "HS",
             {}, 5, 20, 5, "HS=63*", "63", "0", "1|5|63元| 伙食费:63元", "62| 伙食费:63元", "62.5"},
            {"RefundHalfYuan", modes(true, false), "2015-03-15", 3, nullptr,
             {{"HS", "伙食费", "10", "大班"}, {"TF", "伙食退费", "12.5", "大班"}}, "HS,TF", {}, 3, 22, 17,
             "HS=220* TF=-38*", "182", "38", "1|17|182元| 伙食费:220元 伙食退费:-38元",
             "182| 伙食费:220元 伙食退费:-38元", "182.5"},
            {"TinyRefundShowsZero", modes(true, false), "2015-03-15", 3, nullptr,
             {{"T2", "全园伙食退费", "0.1", "全部年级"}}, "T2", {}, 3, 22, 17, "T2=0", "0", "0",
             "0|17|0元|", "0| 全园伙食退费:0元", "-0.3"},
            {"StoredAmountWithDecimals", modes(true, true), "2015-03-15", 18, "0", childcare("400.5"), "BY", {},
             18, 20, 18, "BY=400.5*", "400.5", "0", "1|18|400.5元| 保育费:400.5元", "400| 保育费:400.5元",
             "400.5"},
        };
        // ---- childcare rules (正常收费, 出勤: A is the previous month's count) ----
        const std::vector<FeeCase> care = {
            cc("Rule1Above", rule(1), 6, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule1AtThreshold", rule(1), 5, nullptr, "400", "100", "100元", "100", "100"),
            cc("Rule1NoAttendance", rule(1), 0, nullptr, "400", "0", "0元", "0", "0"),
            cc("Rule1HalfUnroundedInArrears", rule(1, 10), 10, nullptr, "401", "201", "201元", "201", "201"),
            cc("Rule1Discounted", rule(1), 5, "8.5", "400", "85", "85元", "85", "85"),
            cc("Rule1DiscountFraction", rule(1, 5, 15, 10, 20, 50, 21), 5, "5.8", "400", "55", "55元", "55", "55"),
            cc("Rule1NoFullDaysChargesFullFee", rule(1, 5, 15, 10, 20, 50, 0), 3, nullptr, "400", "400", "400元",
               "400", "400"),
            cc("Rule1NoFullDaysDiscounted", rule(1, 5, 15, 10, 20, 50, 0), 3, "8.5", "400", "340", "340元", "340",
               "340"),
            cc("Rule2AtThreshold", rule(2), 15, nullptr, "400", "200", "200元", "200", "200"),
            cc("Rule2Above", rule(2), 16, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule2ByfblZeroIsFull", rule(2, 5, 15, 10, 20, 0), 15, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule2HalfWithoutDiscountRounded", rule(2), 15, nullptr, "401", "201", "201元", "201", "201"),
            cc("Rule2HalfDiscountedUnroundedInArrears", rule(2), 15, "5", "402", "101", "101元", "101", "101"),
            cc("Rule3AtThreshold", rule(3), 10, nullptr, "400", "200", "200元", "200", "200"),
            cc("Rule3Above", rule(3), 11, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule3DiscountedHalf", rule(3, 5, 15, 10, 15), 7, "9", "400", "95", "95元", "95", "95"),
            cc("Rule4ProRataAtValues1", rule(4), 5, nullptr, "400", "100", "100元", "100", "100"),
            cc("Rule4PercentageAboveValues1", rule(4), 6, nullptr, "400", "200", "200元", "200", "200"),
            cc("Rule4PercentageAtThreshold", rule(4), 15, nullptr, "400", "200", "200元", "200", "200"),
            cc("Rule4Above", rule(4), 16, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule4ProRataHalfUnroundedInArrears", rule(4, 10), 10, nullptr, "401", "201", "201元", "201", "201"),
            cc("Rule4ProRataDiscountedHalfRounded", rule(4, 10), 10, "5", "402", "101", "101元", "101", "101"),
            cc("Rule4NoFullDays", rule(4, 5, 15, 10, 20, 50, 0), 5, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule5PerDayAtValues3", rule(5, 5, 15, 10, 20, 60), 10, nullptr, "400", "200", "200元", "200", "200"),
            cc("Rule5PercentageAboveValues3", rule(5, 5, 15, 10, 20, 60), 11, nullptr, "400", "240", "240元", "240",
               "240"),
            cc("Rule5PercentageAtThreshold", rule(5, 5, 15, 10, 20, 60), 15, nullptr, "400", "240", "240元", "240",
               "240"),
            cc("Rule5Above", rule(5, 5, 15, 10, 20, 60), 16, nullptr, "400", "400", "400元", "400", "400"),
            cc("Rule5PercentageDiscounted", rule(5, 5, 15, 10, 20, 60), 12, "8.5", "400", "204", "204元", "204",
               "204"),
            cc("UnknownRuleChargesFullFee", rule(7), 1, nullptr, "400", "400", "400元", "400", "400"),
            cc("UnknownRuleNoAttendance", rule(0), 0, nullptr, "400", "0", "0元", "0", "0"),
            cc("DiscountTenIsTimesOne", rule(1), 6, "10", "400.5", "401", "401元", "401", "401"),
            cc("DiscountZero", rule(1), 6, "0", "400.5", "400.5", "400.5元", "400", "400.5"),
            cc("DiscountNull", rule(1), 6, nullptr, "400.5", "400.5", "400.5元", "400", "400.5"),
            cc("DiscountEmptyText", rule(1), 6, "", "400.5", "400.5", "400.5元", "400", "400.5"),
            cc("DiscountFullFee", rule(1), 6, "8.5", "400", "340", "340元", "340", "340"),
        };
        v.insert(v.end(), care.begin(), care.end());
        // Childcare in the other modes.
        {
            Setting s = rule(1);
            s.presence = false;  // 缺勤: A = full days of February (20) - 15 absent = 5, at the limit
            // pro rata divides by the target month's full days in 缺勤 mode: 400 / 22 * 5 = 90.909…
            FeeCase d = cc("AbsenceProRataAtThreshold", s, 15, nullptr, "400", "91", "91元", "91", "91");
            d.F = 22;
            d.A = 5;
            d.arrears = "1|5|91元| 保育费:91元";
            v.push_back(d);
            Setting t = rule(3);
            t.normal = false;  // 开学收费, 出勤: A = 0, case 2 charges the full fee
            FeeCase e = cc("TermPresenceNoAttendanceFullFee", t, 7, nullptr, "400", "400", "400元", "400", "400");
            e.R = 0;
            e.F = 0;
            e.A = 0;
            e.arrears = "1|0|400元| 保育费:400元";
            v.push_back(e);
            Setting u = rule(3);
            u.normal = false;
            u.presence = false;  // 开学收费, 缺勤: A = full days of February = 20 > 10
            FeeCase f = cc("TermAbsenceUsesFullPreviousMonth", u, 7, "8.5", "400", "340", "340元", "340", "340");
            f.R = 0;
            f.F = 22;
            f.A = 20;
            f.arrears = "1|20|340元| 保育费:340元";
            v.push_back(f);
            Setting w = rule(3);
            w.presence = false;  // 缺勤 with more absences than days: A < 1, "0" in 正常收费
            FeeCase g = cc("AbsenceAboveFullDaysIsZero", w, 25, nullptr, "400", "0", "0元", "0", "0");
            g.R = 25;
            g.F = 22;
            g.A = -5;
            g.arrears = "0|-5|0元|";
            v.push_back(g);
        }
        return v;
    }();
    return all;
}

class FeeEngine : public ::testing::TestWithParam<FeeCase> {
protected:
    static void SetUpTestSuite() { program_ = new test::TempProgram(); }
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }
    static test::TempProgram* program_;
};
test::TempProgram* FeeEngine::program_ = nullptr;

// Writes the fee settings in one go, in place of the ones before.
void writeSettings(const Setting& s, int P, int M) {
    QString text = QStringLiteral("[sfms]\nvalues=%1\n[qqts]\nkqfs=%2\n").arg(s.normal).arg(s.presence);
    for (int m = 1; m <= 12; ++m) text += QStringLiteral("%1=%2\n").arg(m).arg(m == P ? s.fP : m == M ? s.fM : 30);
    text += QStringLiteral("[byf]\ntype=%1\nvalues1=%2\nvalues2=%3\nvalues3=%4\nje1=%5\nbyfbl=%6\n")
                .arg(s.type).arg(s.v1).arg(s.v2).arg(s.v3).arg(s.je1).arg(s.byfbl);
    IniFile given{QString()};
    given.parse(text.toUtf8());
    IniFile& ini = app().settings();
    IniFile::Batch batch(ini);
    for (const QString& section : given.sections()) {
        ini.eraseSection(section);
        for (const QString& key : given.keys(section)) ini.writeString(section, key, given.readString(section, key));
    }
    batch.commit();
}

void insertItem(Database& db, const ItemDef& it) {
    test::addFeeItem(db, it.sfbm, it.name, it.sfje ? Money::parse(it.sfje) : std::nullopt, it.yybj,
                     it.charged ? "111111111111" : "000000000000");
}

// The child counts 9 in every month but the previous one, which must be the only one read.
void insertChild(Database& db, const QString& xh, const QString& sfgl, const char* zkl, int P, int prevCount) {
    test::ChildRow c;
    c.xh = xh;
    c.xm = "王小明";
    c.nj = "大班";
    c.bj = "大一班";
    c.sfgl = sfgl;
    c.mq.clear();
    c.sj.clear();
    c.zkl = zkl ? QVariant(QString::fromUtf8(zkl)) : QVariant();
    for (int m = 1; m <= 12; ++m) c.days[m] = m == P ? prevCount : 9;
    test::addChild(db, c);
}

void insertPaid(Database& db, const QString& xh, const QString& sfbm, int y, int m) {
    db.exec("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)",
            {"20150300001", sfbm, QVariant::fromValue(Money::fromYuan(1)), sfbm, xh, QString::number(y),
             QString::number(m)});
}

QString screenText(const FeeComputation& r) {
    QStringList parts;
    for (const FeeItemLine& l : r.lines) parts << l.sfbm + "=" + l.amountText() + (l.ticked ? "*" : "");
    return parts.join(' ');
}

TEST_P(FeeEngine, ComputesTheMonth) {
    const FeeCase& c = GetParam();
    Database& db = program_->db();
    Transaction tx(db);
    db.exec("delete from sfxm");
    db.exec("delete from yeda");
    db.exec("delete from jflsb");
    const QDate date = QDate::fromString(c.date, "yyyy-MM-dd");
    const int M = date.month(), P = M == 1 ? 12 : M - 1;
    writeSettings(c.s, P, M);
    for (const ItemDef& it : c.items) insertItem(db, it);
    const QString xh = "20150001";
    insertChild(db, xh, c.sfgl, c.zkl, P, c.prevCount);
    for (const char* code : c.paid) insertPaid(db, xh, code, date.year(), M);
    // A payment of another month and of another child change nothing.
    insertPaid(db, xh, "SB", date.year(), M == 1 ? 2 : M - 1);
    insertPaid(db, "20150002", "BY", date.year(), M);
    tx.commit();

    const IniFile& ini = app().settings();
    const FeeComputation r = jsjfje(db, ini, xh, date);
    ASSERT_TRUE(r.hasItems);
    EXPECT_EQ(r.R, c.R);
    EXPECT_EQ(r.F, c.F);
    EXPECT_EQ(r.A, c.A);
    EXPECT_EQ(screenText(r), QString::fromUtf8(c.screen));
    EXPECT_EQ(r.due.toPlain(), QString::fromUtf8(c.due));
    EXPECT_EQ(r.refund.toPlain(), QString::fromUtf8(c.refund));

    const ArrearsResult a = get_yeqfqk_arrears(db, ini, xh, date);
    const QString arrears = QStringLiteral("%1|%2|%3|%4").arg(a.owes ? 1 : 0).arg(a.attended).arg(a.total, a.items);
    EXPECT_EQ(arrears, QString::fromUtf8(c.arrears));
    const ClassStatusResult k = get_yeqfqk_class(db, ini, xh, date);
    EXPECT_EQ(k.total + "|" + k.items, QString::fromUtf8(c.klass));
    EXPECT_EQ(get_yejf(db, ini, xh, date), QString::fromUtf8(c.overview));
}

INSTANTIATE_TEST_SUITE_P(Cases, FeeEngine, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FeeCase>& i) { return std::string(i.param.name); });

// ---- Cases outside the table ------------------------------------------------------

class FeeEngineFixture : public ::testing::Test {
protected:
    test::TempProgram program;
    Database& db = program.db();
    const IniFile& ini = app().settings();
};

TEST_F(FeeEngineFixture, NoFeeItemsAtAll) {
    insertChild(db, "20150001", "BY", nullptr, 2, 18);
    const FeeComputation r = jsjfje(db, ini, "20150001", QDate(2015, 3, 1));
    EXPECT_FALSE(r.hasItems);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_EQ(r.due, Money());
    const ArrearsResult a = get_yeqfqk_arrears(db, ini, "20150001", QDate(2015, 3, 1));
    EXPECT_FALSE(a.owes);
    EXPECT_EQ(a.attended, 0);
    EXPECT_EQ(a.total, "0元");
    EXPECT_EQ(a.items, "");
    const ClassStatusResult k = get_yeqfqk_class(db, ini, "20150001", QDate(2015, 3, 1));
    EXPECT_EQ(k.total, "0");
    EXPECT_EQ(k.items, "");
    EXPECT_EQ(get_yejf(db, ini, "20150001", QDate(2015, 3, 1)), "0");
}

TEST_F(FeeEngineFixture, CaptionAndDefaultsFromAMissingSettingsFile) {
    // No settings written: 正常收费, 出勤, 21 full days, rule 1 with limit 0.
    for (const ItemDef& it : allKinds()) insertItem(db, it);
    insertChild(db, "20150001", kAllList, nullptr, 2, 18);
    const FeeComputation r = compute_month_fees(db, ini, "20150001", QDate(2015, 3, 31));
    EXPECT_EQ(r.caption, "王小明2015年3月缴费详情");
    EXPECT_TRUE(r.childFound);
    EXPECT_EQ(r.F, 21);
    EXPECT_EQ(r.A, 18);
    EXPECT_EQ(r.T, 1);
    EXPECT_EQ(r.H, 0);
    EXPECT_EQ(screenText(r), "BY=400* HS=180* SB=120.5* JC=* TF= T2= YF=300 ZF= NL=60 NC=40");
}

TEST_F(FeeEngineFixture, UnknownChildSeesOnlyItemsForAllGradesUnticked) {
    for (const ItemDef& it : allKinds()) insertItem(db, it);
    const FeeComputation r = jsjfje(db, ini, "20990001", QDate(2015, 3, 1));
    EXPECT_FALSE(r.childFound);
    EXPECT_EQ(r.caption, "2015年3月缴费详情");
    EXPECT_EQ(screenText(r), "T2= SB=120.5");
    EXPECT_EQ(r.due.toPlain(), "0");
    EXPECT_FALSE(get_yeqfqk_arrears(db, ini, "20990001", QDate(2015, 3, 1)).owes);
}

TEST_F(FeeEngineFixture, SettingsThatAreNotIntegersReadAsDefaults) {
    IniFile& w = app().settings();
    w.writeString("byf", "byfbl", "50.5");  // not an integer: 0, that is 100 %
    w.writeInteger("byf", "type", 2);
    w.writeInteger("byf", "values2", 15);
    w.writeString("qqts", "2", "twenty");  // 21
    insertItem(db, {"BY", "保育费", "400", "大班"});
    insertChild(db, "20150001", "BY", nullptr, 2, 10);
    const FeeComputation r = jsjfje(db, ini, "20150001", QDate(2015, 3, 1));
    EXPECT_EQ(r.F, 21);
    EXPECT_EQ(screenText(r), "BY=400*");
}

TEST_F(FeeEngineFixture, ScreenHelpersFollowTheTicks) {
    insertItem(db, {"BY", "保育费", "400", "大班"});
    insertItem(db, {"TF", "伙食退费", "10", "大班"});
    insertItem(db, {"QT", "其它", "0", "全部年级"});
    app().settings().writeBool("qqts", "kqfs", false);
    insertChild(db, "20150001", "BY,TF,QT", nullptr, 2, 3);
    FeeComputation r = jsjfje(db, ini, "20150001", QDate(2015, 3, 1));
    EXPECT_EQ(screenText(r), "BY=400* TF=-30* QT=0*");
    EXPECT_EQ(r.due.toPlain(), "370");
    EXPECT_EQ(r.refund.toPlain(), "30");
    // The user unticks the childcare fee and types 12.5 into "其它".
    r.lines[0].ticked = false;
    r.lines[2].amount = Money::parse("12.5");
    orderTickedFirst(r.lines);
    EXPECT_EQ(screenText(r), "TF=-30* QT=12.5* BY=400");
    const FeeTotals t = sumTicked(r.lines);
    EXPECT_EQ(t.due.toPlain(), "-17.5");
    EXPECT_EQ(t.refund.toPlain(), "30");
    EXPECT_FALSE(isPaid(db, "BY", "20150001", 2015, 3));
    insertPaid(db, "20150001", "BY", 2015, 3);
    EXPECT_TRUE(isPaid(db, "BY", "20150001", 2015, 3));
    EXPECT_FALSE(isPaid(db, "BY", "20150001", 2015, 4));
    EXPECT_FALSE(isPaid(db, "BY", "20150001", 2014, 3));
}

TEST_F(FeeEngineFixture, ANewSettingOrAttendanceShowsAtTheNextCall) {
    insertItem(db, {"HS", "伙食费", "10", "大班"});
    insertChild(db, "20150001", "HS", nullptr, 2, 18);
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", QDate(2015, 3, 1))), "HS=180*");
    db.exec("update yeda set a2=? where xh=?", {12, "20150001"});
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", QDate(2015, 3, 1))), "HS=120*");
    app().settings().writeBool("qqts", "kqfs", false);  // 缺勤: S x F, F = 21
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", QDate(2015, 3, 1))), "HS=210*");
}

// The fee items are kept between computations: a change to them shows at the
// next computation, whoever makes it — this connection (also inside a
// transaction not yet committed), another connection or another program on the
// same file — and a file opened afresh is read afresh.
TEST_F(FeeEngineFixture, AChangedFeeItemShowsAtTheNextComputation) {
    insertItem(db, {"BY", "保育费", "400", "大班"});
    insertChild(db, "20150001", "BY", nullptr, 2, 18);
    const QDate march(2015, 3, 1);
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=400*");

    db.exec("update sfxm set sfje=? where sfbm='BY'", {QVariant::fromValue(Money::fromYuan(450))});
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=450*");
    {
        Transaction tx(db);
        db.exec("update sfxm set sfje=? where sfbm='BY'", {QVariant::fromValue(Money::fromYuan(470))});
        EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=470*");
    }  // rolled back
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=450*");

    Database other;
    program.openAnother(other);
    {
        ReadTransaction read(db);  // children computed one after another in one read
        EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=450*");
        EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=450*");
    }
    other.exec("update sfxm set sfje=? where sfbm='BY'", {QVariant::fromValue(Money::fromYuan(480))});
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=480*");
    other.exec("update sfxm set a3='否' where sfbm='BY'");  // not charged in March
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", march)), "BY=480");
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", QDate(2015, 4, 1))), "BY=480*");
    other.close();

    db.close();
    {
        Database outside;
        program.openAnother(outside);
        outside.exec("update sfxm set sfje=? where sfbm='BY'", {QVariant::fromValue(Money::fromYuan(490))});
    }
    program.openAnother(db);  // the program's own connection again
    EXPECT_EQ(screenText(jsjfje(db, ini, "20150001", QDate(2015, 4, 1))), "BY=490*");
}

}  // namespace

// The arrears line adds up: its total is the sum of the whole-yuan amounts it
// lists (800 + 213 + 120, not the exact 1132.5 rounded to even), the same as
// the fee screen charges, on the screen, on paper and in the reminder. A
// month marked "本月不收费" owes nothing and gets no reminder.
TEST_F(FeeEngineFixture, ArrearsTotalIsTheSumOfItsItemsAndWhatTheFeeScreenCharges) {
    insertItem(db, {"BY", "保育费", "800", "大班"});
    insertItem(db, {"HS", "伙食费", "10.625", "大班"});  // 20 days: 212.5, shown 213
    insertItem(db, {"SB", "书本费", "120", "大班"});
    insertChild(db, "20150001", "BY,HS,SB", nullptr, 2, 20);
    const QDate march(2015, 3, 1);
    EXPECT_EQ(jsjfje(db, ini, "20150001", march).due.toPlain(), "1133");

    const ArrearsResult a = get_yeqfqk_arrears(db, ini, "20150001", march);
    EXPECT_TRUE(a.owes);
    for (const char* item : {" 保育费:800元", " 伙食费:213元", " 书本费:120元"})
        EXPECT_TRUE(a.items.contains(QString::fromUtf8(item))) << a.items.toStdString();
    EXPECT_EQ(a.total, "1133元");

    const QVector<reports::ArrearsRow> rows = reports::arrearsList(db, ini, reports::Scope::Class, "大一班", march);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].total, "1133元");
    const MailMessage mail = reports::reminderMessage(rows[0], "office@kids.example", QDateTime(march, QTime(9, 0)));
    EXPECT_TRUE(mail.body.contains("1133元")) << mail.body.toStdString();

    markMonthFree(db, "20150001", 2015, 3, "admin");
    EXPECT_FALSE(get_yeqfqk_arrears(db, ini, "20150001", march).owes);
    EXPECT_TRUE(reports::arrearsList(db, ini, reports::Scope::Class, "大一班", march).isEmpty());
    EXPECT_TRUE(get_yeqfqk_arrears(db, ini, "20150001", QDate(2015, 4, 1)).owes);  // the next month is owed
}
