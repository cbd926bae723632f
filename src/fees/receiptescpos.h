#pragma once
// Receipts on an ESC/POS roll printer: the same receipt reports that printxb
// sends to a system printer, painted as 1-bit pictures at the roll's dot width
// and sent straight to the printer; and the cash drawer hanging on it.
#include <QByteArray>
#include <QString>

#include "report/escpos.h"

namespace xm {

class Session;
class IniFile;

// Where receipts go on an ESC/POS printer; false when the settings send them
// through the system's print queue.
bool receiptEscPosDestination(const IniFile& ini, escpos::Destination* to);

// Printable dots across the roll: the roll chosen in the settings, or the one
// the paper format needs (POS-58 on a 58 mm roll, the rest on an 80 mm roll).
int receiptRollDots(const IniFile& ini);

// The bytes the printer receives for payment lsh: one picture per receipt
// (print group), each followed by a feed and a cut. False with a message when
// the payment or its template is missing.
bool renderReceiptsEscPos(Session& session, const QString& lsh, int dots, QByteArray* out, QString* error);

// Prints payment lsh's receipts on the ESC/POS printer of the session's settings.
bool printReceiptsEscPos(Session& session, const QString& lsh, QString* error,
                         int timeoutMs = 5000);

// After a payment: when it was paid in cash (jffs "现金") and 打开钱箱 is
// ticked with an ESC/POS receipt printer, sends the drawer pulse. *pulsed
// tells whether a pulse was due; false with a message when sending failed.
bool openCashDrawerAfterPayment(const IniFile& ini, const QString& jffs, QString* error, bool* pulsed = nullptr,
                                int timeoutMs = 5000);

}  // namespace xm
