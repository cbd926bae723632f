#pragma once
// A mailing to many families (fee notices, statements, arrears reminders):
// one message after the other over one account, each marked with what became
// of it, stoppable between two messages.
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>

#include "mail/smtp.h"

namespace xm {

enum class MailStatus { NotSent, Sent, Failed, NoAddress };

struct MailOutcome {
    MailStatus status = MailStatus::NotSent;
    QString error;  // the mail client's words when Failed
};

// Sends the messages in order. A message without an address is marked
// NoAddress and sends nothing; a failed message does not stop the others.
// each(i, outcome) is called after every message; cancel, when set, stops
// before the next one (the messages not reached stay NotSent). Never throws.
QVector<MailOutcome> sendEach(const SmtpAccount& account, const QVector<MailMessage>& messages,
                              const std::function<void(int, const MailOutcome&)>& each = {},
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace xm
