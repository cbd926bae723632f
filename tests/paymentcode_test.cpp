// The payment code of a child's month: made, read back as typed, and found
// inside the remark of a transfer.
#include <gtest/gtest.h>

#include "fees/paymentcode.h"

using namespace xm;
using namespace xm::fees;

TEST(PaymentCode, IsStableAndReadsBackAsTyped) {
    const QString code = paymentCode(QStringLiteral("20260012"), QDate(2026, 9, 17));
    EXPECT_EQ(code, "JF2609202600124");
    for (const QString& typed : {code, code.toLower(), QStringLiteral("2609202600124"), QStringLiteral("JF 2609-2026-0012-4")}) {
        const auto d = decodePaymentCode(typed);
        ASSERT_TRUE(d) << qPrintable(typed);
        EXPECT_EQ(d->xh, "20260012");
        EXPECT_EQ(d->month, QDate(2026, 9, 1));
    }
    // One character wrong, two neighbours swapped: refused.
    EXPECT_FALSE(decodePaymentCode(QStringLiteral("JF2609202600125")));
    EXPECT_FALSE(decodePaymentCode(QStringLiteral("JF2609202601024")));
}

TEST(PaymentCode, IsFoundInsideRemarks) {
    const QString a = paymentCode(QStringLiteral("20260012"), QDate(2026, 9, 1));   // JF2609202600124
    const QString b = paymentCode(QStringLiteral("20250103"), QDate(2026, 10, 1));
    struct Case {
        QString remark;
        QStringList codes;  // found, in order
        QList<bool> prefixed;
    };
    const QVector<Case> cases = {
        {QStringLiteral("李小明9月保育费") + a, {a}, {true}},
        {QStringLiteral("缴费码：") + a.toLower() + QStringLiteral(" 谢谢"), {a}, {true}},
        {QStringLiteral("ＪＦ２６０９２０２６００１２４"), {a}, {true}},            // full-width
        {QStringLiteral("JF 2609 2026 0012 4 九月"), {a}, {true}},                   // broken by blanks
        {QStringLiteral("JF-2609-20260012-4"), {a}, {true}},                         // and dashes
        {QStringLiteral("两个孩子") + a + QStringLiteral("，") + b, {a, b}, {true, true}},
        {a + b, {a, b}, {true, true}},                                               // written together
        {QStringLiteral("学费2609202600124"), {a}, {false}},                          // without JF: by the check digit
        {QStringLiteral("订单2609202600125"), {}, {}},                                // check digit wrong
        {QStringLiteral("电话13800138000"), {}, {}},                                  // no month 80
        {QStringLiteral("9月伙食费"), {}, {}},
        {QString(), {}, {}},
        {a + QStringLiteral(" ") + a, {a}, {true}},                                   // the same code once
    };
    for (const Case& c : cases) {
        const QVector<FoundPaymentCode> found = findPaymentCodes(c.remark);
        QStringList texts;
        QList<bool> prefixed;
        for (const FoundPaymentCode& f : found) {
            texts << f.text;
            prefixed << f.prefixed;
        }
        EXPECT_EQ(texts, c.codes) << qPrintable(c.remark);
        EXPECT_EQ(prefixed, c.prefixed) << qPrintable(c.remark);
    }
    const QVector<FoundPaymentCode> found = findPaymentCodes(QStringLiteral("费用") + b);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].code.xh, "20250103");
    EXPECT_EQ(found[0].code.month, QDate(2026, 10, 1));
}
