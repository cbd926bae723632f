#include "fees/feeengine.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "common/config.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/openingbalance.h"

namespace xm::fees {

namespace {

const QString kAllGrades = QStringLiteral("全部年级");
const QString kMealFee = QStringLiteral("伙食费");
const QString kFlatMeal = QStringLiteral("伙食月费");
const QString kMealRefund = QStringLiteral("伙食退费");
const QString kChildcareFee = QStringLiteral("保育费");
const QString kMeal = QStringLiteral("伙食");
const QString kChildcare = QStringLiteral("保育");
const QString kYes = QStringLiteral("是");

__int128 gcd128(__int128 a, __int128 b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    // The amounts of a month fit 64 bits: the wide division is the rare case.
    if (a <= INT64_MAX && b <= INT64_MAX) return std::gcd(uint64_t(a), uint64_t(b));
    while (b != 0) {
        const __int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// An exact amount: num / den ten-thousandths of a yuan, den > 0. Products and
// quotients of the computation are kept exact and rounded once at the end.
struct Exact {
    __int128 num = 0;
    __int128 den = 1;

    static Exact of(Money m) { return {m.raw(), 1}; }
    Exact times(__int128 n, __int128 d = 1) const {
        Exact r{num * n, den * d};
        if (r.den < 0) { r.num = -r.num; r.den = -r.den; }
        return r.reduced();
    }
    Exact reduced() const {
        if (den == 1) return *this;
        const __int128 g = gcd128(num, den);
        if (g <= 1) return *this;
        if (num >= INT64_MIN && num <= INT64_MAX && den <= INT64_MAX)
            return {int64_t(num) / int64_t(g), int64_t(den) / int64_t(g)};
        return {num / g, den / g};
    }
    Exact operator+(const Exact& o) const { return Exact{num * o.den + o.num * den, den * o.den}.reduced(); }
    Exact operator-() const { return {-num, den}; }
    bool positive() const { return num > 0; }
    // Whole yuan, rounded as asked.
    int64_t yuan(Rounding mode) const { return int64_t(roundDiv(num, den * Money::kScale, mode)); }
    // To ten-thousandths (exact whenever the value is a whole number of them).
    Money money(Rounding mode = Rounding::HalfEven) const { return Money::fromRaw(int64_t(roundDiv(num, den, mode))); }
};

FeeKind kindOf(const QString& name) {
    if (name.contains(kMealFee)) return FeeKind::Meal;
    if (name.contains(kFlatMeal)) return FeeKind::FlatMeal;
    if (name.contains(kMealRefund)) return FeeKind::MealRefund;
    if (name.contains(kChildcareFee)) return FeeKind::Childcare;
    if (!name.contains(kMeal) && !name.contains(kChildcare)) return FeeKind::Plain;
    return FeeKind::Unpriced;
}

// How a line's value enters the totals of the list front-ends.
enum class TotalValue {
    None,       // adds nothing
    Exact,      // the unrounded product
    Rounded,    // the whole-yuan amount shown
    Stored,     // the stored amount S
    ArrearsExactElseRounded,  // arrears: unrounded; class status and overview: rounded
};

// Everything a front-end needs about one line beyond what the screen shows.
struct LineCalc {
    Exact exact;         // the unrounded value (negative for a refund)
    Exact rounded;       // the shown whole-yuan value (negative for a refund)
    TotalValue value = TotalValue::None;
    bool refundNotPositive = false;  // meal refund whose S x R is not above 0
    QString stored;                  // the stored amount as text (empty when NULL)
};

struct Core {
    FeeComputation result;
    QVector<LineCalc> calc;  // parallel to result.lines, in table order
};

QString storedText(const QVariant& raw) {
    if (raw.isNull()) return QString();
    return Money::fromRaw(raw.toLongLong()).toPlain();
}

// The discount in hundredths: 8.5 -> 850, 5.8 -> 580. Stored as a float
// (possibly as text); anything not a positive number means no discount.
int discountHundredths(const QVariant& v) {
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d <= 0 || d > 1e6) return 0;
    const long long h = std::llround(d * 100.0);
    return h > 0 ? int(h) : 0;
}

// What the computation reads of the child's row: xm, nj, sfgl, zkl and the
// days recorded in the previous month (a<P>).
struct ChildInput {
    QString xm, nj, sfgl;
    QVariant zkl;
    int64_t recorded = 0;
};

ChildInput childFromRow(const Row& row, int previousMonth) {
    ChildInput c;
    c.xm = row.text(QStringLiteral("xm"));
    c.nj = row.text(QStringLiteral("nj"));
    c.sfgl = row.text(QStringLiteral("sfgl"));
    c.zkl = row.value(QStringLiteral("zkl"));
    c.recorded = row.integer(QStringLiteral("a%1").arg(previousMonth), 0);
    return c;
}

// The computation over inputs already read: the fee items of the month
// (sfbm,sfxm,sflx,sfje,yybj,a<M>), the child's row (none when the child is
// not found) and the codes already paid by the child for the month.
using PaidCodes = QVarLengthArray<QStringView, 16>;
// The batch front-ends show no caption: withCaption false leaves it empty.
// The list front-ends list only the items charged this month and in the
// child's list: candidatesOnly leaves the other lines out.
Core computeFrom(const FeeSettings& s, const QString& xh, const QDate& date, const QVector<FeeItemInput>& items,
                 const ChildInput* child, const PaidCodes& paid, bool withCaption = true, bool candidatesOnly = false);

}  // namespace

QVector<FeeItemInput> readFeeItems(Database& db, int month) {
    QVector<FeeItemInput> out;
    // Only the columns used; the month columns are named by the month numbers.
    for (const Row& r : db.query(QStringLiteral("select sfbm,sfxm,sflx,sfje,yybj,a%1 from sfxm order by id").arg(month))) {
        FeeItemInput i;
        i.sfbm = r.value(0).toString();
        i.sfxm = r.value(1).toString();
        i.sflx = r.value(2).toString();
        i.sfje = r.value(3);
        i.yybj = r.value(4).toString();
        i.charged = r.value(5).toString() == kYes;
        i.kind = kindOf(i.sfxm);
        i.stored = storedText(i.sfje);
        i.amount = Money::fromRaw(i.sfje.isNull() ? 0 : i.sfje.toLongLong());
        out.push_back(i);
    }
    return out;
}

namespace {

// The fee items of a month, read again only when the file's content may have
// changed: the fee screen computes child after child over the same twelve or
// so items. One per thread, for the connection it was read from.
const QVector<FeeItemInput>& feeItemsOfMonth(Database& db, int month) {
    struct Cached {
        Database::ContentStamp stamp;
        int month = 0;
        QVector<FeeItemInput> items;
    };
    thread_local Cached cached;
    const Database::ContentStamp stamp = db.contentStamp();
    if (cached.month != month || !(cached.stamp == stamp) || stamp.connection == 0) {
        cached.items = readFeeItems(db, month);
        cached.month = month;
        cached.stamp = stamp;
    }
    return cached.items;
}

Core computeCore(Database& db, const FeeSettings& s, const QString& xh, const QDate& date, bool candidatesOnly = false) {
    // The look-ups share one read transaction: the file is locked once.
    ReadTransaction read(db);
    const int M = date.month();
    const int P = previousMonth(M);
    // The child's row first: the transaction's first statement brings the
    // file's data version up to date, which the fee items' cache relies on.
    std::optional<ChildInput> child;
    {
        // Only the columns used; the month columns are named by the month numbers.
        // The twelve texts are made once: the statement is found without building one.
        static const QVector<QString> kChildSql = [] {
            QVector<QString> v(13);
            for (int m = 1; m <= 12; ++m) v[m] = QStringLiteral("select xm,nj,sfgl,zkl,a%1 from yeda where xh=? limit 1").arg(m);
            return v;
        }();
        Statement st = db.prepare(kChildSql[P]);
        st.bind(1, xh);
        if (st.step()) {
            ChildInput c;
            c.xm = st.text(0);
            c.nj = st.text(1);
            c.sfgl = st.text(2);
            c.zkl = st.value(3);
            c.recorded = toInteger(st.value(4), 0);
            child = std::move(c);
        }
    }
    const QVector<FeeItemInput>& items = feeItemsOfMonth(db, M);
    // Items already paid for this child and month: one indexed look-up.
    QVector<QString> paidCodes;
    if (!items.isEmpty()) {
        static const QString kPaidSql = QStringLiteral("select distinct sfbm from jflsb where xh=? and jfy=? and jfm=?");
        Statement st = db.prepare(kPaidSql);
        st.bind(1, xh);
        st.bind(2, QString::number(date.year()));
        st.bind(3, QString::number(M));
        while (st.step()) paidCodes.push_back(st.text(0));
    }
    PaidCodes paid;
    for (const QString& code : paidCodes) paid.push_back(code);
    return computeFrom(s, xh, date, items, child ? &*child : nullptr, paid, !candidatesOnly, candidatesOnly);
}

// ---- The computation, step by step --------------------------------------------

// The day limit below which the childcare rule reduces the fee.
int childcareThreshold(const FeeSettings& s) {
    switch (s.type) {
    case 1: return s.values1;
    case 2: return s.values2;
    case 3: return s.values3;
    case 4: return std::max(s.values1, s.values2);
    case 5: return std::max(s.values2, s.values3);
    default: return 0;
    }
}

// The settings the result reports, the childcare threshold, and the child's
// fields (name, grade, list of items, discount).
void takeSettingsAndChild(FeeComputation& r, const FeeSettings& s, const QString& xh, const QDate& date,
                          const ChildInput* child, bool withCaption) {
    r.xh = xh;
    r.date = date;
    r.Y = date.year();
    r.M = date.month();
    r.P = previousMonth(r.M);
    r.normalCharging = s.normalCharging;
    r.presenceMode = s.presenceMode;
    r.byfbl = s.byfbl;
    r.J = s.je1;
    r.T = s.type;
    r.values1 = s.values1;
    r.values2 = s.values2;
    r.values3 = s.values3;
    r.H = childcareThreshold(s);
    r.childFound = child != nullptr;
    if (child) {
        r.xm = child->xm;
        r.nj = child->nj;
        r.sfgl = child->sfgl;
        r.zklHundredths = discountHundredths(child->zkl);
    }
    if (withCaption) r.caption = r.xm + QStringLiteral("%1年%2月").arg(r.Y).arg(r.M) + QStringLiteral("缴费详情");
}

// Attendance days: R as recorded for the previous month (none in 开学收费),
// F the full-attendance days the meal fee counts, A the days attended (the
// recorded count in 出勤 mode, the full days less the absences in 缺勤 mode).
void attendanceDays(FeeComputation& r, const FeeSettings& s, const ChildInput* child) {
    const int fullP = s.fullDays[r.P];
    const int fullM = s.fullDays[r.M];
    if (s.normalCharging && child) r.R = int(child->recorded);
    if (s.normalCharging) r.F = s.presenceMode ? fullP : fullM;
    else r.F = s.presenceMode ? 0 : fullM;
    if (s.presenceMode) r.A = r.R;
    else r.A = r.R > 0 ? fullP - r.R : fullP;
}

// Rounding: the shown amounts are whole yuan, halves away from zero.
Money wholeYuanOf(const Exact& x) { return Money::fromYuan(x.yuan(Rounding::HalfAwayFromZero)); }
Exact wholeYuan(const Exact& x) { return Exact::of(wholeYuanOf(x)); }

// The child's discount (zkl, in tenths of the fee): 8.5 charges 85 %.
struct Discount {
    int hundredths = 0;  // 0: none
    bool any() const { return hundredths > 0; }
    Exact apply(const Exact& x) const { return any() ? x.times(hundredths, 1000) : x; }
};

// The amount of one fee line by the kind of its item: one line of the result
// and what the list front-ends need about it.
class LineAmount {
public:
    LineAmount(const FeeSettings& s, const FeeComputation& r, const FeeItemInput& item, FeeItemLine& line,
               LineCalc& calc)
        : s_(s), r_(r), line_(line), calc_(calc), S_(Exact::of(item.amount)), discount_{r.zklHundredths},
          stored_(item.sfje.isNull() ? std::nullopt : std::optional<Money>(item.amount)) {}

    void work() {
        switch (line_.kind) {
        case FeeKind::Meal: meal(); break;
        case FeeKind::FlatMeal: flatMeal(); break;
        case FeeKind::MealRefund: mealRefund(); break;
        case FeeKind::Childcare: childcare(); break;
        case FeeKind::Plain: plain(); break;
        case FeeKind::Unpriced: calc_.value = TotalValue::None; break;
        }
        line_.unrounded = calc_.exact.money();
        line_.unroundedExact = calc_.exact.den == 1;
    }

private:
    // The meal fee by days: S x R in 出勤 mode, S x F in 缺勤 mode.
    void meal() {
        rounded(s_.presenceMode ? S_.times(r_.R) : S_.times(r_.F), TotalValue::Exact);
    }
    // A fixed monthly meal amount, never listed outside the fee screen.
    void flatMeal() { rounded(S_, TotalValue::None); }
    // The refund for absent days (缺勤 mode with 正常收费 only): -(S x R).
    void mealRefund() {
        const Exact sr = S_.times(r_.R);
        const bool applicable = !s_.presenceMode && s_.normalCharging;
        if (applicable && sr.positive()) {
            line_.amount = Money::fromYuan(-sr.yuan(Rounding::HalfAwayFromZero));
            calc_.exact = -sr;
            calc_.rounded = -wholeYuan(sr);
            calc_.value = TotalValue::Exact;
        } else {
            if (applicable) line_.amount = Money();
            calc_.refundNotPositive = true;
            calc_.value = TotalValue::None;
        }
    }
    // The childcare rule: the full fee above the threshold, nothing (正常收费)
    // or the full fee (开学收费) without attendance, else the reduced rule of
    // the settings' type.
    void childcare() {
        const int A = r_.A;
        if (A > r_.H) return fullFee(ChildcareCase::Full);
        if (A < 1) {
            if (!s_.normalCharging) return fullFee(ChildcareCase::NoAttendance);
            line_.childcareCase = ChildcareCase::NoAttendance;
            line_.amount = Money();
            calc_.value = TotalValue::None;
            return;
        }
        const bool discounted = discount_.any();
        switch (s_.type) {
        case 1:
            return proRata(ChildcareCase::ProRata, TotalValue::ArrearsExactElseRounded);
        case 2:
            return reduced(ChildcareCase::Percentage, percentage(),
                           discounted ? TotalValue::ArrearsExactElseRounded : TotalValue::Rounded);
        case 3:
            return reduced(ChildcareCase::PerDay, perDay(), TotalValue::Rounded);
        case 4:
            if (s_.values1 < A) return reduced(ChildcareCase::Rule4Percentage, percentage(), TotalValue::Rounded);
            return proRata(ChildcareCase::Rule4ProRata,
                           discounted ? TotalValue::Rounded : TotalValue::ArrearsExactElseRounded);
        case 5:
            if (s_.values3 < A) return reduced(ChildcareCase::Rule5Percentage, percentage(), TotalValue::Rounded);
            return reduced(ChildcareCase::Rule5PerDay, perDay(), TotalValue::Rounded);
        default:  // no reduced rule: A >= 1 > H = 0 is always the full fee above
            return fullFee(ChildcareCase::Full);
        }
    }
    // Neither meal nor childcare: the stored amount.
    void plain() {
        line_.amount = stored_;
        calc_.exact = calc_.rounded = S_;
        calc_.value = TotalValue::Stored;
    }

    // S x byfbl % (100 % when byfbl is 0), discounted.
    Exact percentage() const {
        const __int128 q100 = s_.byfbl != 0 ? s_.byfbl : 100;
        return discount_.apply(S_.times(q100, 100));
    }
    // A x je1 yuan, discounted.
    Exact perDay() const { return discount_.apply(Exact::of(Money::fromYuan(int64_t(r_.A) * s_.je1))); }

    // The full fee of a childcare line (also where the reduced rule cannot
    // apply): discounted and in whole yuan, or the stored amount.
    void fullFee(ChildcareCase c) {
        line_.childcareCase = c;
        if (discount_.any()) {
            rounded(discount_.apply(S_), TotalValue::Rounded);
        } else {
            calc_.exact = calc_.rounded = S_;
            line_.amount = stored_;
            calc_.value = TotalValue::Stored;
        }
    }
    void reduced(ChildcareCase c, const Exact& exact, TotalValue value) {
        line_.childcareCase = c;
        rounded(exact, value);
    }
    // S / F x A; with no full-attendance days configured the month has no
    // pro-rata base and the full fee is charged.
    void proRata(ChildcareCase c, TotalValue value) {
        if (r_.F == 0) fullFee(ChildcareCase::NoFullDays);
        else reduced(c, discount_.apply(S_.times(1, r_.F).times(r_.A)), value);
    }
    // The exact value, shown in whole yuan.
    void rounded(const Exact& exact, TotalValue value) {
        calc_.exact = exact;
        calc_.rounded = wholeYuan(exact);
        line_.amount = wholeYuanOf(exact);
        calc_.value = value;
    }

    const FeeSettings& s_;
    const FeeComputation& r_;
    FeeItemLine& line_;
    LineCalc& calc_;
    const Exact S_;
    const Discount discount_;
    const std::optional<Money> stored_;
};

// Ticked when due this month, in the child's list, not yet paid, and of a
// kind charged by itself: of the meal items, the meal fee in 出勤 mode; in
// 缺勤 mode also the refund (for every grade only when it has an amount).
bool tickedByDefault(const FeeItemLine& line, const FeeSettings& s) {
    bool allowed = true;
    if (line.sfxm.contains(kMeal)) {
        if (s.presenceMode) {
            allowed = line.sfxm.contains(kMealFee);
        } else if (line.sfxm.contains(kMealFee)) {
            allowed = true;
        } else if (line.sfxm.contains(kMealRefund)) {
            allowed = line.yybj == kAllGrades ? line.amount && !line.amount->isZero() : true;
        } else {
            allowed = false;
        }
    }
    return line.charged && line.listed && !line.paid && allowed;
}

// Whether code is one of the comma-separated codes of list (an empty code
// matches an empty element), without a string per element.
bool hasCode(QStringView list, QStringView code) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = list.indexOf(QLatin1Char(','), start);
        if (list.mid(start, comma < 0 ? -1 : comma - start) == code) return true;
        if (comma < 0) return false;
        start = comma + 1;
    }
}

Core computeFrom(const FeeSettings& s, const QString& xh, const QDate& date, const QVector<FeeItemInput>& items,
                 const ChildInput* child, const PaidCodes& paid, bool withCaption, bool candidatesOnly) {
    Core core;
    FeeComputation& r = core.result;
    takeSettingsAndChild(r, s, xh, date, child, withCaption);
    attendanceDays(r, s, child);
    r.hasItems = !items.isEmpty();
    if (!r.hasItems) return core;

    r.lines.reserve(items.size());
    core.calc.reserve(items.size());
    for (const FeeItemInput& item : items) {
        // Only the items of every grade and of the child's grade.
        if (!(item.yybj == kAllGrades || (child && item.yybj == r.nj))) continue;
        const bool listed = child && hasCode(r.sfgl, item.sfbm);
        if (candidatesOnly && !(item.charged && listed)) continue;
        FeeItemLine& line = r.lines.emplace_back();
        LineCalc& calc = core.calc.emplace_back();
        line.sfbm = item.sfbm;
        line.sfxm = item.sfxm;
        line.sflx = item.sflx;
        line.yybj = item.yybj;
        line.sfje = item.amount;
        line.kind = item.kind;
        line.charged = item.charged;
        line.listed = listed;
        line.paid = paid.contains(QStringView(line.sfbm));
        calc.stored = item.stored;
        LineAmount(s, r, item, line, calc).work();
        line.ticked = tickedByDefault(line, s);
    }
    return core;
}

enum class ListFrontEnd { Arrears, ClassStatus, Overview };

struct ListTotals {
    bool owes = false;
    QString items;
    Exact total;
    // The sum of the amounts as the items show them: what the arrears list
    // shows, prints and mails as the total, and what the fee screen charges.
    Money shownTotal;
};

// The candidates of the list front-ends, listed by kind, with their total.
ListTotals listCandidates(const Core& core, ListFrontEnd fe) {
    ListTotals out;
    const FeeComputation& r = core.result;
    for (int i = 0; i < r.lines.size(); ++i) {
        const FeeItemLine& line = r.lines[i];
        const LineCalc& calc = core.calc[i];
        if (!line.charged || !line.listed) continue;
        if (fe == ListFrontEnd::Arrears && line.paid) continue;
        out.owes = true;

        FeeKind kind = line.kind;
        if (fe == ListFrontEnd::ClassStatus && kind == FeeKind::Unpriced && !line.sfxm.contains(kMeal))
            kind = FeeKind::Plain;  // "保育" without "保育费" counts as a plain item there

        bool listedHere = false;
        switch (kind) {
        case FeeKind::Meal: listedHere = true; break;
        case FeeKind::MealRefund: listedHere = !r.presenceMode; break;
        case FeeKind::Childcare:
        case FeeKind::Plain: listedHere = true; break;
        case FeeKind::FlatMeal:
        case FeeKind::Unpriced: listedHere = false; break;
        }
        if (!listedHere) continue;

        // The amount's text only where it is listed: the overview adds up.
        const bool withText = fe != ListFrontEnd::Overview;
        QString text;
        Exact value;
        Money shown = line.amount.value_or(Money());
        if (kind == FeeKind::Plain && line.kind == FeeKind::Unpriced) {
            if (withText) text = calc.stored;
            value = Exact::of(line.sfje);
            shown = line.sfje;
        } else {
            if (withText) text = line.amountText();
            if (kind == FeeKind::MealRefund && calc.refundNotPositive) {
                if (withText) text = QStringLiteral("0");
                shown = Money();
            }
            switch (calc.value) {
            case TotalValue::None: break;
            case TotalValue::Exact: value = calc.exact; break;
            case TotalValue::Rounded: value = calc.rounded; break;
            case TotalValue::Stored: value = Exact::of(line.sfje); break;
            case TotalValue::ArrearsExactElseRounded:
                value = fe == ListFrontEnd::Arrears ? calc.exact : calc.rounded;
                break;
            }
        }
        if (withText)
            out.items += QLatin1Char(' ') + line.sfxm + QLatin1Char(':') + text + QStringLiteral("元");
        out.total = out.total + value;
        out.shownTotal += shown;
    }
    return out;
}

// The arrears of one child from the month's candidates (none for a month not
// charged) and the opening balance still owed: owing means more than zero.
ArrearsResult arrearsOf(const ListTotals* month, int attended, Money opening) {
    ArrearsResult out;
    Money total;
    if (month) {
        out.items = month->items;
        total = month->shownTotal;
    }
    if (opening > Money()) {
        out.items += QLatin1Char(' ') + openingBalanceName() + QLatin1Char(':') + opening.toPlain() + QStringLiteral("元");
        total += opening;
    }
    out.attended = attended;
    out.owes = total > Money();
    if (!out.owes) {
        out.items.clear();
        total = Money();
    }
    // The sum of the items as listed ("1133元"; "7.5元").
    out.total = total.toPlain() + QStringLiteral("元");
    return out;
}

}  // namespace

FeeSettings FeeSettings::fromIni(const IniFile& ini) {
    // Read once per state of the settings: a screen computes many children in a row.
    thread_local const IniFile* lastIni = nullptr;
    thread_local quint64 lastRevision = 0;
    thread_local FeeSettings last;
    if (lastIni == &ini && lastRevision == ini.revision()) return last;
    FeeSettings s;
    s.normalCharging = cfg::sfms(ini);
    s.presenceMode = cfg::kqfs(ini);
    for (int m = 1; m <= 12; ++m) s.fullDays[m] = cfg::qqts(ini, m);
    s.type = cfg::byfType(ini);
    s.values1 = cfg::byfValues1(ini);
    s.values2 = cfg::byfValues2(ini);
    s.values3 = cfg::byfValues3(ini);
    s.je1 = cfg::byfJe1(ini);
    s.byfbl = cfg::byfByfbl(ini);
    s.start = cfg::ksyf(ini);
    lastIni = &ini;
    lastRevision = ini.revision();
    last = s;
    return s;
}

bool beforeStart(const FeeSettings& s, int year, int month) {
    return s.start.isValid() && (year < s.start.year() || (year == s.start.year() && month < s.start.month()));
}

FeeTotals sumTicked(const QVector<FeeItemLine>& lines) {
    FeeTotals t;
    for (const FeeItemLine& line : lines) {
        if (!line.ticked || !line.amount) continue;
        const Money m = *line.amount;
        t.due += m;
        if (m.isNegative()) t.refund += m.abs();
    }
    return t;
}

void orderTickedFirst(QVector<FeeItemLine>& lines) {
    std::stable_partition(lines.begin(), lines.end(), [](const FeeItemLine& l) { return l.ticked; });
}

bool isPaid(Database& db, const QString& sfbm, const QString& xh, int year, int month) {
    return db.exists(QStringLiteral("select 1 from jflsb where xh=? and jfy=? and jfm=? and sfbm=? limit 1"),
                     {xh, QString::number(year), QString::number(month), sfbm});
}

FeeComputation compute_month_fees(Database& db, const FeeSettings& settings, const QString& xh, const QDate& date) {
    FeeComputation r = computeCore(db, settings, xh, date).result;
    orderTickedFirst(r.lines);
    const FeeTotals t = sumTicked(r.lines);
    r.due = t.due;
    r.refund = t.refund;
    return r;
}

FeeComputation compute_month_fees(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    return compute_month_fees(db, FeeSettings::fromIni(ini), xh, date);
}

FeeComputation jsjfje(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    return compute_month_fees(db, ini, xh, date);
}

namespace {
// The marker row of a month the office marked "本月不收费" for the child.
const QString kFreeMonthPattern = QStringLiteral("%本月不收费%");
}  // namespace

bool isFreeMonth(Database& db, const QString& xh, int year, int month) {
    return db.exists(QStringLiteral("select 1 from jfjl where xh=? and jfy=? and jfm=? and bz like ? limit 1"),
                     {xh, QString::number(year), QString::number(month), kFreeMonthPattern});
}

ArrearsResult get_yeqfqk_arrears(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    const FeeSettings settings = FeeSettings::fromIni(ini);
    // Nothing before the kindergarten started using the program is owed.
    if (beforeStart(settings, date.year(), date.month())) return arrearsOf(nullptr, 0, Money());
    // The marker and the computation under one lock of the file.
    ReadTransaction read(db);
    const Money opening = openingBalanceOwed(db, xh);
    // A month marked as not charged owes nothing of its own.
    if (isFreeMonth(db, xh, date.year(), date.month())) return arrearsOf(nullptr, 0, opening);
    const Core core = computeCore(db, settings, xh, date, true);
    if (!core.result.hasItems) return arrearsOf(nullptr, 0, opening);
    const ListTotals t = listCandidates(core, ListFrontEnd::Arrears);
    return arrearsOf(&t, core.result.A, opening);
}

ClassStatusResult get_yeqfqk_class(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    ClassStatusResult out;
    out.total = QStringLiteral("0");
    const FeeSettings settings = FeeSettings::fromIni(ini);
    if (beforeStart(settings, date.year(), date.month())) return out;
    const Core core = computeCore(db, settings, xh, date, true);
    if (!core.result.hasItems) return out;
    const ListTotals t = listCandidates(core, ListFrontEnd::ClassStatus);
    out.items = t.items;
    out.total = QString::number(t.total.yuan(Rounding::HalfEven));
    return out;
}

QString get_yejf(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    const FeeSettings settings = FeeSettings::fromIni(ini);
    if (beforeStart(settings, date.year(), date.month())) return QStringLiteral("0");
    const Core core = computeCore(db, settings, xh, date, true);
    if (!core.result.hasItems) return QStringLiteral("0");
    return listCandidates(core, ListFrontEnd::Overview).total.money().toPlain();
}

MonthBatch MonthBatch::load(Database& db, const FeeSettings& settings, const QDate& date) {
    MonthBatch b;
    b.settings = settings;
    b.date = date;
    // A month before the start month: nothing of it is charged or owed.
    if (beforeStart(settings, date.year(), date.month())) return b;
    b.openingOwed = openingBalancesOwed(db);
    b.items = readFeeItems(db, date.month());
    if (!b.items.isEmpty()) {
        // Read straight into the codes per child, without a row object per line.
        Statement st = db.prepare(QStringLiteral("select xh,sfbm from jflsb where jfy=? and jfm=? order by xh"));
        st.bind(1, QString::number(date.year()));
        st.bind(2, QString::number(date.month()));
        QString xh;
        QPair<int, int>* range = nullptr;
        while (st.step()) {
            const QString x = st.text(0);
            if (!range || x != xh) {
                xh = x;
                range = &b.paidOf[xh];
                range->first = range->second = int(b.paidCodes.size());
            }
            b.paidCodes.push_back(st.text(1));
            range->second = int(b.paidCodes.size());
        }
    }
    for (const Row& row : db.query(QStringLiteral("select xh from jfjl where jfy=? and jfm=? and bz like ? order by xh"),
                                   {QString::number(date.year()), QString::number(date.month()), kFreeMonthPattern}))
        b.freeMonth.insert(row.text(QStringLiteral("xh")));
    return b;
}

QString MonthBatch::childColumns() const {
    const int P = previousMonth(date.month());
    return QStringLiteral("xh,xm,nj,bj,sfgl,zkl,email,a%1").arg(P);
}

namespace {
PaidCodes paidBy(const MonthBatch& b, const QString& xh) {
    PaidCodes out;
    const auto it = b.paidOf.constFind(xh);
    if (it != b.paidOf.constEnd())
        for (int i = it->first; i < it->second; ++i) out.push_back(b.paidCodes[i]);
    return out;
}

Core batchCore(const MonthBatch& b, const Row& child) {
    const QString xh = child.text(QStringLiteral("xh"));
    const ChildInput c = childFromRow(child, previousMonth(b.date.month()));
    return computeFrom(b.settings, xh, b.date, b.items, &c, paidBy(b, xh), false, true);
}
}  // namespace

ArrearsResult get_yeqfqk_arrears(const MonthBatch& b, const Row& child) {
    const QString xh = child.text(QStringLiteral("xh"));
    const Money opening = b.openingOwed.value(xh);
    if (b.items.isEmpty() || b.freeMonth.contains(xh)) return arrearsOf(nullptr, 0, opening);
    const Core core = batchCore(b, child);
    const ListTotals t = listCandidates(core, ListFrontEnd::Arrears);
    return arrearsOf(&t, core.result.A, opening);
}

ClassStatusResult get_yeqfqk_class(const MonthBatch& b, const Row& child) {
    ClassStatusResult out;
    out.total = QStringLiteral("0");
    if (b.items.isEmpty()) return out;
    const ListTotals t = listCandidates(batchCore(b, child), ListFrontEnd::ClassStatus);
    out.items = t.items;
    out.total = QString::number(t.total.yuan(Rounding::HalfEven));
    return out;
}

Money get_yejf(const MonthBatch& b, const Row& child) {
    if (b.items.isEmpty()) return Money();
    return listCandidates(batchCore(b, child), ListFrontEnd::Overview).total.money();
}

FeeComputation compute_month_fees(const MonthBatch& b, const Row& child) {
    const QString xh = child.text(QStringLiteral("xh"));
    const ChildInput c = childFromRow(child, previousMonth(b.date.month()));
    FeeComputation r = computeFrom(b.settings, xh, b.date, b.items, &c, paidBy(b, xh)).result;
    orderTickedFirst(r.lines);
    const FeeTotals t = sumTicked(r.lines);
    r.due = t.due;
    r.refund = t.refund;
    return r;
}

BatchChild BatchChild::read(const Statement& st) {
    BatchChild c;
    c.xh = st.text(0);
    c.xm = st.text(1);
    c.nj = st.text(2);
    c.bj = st.text(3);
    c.sfgl = st.text(4);
    c.zkl = st.value(5);
    c.email = st.text(6);
    c.recorded = toInteger(st.value(7), 0);
    return c;
}

Money get_yejf(const MonthBatch& b, const BatchChild& child) {
    if (b.items.isEmpty()) return Money();
    const ChildInput c{child.xm, child.nj, child.sfgl, child.zkl, child.recorded};
    const Core core = computeFrom(b.settings, child.xh, b.date, b.items, &c, paidBy(b, child.xh), false, true);
    return listCandidates(core, ListFrontEnd::Overview).total.money();
}

}  // namespace xm::fees
