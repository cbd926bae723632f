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
            // Said in Chinese; the server's or the system's own words follow in brackets.
            if (!r.ok) {
                o.error = smtpFailureHeadline(r);
                if (!r.error.trimmed().isEmpty()) o.error += QStringLiteral("（") + r.error.trimmed() + QStringLiteral("）");
            }
        }
        if (each) each(i, o);
    }
    return out;
}

}  // namespace xm
