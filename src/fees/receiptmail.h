#pragma once
// The receipt e-mail: after a payment recorded with " 缴费+电邮" the bill of
// that payment is mailed to the child's family (yeda.email) from the outgoing
// mail account of the settings.
#include <QDateTime>
#include <QString>
#include <optional>

namespace xm {

class Database;
class Session;

struct ReceiptMail {
    QString to;       // the family's address, trimmed
    QString subject;  // name + "小朋友" + "yyyy年MM月" + "缴费帐单"
    QString body;     // the lines of the payment, the total, the kindergarten, the date
};

// Builds the bill of payment lsh for child xh, dated by the working date.
// nullopt when the child has no e-mail address (or is not found once).
std::optional<ReceiptMail> buildReceiptMail(Database& db, const QString& lsh, const QString& xh,
                                            const QDateTime& workingDate, const QString& dwmc);

// Builds and sends the bill of payment lsh to the family of child xh with the
// account of the session's settings, and reports the outcome in a message box.
// The payment itself is never touched. True when the message was sent.
bool send_email(Session& session, const QString& lsh, const QString& xh);

}  // namespace xm
