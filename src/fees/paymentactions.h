#pragma once
// What follows a written payment: the receipt printout, the cash drawer, the
// spoken announcement and the receipt e-mail. The program's wiring (wireProgram in
// src/app/wiring.cpp) sets them; an action not set is not offered.
#include <QString>
#include <functional>

#include "common/money.h"

namespace xm {

struct PaymentActions {
    // Prints the receipts of payment lsh.
    std::function<void(const QString& lsh)> printReceipt;
    // Announces the amounts of a payment (due, received) in the background.
    std::function<void(Money due, Money received)> announce;
    // Opens the cash drawer after a payment paid as jffs ("现金"/"刷卡"), when the settings ask for it.
    std::function<void(const QString& jffs)> openCashDrawer;
    // Mails the receipt of payment lsh to the family of child xh; true when sent.
    std::function<bool(const QString& lsh, const QString& xh)> mailReceipt;
};

// The actions of the running program.
PaymentActions& paymentActions();

}  // namespace xm
