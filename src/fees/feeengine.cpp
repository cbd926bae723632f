#include "fees/feeengine.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <QStringList>
#include <cmath>

#include "common/inifile.h"
#include "db/database.h"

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
        const __int128 g = gcd128(num, den);
        if (g <= 1) return *this;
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
Core computeFrom(const FeeSettings& s, const QString& xh, const QDate& date, const QVector<FeeItemInput>& items,
                 const ChildInput* child, const PaidCodes& paid, bool withCaption = true);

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

Core computeCore(Database& db, const FeeSettings& s, const QString& xh, const QDate& date) {
    // The look-ups share one read transaction: the file is locked once.
    ReadTransaction read(db);
    const int M = date.month();
    const int P = M == 1 ? 12 : M - 1;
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
    return computeFrom(s, xh, date, items, child ? &*child : nullptr, paid);
}

Core computeFrom(const FeeSettings& s, const QString& xh, const QDate& date, const QVector<FeeItemInput>& items,
                 const ChildInput* child, const PaidCodes& paid, bool withCaption) {
    Core core;
    FeeComputation& r = core.result;
    r.xh = xh;
    r.date = date;
    r.Y = date.year();
    r.M = date.month();
    r.P = r.M == 1 ? 12 : r.M - 1;
    r.normalCharging = s.normalCharging;
    r.presenceMode = s.presenceMode;
    r.byfbl = s.byfbl;
    r.J = s.je1;
    r.T = s.type;
    r.values1 = s.values1;
    r.values2 = s.values2;
    r.values3 = s.values3;
    switch (s.type) {
    case 1: r.H = s.values1; break;
    case 2: r.H = s.values2; break;
    case 3: r.H = s.values3; break;
    case 4: r.H = std::max(s.values1, s.values2); break;
    case 5: r.H = std::max(s.values2, s.values3); break;
    default: r.H = 0; break;
    }

    r.childFound = child != nullptr;
    // The child's item codes, as views into its list: no string per code.
    QList<QStringView> sfglList;
    if (child) {
        r.xm = child->xm;
        r.nj = child->nj;
        r.sfgl = child->sfgl;
        sfglList = QStringView(r.sfgl).split(QLatin1Char(','));
        r.zklHundredths = discountHundredths(child->zkl);
    }
    if (withCaption) r.caption = r.xm + QStringLiteral("%1年%2月").arg(r.Y).arg(r.M) + QStringLiteral("缴费详情");

    // Working values.
    const int fullP = s.fullDays[r.P];
    const int fullM = s.fullDays[r.M];
    if (s.normalCharging && child) r.R = int(child->recorded);
    if (s.normalCharging) r.F = s.presenceMode ? fullP : fullM;
    else r.F = s.presenceMode ? 0 : fullM;
    if (s.presenceMode) r.A = r.R;
    else r.A = r.R > 0 ? fullP - r.R : fullP;

    r.hasItems = !items.isEmpty();
    r.lines.reserve(items.size());
    core.calc.reserve(items.size());
    if (!r.hasItems) return core;

    const int zh = r.zklHundredths;
    const bool discounted = zh > 0;
    auto disc = [&](const Exact& x) { return discounted ? x.times(zh, 1000) : x; };
    const __int128 q100 = s.byfbl != 0 ? s.byfbl : 100;  // Q in hundredths
    auto wholeYuan = [](const Exact& x) { return Exact::of(Money::fromYuan(x.yuan(Rounding::HalfAwayFromZero))); };

    for (const FeeItemInput& item : items) {
        const QString& yybj = item.yybj;
        const bool applies = yybj == kAllGrades || (child && yybj == r.nj);
        if (!applies) continue;

        FeeItemLine line;
        LineCalc calc;
        line.sfbm = item.sfbm;
        line.sfxm = item.sfxm;
        line.sflx = item.sflx;
        line.yybj = yybj;
        line.sfje = item.amount;
        line.kind = item.kind;
        line.charged = item.charged;
        line.listed = child && sfglList.contains(QStringView(line.sfbm));
        line.paid = paid.contains(QStringView(line.sfbm));
        const Exact S = Exact::of(line.sfje);
        calc.stored = item.stored;
        const std::optional<Money> storedAmount =
            item.sfje.isNull() ? std::nullopt : std::optional<Money>(line.sfje);
        auto wholeYuanOf = [](const Exact& x) { return Money::fromYuan(x.yuan(Rounding::HalfAwayFromZero)); };

        // The full fee of a childcare line (also used where the reduced rule
        // cannot apply): discounted and in whole yuan, or the stored amount.
        auto fullFee = [&](ChildcareCase c) {
            line.childcareCase = c;
            if (discounted) {
                calc.exact = disc(S);
                calc.rounded = wholeYuan(calc.exact);
                line.amount = wholeYuanOf(calc.exact);
                calc.value = TotalValue::Rounded;
            } else {
                calc.exact = calc.rounded = S;
                line.amount = storedAmount;
                calc.value = TotalValue::Stored;
            }
        };
        auto reduced = [&](ChildcareCase c, const Exact& exact, TotalValue value) {
            line.childcareCase = c;
            calc.exact = exact;
            calc.rounded = wholeYuan(exact);
            line.amount = wholeYuanOf(exact);
            calc.value = value;
        };
        // S / F x A; with no full-attendance days configured the month has no
        // pro-rata base and the full fee is charged.
        auto proRata = [&](ChildcareCase c, TotalValue value) {
            if (r.F == 0) fullFee(ChildcareCase::NoFullDays);
            else reduced(c, disc(S.times(1, r.F).times(r.A)), value);
        };

        switch (line.kind) {
        case FeeKind::Meal: {
            calc.exact = S.times(s.presenceMode ? r.R : r.F);
            calc.rounded = wholeYuan(calc.exact);
            line.amount = wholeYuanOf(calc.exact);
            calc.value = TotalValue::Exact;
            break;
        }
        case FeeKind::FlatMeal:
            line.amount = wholeYuanOf(S);
            calc.exact = S;
            calc.rounded = wholeYuan(S);
            calc.value = TotalValue::None;  // never listed outside the fee screen
            break;
        case FeeKind::MealRefund: {
            const Exact sr = S.times(r.R);
            const bool applicable = !s.presenceMode && s.normalCharging;
            if (applicable && sr.positive()) {
                line.amount = Money::fromYuan(-sr.yuan(Rounding::HalfAwayFromZero));
                calc.exact = -sr;
                calc.rounded = -wholeYuan(sr);
                calc.value = TotalValue::Exact;
            } else {
                if (applicable) line.amount = Money();
                calc.refundNotPositive = true;
                calc.value = TotalValue::None;
            }
            break;
        }
        case FeeKind::Childcare: {
            const int A = r.A;
            if (A > r.H) {
                fullFee(ChildcareCase::Full);
            } else if (A < 1) {
                if (s.normalCharging) {
                    line.childcareCase = ChildcareCase::NoAttendance;
                    line.amount = Money();
                    calc.value = TotalValue::None;
                } else {
                    fullFee(ChildcareCase::NoAttendance);
                }
            } else {
                const Exact pct = disc(S.times(q100, 100));
                const Exact perDay = disc(Exact::of(Money::fromYuan(int64_t(A) * s.je1)));
                switch (s.type) {
                case 1:
                    proRata(ChildcareCase::ProRata, TotalValue::ArrearsExactElseRounded);
                    break;
                case 2:
                    reduced(ChildcareCase::Percentage, pct,
                            discounted ? TotalValue::ArrearsExactElseRounded : TotalValue::Rounded);
                    break;
                case 3:
                    reduced(ChildcareCase::PerDay, perDay, TotalValue::Rounded);
                    break;
                case 4:
                    if (s.values1 < A) reduced(ChildcareCase::Rule4Percentage, pct, TotalValue::Rounded);
                    else proRata(ChildcareCase::Rule4ProRata,
                                 discounted ? TotalValue::Rounded : TotalValue::ArrearsExactElseRounded);
                    break;
                case 5:
                    if (s.values3 < A) reduced(ChildcareCase::Rule5Percentage, pct, TotalValue::Rounded);
                    else reduced(ChildcareCase::Rule5PerDay, perDay, TotalValue::Rounded);
                    break;
                default:  // no reduced rule: A >= 1 > H = 0 is always case 1 above
                    fullFee(ChildcareCase::Full);
                    break;
                }
            }
            break;
        }
        case FeeKind::Plain:
            line.amount = storedAmount;
            calc.exact = calc.rounded = S;
            calc.value = TotalValue::Stored;
            break;
        case FeeKind::Unpriced:
            calc.value = TotalValue::None;
            break;
        }
        line.unrounded = calc.exact.money();
        line.unroundedExact = calc.exact.den == 1;

        // Ticked when due this month, in the child's list, not yet paid, and
        // of a kind charged by itself.
        bool allowed = true;
        if (line.sfxm.contains(kMeal)) {
            if (s.presenceMode) {
                allowed = line.sfxm.contains(kMealFee);
            } else if (line.sfxm.contains(kMealFee)) {
                allowed = true;
            } else if (line.sfxm.contains(kMealRefund)) {
                allowed = yybj == kAllGrades ? line.amount && !line.amount->isZero() : true;
            } else {
                allowed = false;
            }
        }
        line.ticked = line.charged && line.listed && !line.paid && allowed;

        r.lines.push_back(line);
        core.calc.push_back(calc);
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

        QString text = line.amountText();
        Exact value;
        Money shown = line.amount.value_or(Money());
        if (kind == FeeKind::Plain && line.kind == FeeKind::Unpriced) {
            text = calc.stored;
            value = Exact::of(line.sfje);
            shown = line.sfje;
        } else {
            if (kind == FeeKind::MealRefund && calc.refundNotPositive) {
                text = QStringLiteral("0");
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
        if (fe != ListFrontEnd::Overview)
            out.items += QLatin1Char(' ') + line.sfxm + QLatin1Char(':') + text + QStringLiteral("元");
        out.total = out.total + value;
        out.shownTotal += shown;
    }
    return out;
}

// The arrears total: the sum of the items as listed ("1133元"; "7.5元").
QString arrearsTotalText(const ListTotals& t) { return t.shownTotal.toPlain() + QStringLiteral("元"); }

}  // namespace

FeeSettings FeeSettings::fromIni(const IniFile& ini) {
    // Read once per state of the settings: a screen computes many children in a row.
    thread_local const IniFile* lastIni = nullptr;
    thread_local quint64 lastRevision = 0;
    thread_local FeeSettings last;
    if (lastIni == &ini && lastRevision == ini.revision()) return last;
    FeeSettings s;
    s.normalCharging = ini.readBool(QStringLiteral("sfms"), QStringLiteral("values"), true);
    s.presenceMode = ini.readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true);
    for (int m = 1; m <= 12; ++m) s.fullDays[m] = ini.readInteger(QStringLiteral("qqts"), QString::number(m), 21);
    s.type = ini.readInteger(QStringLiteral("byf"), QStringLiteral("type"), 1);
    s.values1 = ini.readInteger(QStringLiteral("byf"), QStringLiteral("values1"), 0);
    s.values2 = ini.readInteger(QStringLiteral("byf"), QStringLiteral("values2"), 0);
    s.values3 = ini.readInteger(QStringLiteral("byf"), QStringLiteral("values3"), 0);
    s.je1 = ini.readInteger(QStringLiteral("byf"), QStringLiteral("je1"), 0);
    s.byfbl = ini.readInteger(QStringLiteral("byf"), QStringLiteral("byfbl"), 0);
    lastIni = &ini;
    lastRevision = ini.revision();
    last = s;
    return s;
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
    ArrearsResult out;
    out.total = QStringLiteral("0元");
    // A month marked as not charged owes nothing.
    if (isFreeMonth(db, xh, date.year(), date.month())) return out;
    const Core core = computeCore(db, FeeSettings::fromIni(ini), xh, date);
    if (!core.result.hasItems) return out;
    const ListTotals t = listCandidates(core, ListFrontEnd::Arrears);
    out.owes = t.owes;
    out.attended = core.result.A;
    out.items = t.items;
    out.total = arrearsTotalText(t);
    return out;
}

ClassStatusResult get_yeqfqk_class(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    ClassStatusResult out;
    out.total = QStringLiteral("0");
    const Core core = computeCore(db, FeeSettings::fromIni(ini), xh, date);
    if (!core.result.hasItems) return out;
    const ListTotals t = listCandidates(core, ListFrontEnd::ClassStatus);
    out.items = t.items;
    out.total = QString::number(t.total.yuan(Rounding::HalfEven));
    return out;
}

QString get_yejf(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    const Core core = computeCore(db, FeeSettings::fromIni(ini), xh, date);
    if (!core.result.hasItems) return QStringLiteral("0");
    return listCandidates(core, ListFrontEnd::Overview).total.money().toPlain();
}

MonthBatch MonthBatch::load(Database& db, const FeeSettings& settings, const QDate& date) {
    MonthBatch b;
    b.settings = settings;
    b.date = date;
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
    const int P = date.month() == 1 ? 12 : date.month() - 1;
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
    const ChildInput c = childFromRow(child, b.date.month() == 1 ? 12 : b.date.month() - 1);
    return computeFrom(b.settings, xh, b.date, b.items, &c, paidBy(b, xh), false);
}
}  // namespace

ArrearsResult get_yeqfqk_arrears(const MonthBatch& b, const Row& child) {
    ArrearsResult out;
    out.total = QStringLiteral("0元");
    if (b.items.isEmpty() || b.freeMonth.contains(child.text(QStringLiteral("xh")))) return out;
    const Core core = batchCore(b, child);
    const ListTotals t = listCandidates(core, ListFrontEnd::Arrears);
    out.owes = t.owes;
    out.attended = core.result.A;
    out.items = t.items;
    out.total = arrearsTotalText(t);
    return out;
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
    const Core core = computeFrom(b.settings, child.xh, b.date, b.items, &c, paidBy(b, child.xh), false);
    return listCandidates(core, ListFrontEnd::Overview).total.money();
}

}  // namespace xm::fees
