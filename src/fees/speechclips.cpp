// The clips that speak an amount or a payment: plain logic, apart from the
// player, so that naming the clips needs no sound library.
#include "fees/speech.h"

namespace xm {

namespace {

const QString kFemale = QStringLiteral("女");

const QStringList& digitClips() {
    static const QStringList d = {
        QStringLiteral("one"), QStringLiteral("two"),   QStringLiteral("three"),
        QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
        QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine")};
    return d;
}

}  // namespace

QString TYyBJ::voiced(const QString& name, const QString& voice) {
    return voice == kFemale ? name : QStringLiteral("m") + name;
}

QString TYyBJ::RoundValue(int decimals, Money amount) {
    const int d = qBound(0, decimals, 4);
    int64_t unit = 1;
    for (int i = d; i < 4; ++i) unit *= 10;
    const __int128 units = roundDiv(amount.raw(), unit, Rounding::HalfAwayFromZero);
    return Money::fromRaw(int64_t(units * unit)).toPlain();
}

QStringList TYyBJ::amountClips(int decimals, Money amount) {
    QStringList out;
    if (amount.isNegative()) {
        out << QStringLiteral("fu");
        amount = amount.abs();
    }
    const QString t = RoundValue(decimals, amount);
    const int point = int(t.indexOf(QLatin1Char('.')));
    const int intEnd = point < 0 ? int(t.size()) : point;  // one past the last integer digit
    auto at = [&](int i) { return i < t.size() ? t[i] : QChar(); };

    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (i == 0 && c == QLatin1Char('0')) continue;  // amounts below one yuan
        if (c == QLatin1Char('.')) {
            out << QStringLiteral("yuan");
            continue;
        }
        if (c == QLatin1Char('0')) {
            if (at(i + 1) == QLatin1Char('0')) continue;  // a run of zeros says nothing
            if (i + 1 >= t.size()) continue;              // trailing zero
            if (at(i + 1) != QLatin1Char('.')) out << QStringLiteral("ling");
        } else {
            out << digitClips().at(c.digitValue() - 1);
            if (i < intEnd) {
                switch (intEnd - i) {
                case 2: out << QStringLiteral("shi"); break;
                case 3: out << QStringLiteral("bai"); break;
                case 4: out << QStringLiteral("qian"); break;
                case 5: out << QStringLiteral("wan"); break;
                case 6:
                    out << QStringLiteral("shi");
                    if (at(i + 1) == QLatin1Char('0')) out << QStringLiteral("wan");
                    break;
                case 7:
                    out << QStringLiteral("bai");
                    if (at(i + 1) == QLatin1Char('0') && at(i + 2) == QLatin1Char('0'))
                        out << QStringLiteral("wan");
                    break;
                default: break;  // units, and ten million and more
                }
            }
        }
        if (point >= 0 && i == point + 1) out << QStringLiteral("jiao");
        else if (point >= 0 && i == point + 2) out << QStringLiteral("fen");
    }
    if (point < 0) out << QStringLiteral("yuan") << QStringLiteral("zhen");
    return out;
}

QStringList TYyBJ::announcementClips(Money due, Money received) {
    QStringList out;
    out << QStringLiteral("qfk") << amountClips(2, due);
    out << QStringLiteral("sn") << amountClips(2, received);
    const Money change = received - due;
    if (change > Money())
        out << QStringLiteral("zn") << amountClips(2, change) << QStringLiteral("zl");
    else
        out << QStringLiteral("xx");
    return out;
}

const QStringList& TYyBJ::clipNames() {
    static const QStringList names = [] {
        QStringList n = digitClips();
        n << QStringLiteral("ling") << QStringLiteral("shi") << QStringLiteral("bai") << QStringLiteral("qian")
          << QStringLiteral("wan") << QStringLiteral("yuan") << QStringLiteral("jiao") << QStringLiteral("fen")
          << QStringLiteral("zhen") << QStringLiteral("fu") << QStringLiteral("qfk") << QStringLiteral("sn")
          << QStringLiteral("zn") << QStringLiteral("zl") << QStringLiteral("xx");
        return n;
    }();
    return names;
}

}  // namespace xm
