#include "mail/mailrun.h"

namespace xm {

QVector<MailOutcome> sendEach(const SmtpAccount& account, const QVector<MailMessage>& messages,
                              const std::function<void(int, const MailOutcome&)>& each,
                              const std::atomic<bool>* cancel) {
    QVector<MailOutcome> out(messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        if (cancel && cancel->load()) break;
        MailOutcome& o = out[i];
        if (messages[i].to.trimmed().isEmpty()) {
            o.status = MailStatus::NoAddress;
        } else {
            const SmtpResult r = sendMail(account, messages[i]);
            o.status = r.ok ? MailStatus::Sent : MailStatus::Failed;
            if (!r.ok) o.error = r.error.isEmpty() ? QStringLiteral("邮件发送失败") : r.error;
        }
        if (each) each(i, o);
    }
    return out;
}

}  // namespace xm
