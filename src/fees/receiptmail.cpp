#include "fees/receiptmail.h"

#include "common/config.h"
#include "services/session.h"
#include "common/messages.h"
#include "common/money.h"
#include "db/database.h"
#include "mail/smtp.h"

namespace xm {

namespace {
const QString kCancelled = QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。");
const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

std::optional<ReceiptMail> buildReceiptMail(Database& db, const QString& lsh, const QString& xh,
                                            const QDateTime& workingDate, const QString& dwmc) {
    const QVector<Row> children =
        db.query(QStringLiteral("select * from yeda where xh=? and email<>''"), {xh});
    if (children.size() != 1) return std::nullopt;
    ReceiptMail mail;
    mail.to = children.first().text(QStringLiteral("email")).trimmed();
    if (mail.to.isEmpty()) return std::nullopt;  // only blanks: no address either

    const QDate day = workingDate.date();
    mail.subject = children.first().text(QStringLiteral("xm")) + QStringLiteral("小朋友") +
                   day.toString(QStringLiteral("yyyy年MM月")) + QStringLiteral("缴费帐单");

    const QVector<Row> lines =
        db.query(QStringLiteral("select * from jflsb where lsh=? order by id"), {lsh});
    if (!lines.isEmpty()) {
        Money total;
        for (const Row& l : lines) {
            const bool empty = l.isNull(QStringLiteral("jfje"));
            const Money amount = l.money(QStringLiteral("jfje"));
            total += amount;
            mail.body += l.text(QStringLiteral("jfxm")) + QLatin1Char(' ') +
                         (empty ? QString() : amount.toPlain()) + QStringLiteral("元") + kCrLf;
        }
        // Every line ends with CR LF, the line break of a text message.
        mail.body += QStringLiteral("本月合计：") + total.toPlain() + QStringLiteral("元") + kCrLf;
        mail.body += dwmc + kCrLf;
        mail.body += day.toString(QStringLiteral("yyyy年MM月dd日"));
    }
    return mail;
}

bool send_email(Session& a, const QString& lsh, const QString& xh) {
    std::optional<ReceiptMail> mail;
    try {
        mail = buildReceiptMail(a.database(), lsh, xh, a.public_datetime, a.dwmc);
    } catch (const DbError& e) {
        showMessage(a.messenger(), e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    if (!mail) {
        showMessage(a.messenger(), kCancelled, QStringLiteral("信息提示"));
        return false;
    }

    SmtpAccount account;
    account.host = cfg::emailPop(a.settings()).trimmed();
    // The port of the settings (25 when missing or not a port number).
    bool ok = false;
    const int port = cfg::emailPort(a.settings()).trimmed().toInt(&ok);
    account.port = ok && port > 0 && port < 65536 ? port : 25;
    account.user = a.emailzf.trimmed();
    account.password = a.emailzfpaw.trimmed();

    MailMessage message;
    message.from = account.user;
    message.to = mail->to;
    message.subject = mail->subject;
    message.body = mail->body;
    // GB18030: the superset of gb2312 that also holds rarer characters of names (喆, 堃).
    message.charset = "GB18030";
    message.date = a.now();

    const SmtpResult result = sendMail(account, message);
    if (!result.ok) {
        showMessage(a.messenger(), smtpFailureText(result), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    showMessage(a.messenger(), QStringLiteral("邮件已发送至：") + mail->to, QStringLiteral("发送完毕"));
    return true;
}


}  // namespace xm
