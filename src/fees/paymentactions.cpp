#include "fees/paymentactions.h"

namespace xm {

PaymentActions& paymentActions() {
    static PaymentActions actions;
    return actions;
}

}  // namespace xm
