#include "fees/paymentcode.h"

namespace xm::fees {

namespace {
// Weighted sum over the characters (digits by their value, letters and other
// characters by their code), weights 3 and 1 in turn from the right, as the
// common article numbers do: one wrong character or two neighbours swapped
// change it.
int checkDigit(const QString& body) {
    int sum = 0;
    int weight = 3;
    for (qsizetype i = body.size() - 1; i >= 0; --i) {
        const QChar c = body.at(i);
        const int value = c.isDigit() ? c.digitValue() : int(c.toUpper().unicode() % 10);
        sum += value * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}
}  // namespace

QString paymentCode(const QString& xh, const QDate& month) {
    const QString body = month.toString(QStringLiteral("yyMM")) + xh.trimmed().toUpper();
    return QStringLiteral("JF") + body + QString::number(checkDigit(body));
}

std::optional<DecodedPaymentCode> decodePaymentCode(const QString& code) {
    QString text;
    for (const QChar c : code)
        if (!c.isSpace() && c != QLatin1Char('-')) text += c.toUpper();
    if (text.startsWith(QLatin1String("JF"))) text = text.mid(2);
    // YYMM, at least one character of student number, the check digit.
    if (text.size() < 6) return std::nullopt;
    for (const QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) return std::nullopt;
    const QString body = text.left(text.size() - 1);
    if (!text.back().isDigit() || text.back().digitValue() != checkDigit(body)) return std::nullopt;
    bool okYear = false, okMonth = false;
    const int yy = body.left(2).toInt(&okYear);
    const int mm = body.mid(2, 2).toInt(&okMonth);
    if (!okYear || !okMonth || mm < 1 || mm > 12) return std::nullopt;
    return DecodedPaymentCode{body.mid(4), QDate(2000 + yy, mm, 1)};
}

}  // namespace xm::fees
