#include "common/money.h"

#include <QRegularExpression>

namespace xm {

__int128 roundDiv(__int128 num, __int128 den, Rounding mode) {
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den;  // truncates toward zero
    __int128 r = num % den;
    if (r == 0 || mode == Rounding::TowardZero) return q;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    const int sign = num < 0 ? -1 : 1;
    if (twice > den) return q + sign;
    if (twice < den) return q;
    // exactly half
    if (mode == Rounding::HalfAwayFromZero) return q + sign;
    return (q % 2 == 0) ? q : q + sign;  // half to even
}

bool Money::hasMoreThanCents(const QString& text) {
    if (!parse(text)) return false;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    for (qsizetype i = dot + 3; i < text.size() && text[i].isDigit(); ++i)
        if (text[i] != QLatin1Char('0')) return true;
    return false;
}

std::optional<Money> Money::parseTyped(const QString& text) {
    if (hasMoreThanCents(text)) return std::nullopt;
    return parse(text);
}

std::optional<Money> Money::parse(const QString& input) {
    QString t = input.trimmed();
    t.remove(QLatin1Char(','));
    t.remove(QChar(0xFF0C));  // full-width comma
    if (t.startsWith(QChar(0x00A5)) || t.startsWith(QChar(0xFFE5))) t = t.mid(1).trimmed();
    if (t.endsWith(QStringLiteral("元"))) t.chop(1);
    t = t.trimmed();
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QString ip = m.captured(2), fp = m.captured(3);
    if (ip.isEmpty() && fp.isEmpty()) return std::nullopt;
    if (ip.size() > 14) return std::nullopt;  // beyond any amount we handle
    __int128 whole = ip.isEmpty() ? 0 : ip.toLongLong();
    __int128 frac = 0;
    __int128 fracDen = 1;
    for (QChar c : fp) {
        if (fracDen > 1000000000000LL) break;  // ignore absurd precision
        frac = frac * 10 + (c.unicode() - '0');
        fracDen *= 10;
    }
    __int128 raw = whole * kScale + roundDiv(frac * kScale, fracDen, Rounding::HalfAwayFromZero);
    if (m.captured(1) == QLatin1String("-")) raw = -raw;
    return fromRaw(int64_t(raw));
}

Money Money::mulDiv(int64_t num, int64_t den, Rounding mode) const {
    return fromRaw(int64_t(roundDiv(__int128(v_) * num, den, mode)));
}

Money Money::roundedYuan(Rounding mode) const {
    return fromRaw(int64_t(roundDiv(v_, kScale, mode) * kScale));
}

Money Money::roundedCents(Rounding mode) const {
    return fromRaw(int64_t(roundDiv(v_, 100, mode) * 100));
}

int64_t Money::yuan(Rounding mode) const { return int64_t(roundDiv(v_, kScale, mode)); }

QString Money::toFixed(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    int64_t unit = 1;
    for (int i = decimals; i < 4; ++i) unit *= 10;
    const int64_t scaled = int64_t(roundDiv(v_, unit, Rounding::HalfAwayFromZero));
    const bool neg = scaled < 0;
    const uint64_t a = neg ? uint64_t(-scaled) : uint64_t(scaled);
    uint64_t div = 1;
    for (int i = 0; i < decimals; ++i) div *= 10;
    QString s = QString::number(a / div);
    if (decimals > 0) s += QLatin1Char('.') + QString::number(a % div).rightJustified(decimals, QLatin1Char('0'));
    return neg ? QLatin1Char('-') + s : s;
}

QString Money::toPlain() const {
    QString s = toFixed(4);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

}  // namespace xm
