#include "fees/paymentcode.h"

#include <QSet>
#include <QStringList>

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

namespace {

bool isCodeChar(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isSeparator(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char(':'); }

// The run of code characters from pos, ended also by the "JF" of a code
// written right after it.
QString runAt(const QString& t, qsizetype pos) {
    qsizetype end = pos;
    while (end < t.size() && isCodeChar(t.at(end))) {
        if (end > pos && t.at(end) == QLatin1Char('J') && end + 1 < t.size() && t.at(end + 1) == QLatin1Char('F')) break;
        ++end;
    }
    return t.mid(pos, end - pos);
}

}  // namespace

QVector<FoundPaymentCode> findPaymentCodes(const QString& input) {
    // Full-width letters and digits (ＪＦ２６…) as their plain forms.
    const QString t = input.normalized(QString::NormalizationForm_KC).toUpper();
    QVector<FoundPaymentCode> out;
    QSet<QString> seen;
    auto add = [&](const QString& body, bool prefixed) {
        const std::optional<DecodedPaymentCode> d = decodePaymentCode(body);
        if (!d) return false;
        const QString key = d->xh + QLatin1Char('|') + d->month.toString(QStringLiteral("yyyyMM"));
        if (!seen.contains(key)) {
            seen.insert(key);
            out.push_back({QStringLiteral("JF") + body, *d, prefixed});
        }
        return true;
    };
    // After each "JF" that does not end a longer word (a digit before it may
    // end the code before): the groups of letters and digits that follow,
    // separated by blanks or dashes.
    for (qsizetype i = t.indexOf(QLatin1String("JF")); i >= 0; i = t.indexOf(QLatin1String("JF"), i + 1)) {
        if (i > 0 && t.at(i - 1) >= QLatin1Char('A') && t.at(i - 1) <= QLatin1Char('Z')) continue;
        QStringList groups;
        qsizetype pos = i + 2;
        while (groups.size() < 5) {
            qsizetype next = pos;
            while (next < t.size() && isSeparator(t.at(next))) ++next;
            if (next >= t.size() || !isCodeChar(t.at(next))) break;
            if (!groups.isEmpty() && next == pos) break;  // a "JF" right after: the next code
            const QString g = runAt(t, next);
            if (g.isEmpty()) break;
            groups << g;
            pos = next + g.size();
        }
        if (groups.isEmpty()) continue;
        if (add(groups.first(), true)) continue;
        for (qsizetype n = groups.size(); n >= 2; --n)
            if (add(groups.mid(0, n).join(QString()), true)) break;
    }
    // Runs without "JF": YYMM, a student number of two characters or more
    // and the check digit.
    for (qsizetype i = 0; i < t.size();) {
        if (!isCodeChar(t.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < t.size() && isCodeChar(t.at(end))) ++end;
        const QString run = t.mid(i, end - i);
        if (run.size() >= 7 && !run.startsWith(QLatin1String("JF"))) add(run, false);
        i = end;
    }
    return out;
}

}  // namespace xm::fees
