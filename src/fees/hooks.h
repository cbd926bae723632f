#pragma once
// Entry points the fee screens call after a payment is written. Receipt
// printing, the spoken announcement and the receipt e-mail install themselves
// here; an empty hook does nothing.
#include <QString>
#include <functional>

#include "common/money.h"

namespace xm {

// Prints the receipts of payment lsh.
inline std::function<void(const QString& lsh)>& receiptPrinter() {
    static std::function<void(const QString&)> f;
    return f;
}

// Announces the amounts of a payment (due, received) in the background.
inline std::function<void(Money due, Money received)>& paymentAnnouncer() {
    static std::function<void(Money, Money)> f;
    return f;
}

// Mails the receipt of payment lsh to the family of child xh; true when sent.
inline std::function<bool(const QString& lsh, const QString& xh)>& receiptMailer() {
    static std::function<bool(const QString&, const QString&)> f;
    return f;
}

}  // namespace xm
