#pragma once
// Printing the receipts (小票) of a payment on the receipt printer.
#include <QString>

namespace xm {

class Session;

// Prints every print group of payment lsh (from the session's database and
// settings) that has lines, one receipt each,
// on the receipt printer (print_xp, held in printname; blank = the system's
// default printer) without a dialog. A missing template or printer is shown
// as a message and nothing is printed; with no printer named and no default
// printer the receipts may be saved as a PDF file instead. True when the receipts were handed to
// the printer (or there was nothing to print).
bool printxb(Session& session, const QString& lsh);

// After a payment paid as jffs: pulses the cash drawer when the settings ask
// for it (see openCashDrawerAfterPayment); a failure is shown. True when
// nothing failed.
bool openCashDrawer(Session& session, const QString& jffs);

}  // namespace xm
