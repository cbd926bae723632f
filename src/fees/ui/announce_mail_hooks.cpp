// Connects the fee screens' hooks to the spoken announcement and the receipt
// e-mail when the program starts.
#include "fees/receiptmail.h"
#include "fees/speech.h"

namespace {

const bool installed = [] {
    xm::installPaymentAnnouncer();
    xm::installReceiptMailer();
    return true;
}();

}  // namespace
