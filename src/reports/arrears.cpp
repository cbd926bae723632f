/*
 * Builds the list of children who owe fees for a grade or class and turns it into reminder
 * e-mails. arrearsList loads one fee batch for the month, queries the children, asks the fee
 * engine about each one, and keeps only those who owe. reminderAccount reads the email settings,
 * checks them, and unscrambles the login. sendReminders builds one message per row, sent from that
 * login, and hands them to sendEach along with the progress callback and the cancel flag.
 */
#include "reports/arrears.h"

#include <QLocale>

#include "common/config.h"
#include "common/inifile.h"
#include "common/scramble.h"
#include "db/database.h"
#include "fees/feeengine.h"

namespace xm::reports {

QVector<ArrearsRow> arrearsList(Database& db, const IniFile& ini, Scope scope, const QString& name, const QDate& date) {
    // The batch's childColumns decides which yeda columns the query selects, so each Row carries
    // the fields that get_yeqfqk_arrears reads.
    const fees::MonthBatch batch = fees::MonthBatch::load(db, fees::FeeSettings::fromIni(ini), date);
    // Grade filters on nj and Class on bj; name is bound as the only parameter, never spliced into
    // the SQL.
    const QString where = scope == Scope::Grade ? QStringLiteral("nj=?") : QStringLiteral("bj=?");
    QVector<ArrearsRow> out;
    for (const Row& child : db.query(QStringLiteral("select %1 from yeda where %2 and isly=0 order by id")
                                         .arg(batch.childColumns(), where),
                                     {name})) {
        const fees::ArrearsResult r = fees::get_yeqfqk_arrears(batch, child);
        // Children the engine reports as not owing are dropped; the rest keep the query's id
        // order.
        if (!r.owes) continue;
        ArrearsRow row;
        row.xh = child.text(QStringLiteral("xh"));
        row.xm = child.text(QStringLiteral("xm"));
        row.attended = r.attended;
        row.total = r.total;
        row.items = r.items;
        // An address of only spaces becomes empty, so the row counts as having no address when
        // reminders are sent.
        row.email = child.text(QStringLiteral("email")).trimmed();
        out.push_back(row);
    }
    return out;
}

std::optional<SmtpAccount> reminderAccount(const IniFile& ini, QString* error, QString* caption) {
    // Fills only the outputs that are non-null; the returned nullopt converts to the optional at
    // each return.
    auto fail = [&](const QString& text, const QString& cap) {
        if (error) *error = text;
        if (caption) *caption = cap;
        return std::nullopt;
    };
    // The checks run in order: user, password, host, port. The first missing one stops with its
    // own message.
    const QString user = cfg::emailUsernameStored(ini).trimmed();
    if (user.isEmpty()) return fail(QStringLiteral("没有设置发送邮件帐户。"), QStringLiteral("错误提示"));
    const QString paw = cfg::emailUserpawStored(ini).trimmed();
    if (paw.isEmpty()) return fail(QStringLiteral("没有设置发送邮件帐户密码。"), QStringLiteral("错误提示"));
    const QString host = cfg::emailPop(ini).trimmed();
    if (host.isEmpty()) return fail(QStringLiteral("没有设置发送邮件帐户服务器。"), QStringLiteral("错误提示"));
    const QString portText = cfg::emailPort(ini).trimmed();
    bool ok = false;
    const int port = portText.toInt(&ok);
    // The port must parse as an integer from 1 to 65535: "25" passes, while "0" or "smtp" fails
    // with the text quoted back.
    if (!ok || port <= 0 || port > 65535)
        return fail(QStringLiteral("“%1”不是有效的端口号").arg(portText), QStringLiteral("error"));
    SmtpAccount a;
    a.host = host;
    a.port = port;
    try {
        // The passphrase from the settings unscrambles both the stored user and the password; a
        // ScrambleError from either becomes a failure carrying its message.
        const QString pass = scramblePassphrase(ini);
        a.user = Dlah(user, pass).trimmed();
        a.password = Dlah(paw, pass).trimmed();
    } catch (const ScrambleError& e) {
        return fail(e.message(), QStringLiteral("error"));
    }
    return a;
}

MailMessage reminderMessage(const ArrearsRow& row, const QString& from, const QDateTime& now) {
    // The month number has no leading zero: March gives "3", so the subject is "3月份欠费通知".
    const QString m = QString::number(now.date().month());
    const QString crlf = QStringLiteral("\r\n");
    MailMessage msg;
    msg.from = from;
    msg.to = row.email;
    msg.subject = m + QStringLiteral("月份欠费通知");
    // Body lines are separated by CRLF, and the last line ends with now in the Chinese short
    // date-time format.
    msg.body = row.xm + QStringLiteral("小朋友，你") + m + QStringLiteral("月份欠费") + row.total + QStringLiteral("。") + crlf +
               QStringLiteral("欠费明细：") + row.items + crlf + QStringLiteral("请尽快缴费 ") +
               QLocale(QLocale::Chinese, QLocale::China).toString(now, QLocale::ShortFormat);
    // The receipt e-mail's charset: GB18030, the superset of gb2312 that also
    // holds the rarer characters of names.
    msg.charset = "GB18030";
    msg.date = now;
    return msg;
}

QString reminderStatusText(ReminderStatus s) {
    switch (s) {
    case ReminderStatus::Sent: return QStringLiteral("催费邮件发送成功");
    case ReminderStatus::Failed: return QStringLiteral("催费邮件发送失败");
    case ReminderStatus::NoAddress: return QStringLiteral("未登记电子邮件地址");
    case ReminderStatus::NotSent: break;
    }
    // NotSent, and any value not handled by the switch, gives the empty string.
    return {};
}

QVector<MailMessage> reminderMessages(const QVector<ArrearsRow>& rows, const QString& from, const QDateTime& now) {
    QVector<MailMessage> out;
    // One message per row, in the same order, so index i of the messages and outcomes matches row
    // i.
    out.reserve(rows.size());
    for (const ArrearsRow& r : rows) out << reminderMessage(r, from, now);
    return out;
}

QVector<ReminderOutcome> sendReminders(const SmtpAccount& account, const QVector<ArrearsRow>& rows,
                                       const QDateTime& now,
                                       const std::function<void(int, const ReminderOutcome&)>& each,
                                       const std::atomic<bool>* cancel) {
    // The From address is account.user, the unscrambled login name.
    return sendEach(account, reminderMessages(rows, account.user, now), each, cancel);
}

}  // namespace xm::reports
