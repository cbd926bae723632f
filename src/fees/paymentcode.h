#pragma once
// The payment code of a child's month: what a family writes in the remark of
// a transfer so that the statement line finds its child and month.
//
// The code is "JF", the month as YYMM, the student number and one check
// digit over the month and the student number: child 20260012, September
// 2026 gives "JF2609202600124". The check digit catches a mistyped or
// swapped character; the "JF" is printed but a remark without it is read too.
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace xm::fees {

// The code of child xh for the month of month (any day of it).
QString paymentCode(const QString& xh, const QDate& month);

struct DecodedPaymentCode {
    QString xh;
    QDate month;  // first day of the month
};

// The child and month of one code as typed: with or without "JF", any case,
// spaces and dashes ignored. Nothing when the text is not a whole code or
// its check digit does not match.
std::optional<DecodedPaymentCode> decodePaymentCode(const QString& code);

// A code found in free text (the remark of a transfer, a bill's item text).
struct FoundPaymentCode {
    QString text;  // the code as "JF" + body + check digit, upper case, without separators
    DecodedPaymentCode code;
    // Written after "JF": the family meant a code. A run of letters and
    // digits without it is only a code by its check digit, and may be
    // anything else that happens to fit (an order number).
    bool prefixed = false;
};
// The codes inside text, in the order they stand there, each child and
// month once: the letters and digits after every "JF" (any case, full-width
// characters too; the code may be broken by spaces or dashes, "JF 2609
// 20260012 4"), and runs of at least seven letters and digits whose check
// digit matches. A code standing alone after "JF" is taken before one that
// joins the groups after it.
QVector<FoundPaymentCode> findPaymentCodes(const QString& text);

}  // namespace xm::fees
