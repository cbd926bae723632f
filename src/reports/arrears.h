#pragma once
// 欠费查询: the children of a grade or a class who still owe fees for the
// working month, and the reminder e-mails to their families. No widgets here;
// the sending loop runs wherever the caller puts it (the screen runs it off
// its own thread) and reports each row as it goes.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <optional>

#include "mail/mailrun.h"
#include "mail/smtp.h"

namespace xm {

class Database;
class IniFile;

namespace reports {

struct ArrearsRow {
    QString xh;
    QString xm;
    int attended = 0;  // 考勤天数
    QString total;     // 欠费总额, "350元"
    QString items;     // 欠费明细, " 伙食费:210元 保育费:400元"
    QString email;     // trimmed; empty when none is registered
};

enum class Scope { Grade, Class };

// The enrolled children (isly 0) of the grade or class, in register order,
// who owe something for the month of date; the fee items and the month's
// payment lines are read once for the whole list.
QVector<ArrearsRow> arrearsList(Database& db, const IniFile& ini, Scope scope, const QString& name, const QDate& date);

// The sending account of the settings (section email). nullopt with the
// message to show in *error (caption in *caption) when it is incomplete or
// the port is not a number.
std::optional<SmtpAccount> reminderAccount(const IniFile& ini, QString* error, QString* caption);

// The reminder of one child, dated now: subject "<m>月份欠费通知", the body
// with the total and the unpaid items, in the receipt e-mail's charset.
MailMessage reminderMessage(const ArrearsRow& row, const QString& from, const QDateTime& now);

using ReminderStatus = MailStatus;
using ReminderOutcome = MailOutcome;

// The reminders of the rows, dated now, from the account's address (a row
// without an address gives a message without one).
QVector<MailMessage> reminderMessages(const QVector<ArrearsRow>& rows, const QString& from, const QDateTime& now);

// The text of the status column for an outcome ("" for NotSent).
QString reminderStatusText(ReminderStatus s);

// Sends one reminder per row, in order. A row without an address is marked
// NoAddress and sends nothing; a failed message does not stop the others.
// each(i, outcome) is called after every row; cancel, when set, stops before
// the next row (the rows not reached stay NotSent). Never throws.
QVector<ReminderOutcome> sendReminders(const SmtpAccount& account, const QVector<ArrearsRow>& rows,
                                       const QDateTime& now,
                                       const std::function<void(int, const ReminderOutcome&)>& each = {},
                                       const std::atomic<bool>* cancel = nullptr);

}  // namespace reports
}  // namespace xm
