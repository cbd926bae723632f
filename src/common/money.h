#pragma once
// Money: a fixed-point amount in ten-thousandths of a yuan (the database stores
// exactly this integer). Never a double.
#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace xm {

enum class Rounding {
    HalfAwayFromZero,  // 0.5 -> 1, -0.5 -> -1 (whole-yuan amounts, ToBigRMB)
    HalfEven,          // banker's rounding (the totals of the fee computation)
    TowardZero,
};

// Integer division num/den rounded as asked; den must not be 0.
__int128 roundDiv(__int128 num, __int128 den, Rounding mode);

class Money {
public:
    static constexpr int64_t kScale = 10000;  // units per yuan

    constexpr Money() = default;
    static constexpr Money fromRaw(int64_t raw) { Money m; m.v_ = raw; return m; }
    static constexpr Money fromYuan(int64_t yuan) { return fromRaw(yuan * kScale); }
    static constexpr Money fromCents(int64_t cents) { return fromRaw(cents * 100); }
    // Parses "12", "12.5", "-0.05", " 1,200.50 ", "¥3", "12元"; more than four
    // decimals round half away from zero. nullopt for anything else.
    static std::optional<Money> parse(const QString& text);
    // An amount a person typed where money is paid or priced: as parse, but
    // more than two decimals (other than trailing zeros) are refused instead
    // of rounded, since a cent is the smallest amount anyone pays.
    static std::optional<Money> parseTyped(const QString& text);
    // Whether text is an amount with more than two decimals (other than
    // trailing zeros): the reason parseTyped refused it.
    static bool hasMoreThanCents(const QString& text);
    // Exact value of a/b yuan-units: raw * num / den, rounded as asked.
    Money mulDiv(int64_t num, int64_t den, Rounding mode) const;

    constexpr int64_t raw() const { return v_; }
    constexpr bool isZero() const { return v_ == 0; }
    constexpr bool isNegative() const { return v_ < 0; }
    Money abs() const { return fromRaw(v_ < 0 ? -v_ : v_); }

    // Rounded to whole yuan / to cents.
    Money roundedYuan(Rounding mode = Rounding::HalfAwayFromZero) const;
    Money roundedCents(Rounding mode = Rounding::HalfAwayFromZero) const;
    // Whole yuan as integer (after rounding as asked).
    int64_t yuan(Rounding mode = Rounding::HalfAwayFromZero) const;

    // Fixed number of decimals, no separators: "1200.50" (rounding half away from zero).
    QString toFixed(int decimals = 2) const;
    // Plain decimal text without trailing zeros: "350", "12.5", "-0.05".
    QString toPlain() const;
    // For display in lists: two decimals, e.g. "350.00".
    QString toString() const { return toFixed(2); }
    double toDouble() const { return double(v_) / kScale; }  // display/export only

    constexpr Money operator-() const { return fromRaw(-v_); }
    constexpr Money operator+(Money o) const { return fromRaw(v_ + o.v_); }
    constexpr Money operator-(Money o) const { return fromRaw(v_ - o.v_); }
    constexpr Money operator*(int64_t k) const { return fromRaw(v_ * k); }
    Money& operator+=(Money o) { v_ += o.v_; return *this; }
    Money& operator-=(Money o) { v_ -= o.v_; return *this; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    int64_t v_ = 0;
};

}  // namespace xm

Q_DECLARE_METATYPE(xm::Money)
