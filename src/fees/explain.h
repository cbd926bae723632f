#pragma once
// "为什么是这个金额？": how the amount of one fee line was worked out, in plain
// Chinese sentences, for the clerk to read out or print at the counter. Built
// only from the engine's own working values for the line (the amount, the
// unrounded value, the case of the childcare rule) and of the month (days,
// settings, discount), so it states what the engine did.
#include <QString>
#include <QStringList>

#include "fees/feeengine.h"

namespace xm::fees {

struct FeeExplanation {
    QString title;          // "张三 2015年3月 保育费 为什么是这个金额？"
    QStringList sentences;  // one sentence a line, the last one the amount shown
};

// c is the computation the line came from; line is the line as shown (a typed
// "其它" amount included).
FeeExplanation explainFeeLine(const FeeComputation& c, const FeeItemLine& line);

// The whole month: every line of lines (as shown, typed "其它" amounts
// included) explained as explainFeeLine does, then how the total due comes
// about from the ticked lines.
FeeExplanation explainFeeMonth(const FeeComputation& c, const QVector<FeeItemLine>& lines);

// The same explanation cut down to one plain line for a printed notice: the
// days the amount rests on, the childcare rule applied, the discount.
// "伙食费 200 元：每天 10 元 × 出勤 20 天（2月）" carries only what follows the colon.
QString feeLineReason(const FeeComputation& c, const FeeItemLine& line);

}  // namespace xm::fees
