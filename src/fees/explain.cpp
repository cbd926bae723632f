#include "fees/explain.h"

#include <algorithm>

namespace xm::fees {

namespace {

QString y(Money m) { return m.toPlain() + QStringLiteral(" 元"); }
QString days(int n) { return QString::number(n) + QStringLiteral(" 天"); }
QString month(int m) { return QString::number(m) + QStringLiteral("月"); }

// "8.5 折" and its factor "0.85".
QString discountName(int hundredths) {
    return Money::fromRaw(int64_t(hundredths) * 100).toPlain() + QStringLiteral(" 折");
}
QString discountFactor(int hundredths) { return Money::fromRaw(int64_t(hundredths) * 10).toPlain(); }

// The percentage of the percentage rule: byfbl, 0 meaning 100.
int percent(const FeeComputation& c) { return c.byfbl != 0 ? c.byfbl : 100; }

// The value before rounding, "约" when it is not a whole number of ten-thousandths.
QString unroundedText(const FeeItemLine& l) {
    const Money v = l.unrounded.abs();
    return (l.unroundedExact ? QString() : QStringLiteral("约 ")) + y(v);
}

// The sentence on rounding to whole yuan.
QString roundingSentence(const FeeItemLine& l) {
    const Money shown = l.amount.value_or(Money()).abs();
    if (l.unroundedExact && l.unrounded.abs() == shown) return QStringLiteral("结果已是整数元，不需要取整。");
    return QStringLiteral("四舍五入到整数元（0.5 元进一）：") + unroundedText(l) + QStringLiteral(" → ") + y(shown) +
           QStringLiteral("。");
}

QString ruleSentence(const FeeComputation& c) {
    const QString q = QString::number(percent(c)) + QStringLiteral("%");
    QString rule;
    switch (c.T) {
    case 1: rule = QStringLiteral("出勤不多于 %1时，按“标准金额 ÷ 满勤天数 × 出勤天数”收取").arg(days(c.values1)); break;
    case 2: rule = QStringLiteral("出勤不多于 %1时，按标准金额的 %2 收取").arg(days(c.values2), q); break;
    case 3: rule = QStringLiteral("出勤不多于 %1时，按每天 %2 元收取").arg(days(c.values3)).arg(c.J); break;
    case 4:
        rule = QStringLiteral("出勤不多于 %1时：多于 %2按标准金额的 %3 收取，否则按“标准金额 ÷ 满勤天数 × 出勤天数”收取")
                   .arg(days(c.H), days(c.values1), q);
        break;
    case 5:
        rule = QStringLiteral("出勤不多于 %1时：多于 %2按标准金额的 %3 收取，否则按每天 %4 元收取")
                   .arg(days(c.H), days(c.values3), q)
                   .arg(c.J);
        break;
    default: rule = QStringLiteral("没有减收规则"); break;
    }
    return QStringLiteral("保育费规则 %1：%2；门槛是 %3。").arg(c.T).arg(rule, days(c.H));
}

// " × 0.85" when the child has a discount.
QString discountFactorText(const FeeComputation& c) {
    return c.zklHundredths > 0 ? QStringLiteral(" × ") + discountFactor(c.zklHundredths) : QString();
}

void explainDays(const FeeComputation& c, QStringList& out) {
    out << QStringLiteral("收费模式：%1；考勤模式：%2。")
               .arg(c.normalCharging ? QStringLiteral("正常收费") : QStringLiteral("开学收费"),
                    c.presenceMode ? QStringLiteral("出勤（记录的是出勤天数）") : QStringLiteral("缺勤（记录的是缺勤天数）"));
    if (c.normalCharging)
        out << QStringLiteral("%1记录的天数：%2。").arg(month(c.P), days(c.R));
    else
        out << QStringLiteral("开学收费不看上月的考勤记录，记录天数按 0 天计。");
    if (c.normalCharging)
        out << QStringLiteral("满勤天数：%1（取%2的设置）。").arg(days(c.F), month(c.presenceMode ? c.P : c.M));
    else if (c.presenceMode)
        out << QStringLiteral("满勤天数：0 天（开学收费、出勤模式不用满勤天数）。");
    else
        out << QStringLiteral("满勤天数：%1（取%2的设置）。").arg(days(c.F), month(c.M));
    if (c.presenceMode)
        out << QStringLiteral("出勤天数：%1（就是记录的天数）。").arg(days(c.A));
    else if (c.R > 0)
        out << QStringLiteral("出勤天数：%1的满勤天数 %2 − 缺勤 %3 = %4。")
                   .arg(month(c.P), days(c.A + c.R), days(c.R), days(c.A));
    else
        out << QStringLiteral("出勤天数：没有缺勤记录，按%1的满勤天数计，%2。").arg(month(c.P), days(c.A));
}

void explainChildcare(const FeeComputation& c, const FeeItemLine& l, QStringList& out) {
    out << ruleSentence(c);
    if (c.zklHundredths > 0)
        out << QStringLiteral("该幼儿享受 %1优惠，保育费乘以 %2。").arg(discountName(c.zklHundredths), discountFactor(c.zklHundredths));
    else
        out << QStringLiteral("该幼儿没有折扣。");
    const QString S = l.sfje.toPlain();
    const QString d = discountFactorText(c);
    const QString A = days(c.A), H = days(c.H);
    auto fullFee = [&](const QString& why) {
        out << why;
        if (c.zklHundredths > 0) {
            out << QStringLiteral("计算：%1%2 = %3。").arg(S + QStringLiteral(" 元"), d, unroundedText(l));
            out << roundingSentence(l);
        } else {
            out << QStringLiteral("全额就是标准金额 %1，不取整。").arg(y(l.sfje));
        }
    };
    auto reduced = [&](const QString& why, const QString& formula) {
        out << why;
        out << QStringLiteral("计算：%1%2 = %3。").arg(formula, d, unroundedText(l));
        out << roundingSentence(l);
    };
    const QString proRata = QStringLiteral("%1 元 ÷ %2 × %3").arg(S, days(c.F), A);
    const QString pct = QStringLiteral("%1 元 × %2%").arg(S).arg(percent(c));
    const QString perDay = QStringLiteral("%1 × %2 元").arg(A).arg(c.J);
    switch (l.childcareCase) {
    case ChildcareCase::Full:
        fullFee(QStringLiteral("出勤 %1，多于门槛 %2，收全额。").arg(A, H));
        break;
    case ChildcareCase::NoAttendance:
        if (c.normalCharging)
            out << QStringLiteral("出勤 %1，不足 1 天；正常收费时本月不收保育费，金额为 0。").arg(A);
        else
            fullFee(QStringLiteral("出勤 %1，不足 1 天；开学收费时收全额。").arg(A));
        break;
    case ChildcareCase::ProRata:
        reduced(QStringLiteral("出勤 %1，不多于门槛 %2，按天数折算。").arg(A, H), proRata);
        break;
    case ChildcareCase::Percentage:
        reduced(QStringLiteral("出勤 %1，不多于门槛 %2，按比例收取。").arg(A, H), pct);
        break;
    case ChildcareCase::PerDay:
        reduced(QStringLiteral("出勤 %1，不多于门槛 %2，按天收取。").arg(A, H), perDay);
        break;
    case ChildcareCase::Rule4Percentage:
        reduced(QStringLiteral("出勤 %1，不多于门槛 %2但多于 %3，按比例收取。").arg(A, H, days(c.values1)), pct);
        break;
    case ChildcareCase::Rule4ProRata:
        reduced(QStringLiteral("出勤 %1，不多于 %2，按天数折算。").arg(A, days(c.values1)), proRata);
        break;
    case ChildcareCase::Rule5Percentage:
        reduced(QStringLiteral("出勤 %1，不多于门槛 %2但多于 %3，按比例收取。").arg(A, H, days(c.values3)), pct);
        break;
    case ChildcareCase::Rule5PerDay:
        reduced(QStringLiteral("出勤 %1，不多于 %2，按天收取。").arg(A, days(c.values3)), perDay);
        break;
    case ChildcareCase::NoFullDays:
        fullFee(QStringLiteral("出勤 %1，不多于门槛 %2，本应按天数折算，但满勤天数设为 0 天，无法折算，所以收全额。").arg(A, H));
        break;
    case ChildcareCase::None:
        break;
    }
}

void explainTick(const FeeComputation& c, const FeeItemLine& l, QStringList& out) {
    if (l.ticked) {
        out << QStringLiteral("本项已勾选，计入应收金额。");
        return;
    }
    QStringList why;
    if (l.paid) why << QStringLiteral("%1年%2已缴过本项").arg(c.Y).arg(month(c.M));
    if (!l.charged) why << QStringLiteral("本项设置为%1不收").arg(month(c.M));
    if (!l.listed) why << QStringLiteral("本项不在该幼儿的收费项目中");
    out << (why.isEmpty() ? QStringLiteral("本项未勾选，不计入应收金额。")
                          : QStringLiteral("本项未勾选（%1），不计入应收金额。").arg(why.join(QStringLiteral("；"))));
}

}  // namespace

FeeExplanation explainFeeLine(const FeeComputation& c, const FeeItemLine& l) {
    FeeExplanation e;
    e.title = QStringLiteral("%1 %2年%3 %4 为什么是这个金额？").arg(c.xm).arg(c.Y).arg(month(c.M), l.sfxm);
    QStringList& out = e.sentences;
    const bool typed = l.sfxm.contains(QStringLiteral("其它"));
    out << QStringLiteral("收费项目“%1”（编号 %2），标准金额 %3，收费周期“%4”，适用于%5。")
               .arg(l.sfxm, l.sfbm, y(l.sfje), l.sflx, l.yybj);
    const bool byDays = l.kind == FeeKind::Meal || l.kind == FeeKind::MealRefund || l.kind == FeeKind::Childcare;
    if (byDays)
        out << QStringLiteral("收费月份是 %1年%2，天数取上个月（%3）的考勤。").arg(c.Y).arg(month(c.M), month(c.P));
    else
        out << QStringLiteral("收费月份是 %1年%2。").arg(c.Y).arg(month(c.M));

    const QString S = l.sfje.toPlain();
    switch (l.kind) {
    case FeeKind::Plain:
        if (typed)
            out << QStringLiteral("“其它”项目的金额由收费员在收费时输入。");
        else
            out << QStringLiteral("这是固定金额的项目，收费金额就是标准金额，不取整。");
        break;
    case FeeKind::FlatMeal:
        out << QStringLiteral("名称含“伙食月费”：每月收固定金额，不随天数变化，也不会自动勾选。");
        out << roundingSentence(l);
        break;
    case FeeKind::Unpriced:
        out << QStringLiteral("名称含“伙食”或“保育”，但不是伙食费、伙食月费、伙食退费或保育费，没有计算规则，所以没有金额。");
        break;
    case FeeKind::Meal: {
        explainDays(c, out);
        const int n = c.presenceMode ? c.R : c.F;
        out << QStringLiteral("名称含“伙食费”：按天收取，每天 %1 元，天数用%2。")
                   .arg(S, c.presenceMode ? QStringLiteral("记录的出勤天数") : QStringLiteral("满勤天数"));
        out << QStringLiteral("计算：%1 元 × %2 = %3。").arg(S, days(n), unroundedText(l));
        out << roundingSentence(l);
        break;
    }
    case FeeKind::MealRefund:
        explainDays(c, out);
        out << QStringLiteral("名称含“伙食退费”：按缺勤天数退还伙食费，每天 %1 元。").arg(S);
        if (c.presenceMode) {
            out << QStringLiteral("考勤模式是出勤，不计伙食退费，所以没有金额。");
        } else if (!c.normalCharging) {
            out << QStringLiteral("开学收费不计伙食退费，所以没有金额。");
        } else if (!l.unrounded.isNegative()) {
            out << QStringLiteral("计算：%1 元 × 缺勤 %2 = %3，没有可退的，金额为 0。").arg(S, days(c.R), y(l.unrounded.abs()));
        } else {
            out << QStringLiteral("计算：%1 元 × 缺勤 %2 = %3，作为退费记为负数。").arg(S, days(c.R), unroundedText(l));
            out << roundingSentence(l);
        }
        break;
    case FeeKind::Childcare:
        explainDays(c, out);
        explainChildcare(c, l, out);
        break;
    }

    out << (l.amount ? QStringLiteral("收费金额：%1。").arg(y(*l.amount)) : QStringLiteral("本项没有金额。"));
    explainTick(c, l, out);
    return e;
}

FeeExplanation explainFeeMonth(const FeeComputation& c, const QVector<FeeItemLine>& lines) {
    FeeExplanation e;
    e.title = QStringLiteral("%1 %2年%3 应收金额 为什么是这个金额？").arg(c.xm).arg(c.Y).arg(month(c.M));
    QStringList& out = e.sentences;
    if (lines.isEmpty()) {
        out << QStringLiteral("本月没有适用于该幼儿的收费项目，应收金额为 0 元。");
        return e;
    }
    int n = 0;
    for (const FeeItemLine& l : lines) {
        const FeeExplanation one = explainFeeLine(c, l);
        out << QStringLiteral("【%1】%2（%3）").arg(++n).arg(l.sfxm, l.sfbm);
        for (const QString& s : one.sentences) out << QStringLiteral("    ") + s;
    }
    out << QStringLiteral("【合计】");
    QStringList terms;
    Money due, refund;
    for (const FeeItemLine& l : lines) {
        if (!l.ticked || !l.amount) continue;
        due += *l.amount;
        if (l.amount->isNegative()) refund += l.amount->abs();
        terms << (l.amount->isNegative() ? QStringLiteral("（%1 %2）") : QStringLiteral("%1 %2"))
                     .arg(l.sfxm, y(*l.amount));
    }
    if (terms.isEmpty()) {
        out << QStringLiteral("没有勾选的收费项目，应收金额为 0 元。");
    } else {
        out << QStringLiteral("应收金额是勾选的各项金额之和：%1 = %2。").arg(terms.join(QStringLiteral(" + ")), y(due));
        if (refund > Money())
            out << QStringLiteral("其中退费 %1已从应收金额中扣除（记为减免金额）。").arg(y(refund));
    }
    const int unticked = int(std::count_if(lines.begin(), lines.end(), [](const FeeItemLine& l) { return !l.ticked; }));
    if (unticked > 0) out << QStringLiteral("未勾选的 %1 项不计入应收金额。").arg(unticked);
    out << QStringLiteral("应收金额：%1。").arg(y(due));
    return e;
}

QString feeLineReason(const FeeComputation& c, const FeeItemLine& l) {
    const QString S = l.sfje.toPlain();
    const QString discount = c.zklHundredths > 0 ? QStringLiteral("，享受 %1优惠").arg(discountName(c.zklHundredths)) : QString();
    const QString A = days(c.A), H = days(c.H);
    const QString P = month(c.P);
    switch (l.kind) {
    case FeeKind::Plain:
        if (l.sfxm.contains(QStringLiteral("其它"))) return QStringLiteral("金额在收费时确定");
        return QStringLiteral("每期固定 %1").arg(y(l.sfje));
    case FeeKind::FlatMeal:
        return QStringLiteral("每月固定 %1").arg(y(l.sfje));
    case FeeKind::Unpriced:
        return QStringLiteral("没有金额");
    case FeeKind::Meal:
        if (c.presenceMode) return QStringLiteral("每天 %1 元 × 出勤 %2（%3）").arg(S, days(c.R), P);
        return QStringLiteral("每天 %1 元 × 满勤 %2").arg(S, days(c.F));
    case FeeKind::MealRefund:
        if (c.presenceMode || !c.normalCharging || !l.unrounded.isNegative()) return QStringLiteral("本月没有可退的伙食费");
        return QStringLiteral("%1缺勤 %2，每天退 %3 元").arg(P, days(c.R), S);
    case FeeKind::Childcare:
        break;
    }
    const QString q = QString::number(percent(c)) + QStringLiteral("%");
    switch (l.childcareCase) {
    case ChildcareCase::Full:
        return QStringLiteral("%1出勤 %2，多于 %3，收全额 %4%5").arg(P, A, H, y(l.sfje), discount);
    case ChildcareCase::NoAttendance:
        if (c.normalCharging) return QStringLiteral("%1出勤不足 1 天，本月不收").arg(P);
        return QStringLiteral("开学收费，收全额 %1%2").arg(y(l.sfje), discount);
    case ChildcareCase::ProRata:
    case ChildcareCase::Rule4ProRata:
        return QStringLiteral("%1出勤 %2，按 %3 元 ÷ %4 × %5 折算%6").arg(P, A, S, days(c.F), A, discount);
    case ChildcareCase::Percentage:
    case ChildcareCase::Rule4Percentage:
    case ChildcareCase::Rule5Percentage:
        return QStringLiteral("%1出勤 %2，不多于 %3，按标准金额的 %4 收取%5").arg(P, A, H, q, discount);
    case ChildcareCase::PerDay:
    case ChildcareCase::Rule5PerDay:
        return QStringLiteral("%1出勤 %2，按每天 %3 元收取%4").arg(P, A).arg(c.J).arg(discount);
    case ChildcareCase::NoFullDays:
        return QStringLiteral("%1出勤 %2，满勤天数未设置，收全额 %3%4").arg(P, A, y(l.sfje), discount);
    case ChildcareCase::None:
        break;
    }
    return QStringLiteral("标准金额 %1%2").arg(y(l.sfje), discount);
}

}  // namespace xm::fees
