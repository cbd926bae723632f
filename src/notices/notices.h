#pragma once
// Papers for families: the monthly fee notice (缴费通知单) and the yearly
// payment statement (年度缴费证明). A notice says, per child, what is due for
// a month and why, with the unpaid amounts of earlier months of the year
// apart; it is worked out by the fee computation itself, line by line, so it
// agrees to the fen with the fee screen. A statement lists every payment of a
// year from the payment rows, the temporary receipts and the deposits apart.
// Both can be mailed to the families. No widgets here.
#include <QDate>
#include <QImage>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <optional>

#include "common/money.h"
#include "mail/mailrun.h"
#include "mail/smtp.h"

namespace xm {

class Database;
class IniFile;
class XlsWriter;

namespace notices {

// The kindergarten as the papers print it: name, address, telephone and the
// receipt notice text (小票通知, msg.dat of the program folder).
struct Letterhead {
    QString dwmc, address, tel, notice;
    // The kindergarten's collection code (收款码, chosen in 系统设置 and kept
    // in the database), printed as it is beside the payment code of each fee
    // notice; null when none is set or it cannot be read.
    QImage collectionCode;
};
Letterhead letterheadFrom(const IniFile& ini, const QString& programFolder);
// The same with the collection code kept in the database (none when it
// cannot be read).
Letterhead letterheadFrom(Database& db, const IniFile& ini, const QString& programFolder);

// Whose papers: one child (name = student number), a class, a grade or
// every enrolled child (name unused).
enum class Scope { Child, Class, Grade, All };
struct Selection {
    Scope scope = Scope::All;
    QString name;
};

struct ChildInfo {
    QString xh, xm, nj, bj, email;  // email trimmed, empty when none
};
// The children of a selection in register order (a class, a grade or all:
// enrolled children only; one child: as found, left or not). Empty when none.
QVector<ChildInfo> childrenOf(Database& db, const Selection& s);

// ---- Monthly fee notice ---------------------------------------------------------

struct NoticeLine {
    QString sfbm, sfxm;
    Money amount;    // as the fee screen shows it (a refund negative)
    QString reason;  // one plain line of why (fees::feeLineReason)
    bool paid = false;  // a line of a month already paid (listed only on request)
};

// An earlier month of the same year still owed (fees::owedMonths), with what
// the fee computation gives as due for it; or, with month 0, the opening
// balance still owed (期初欠费).
struct EarlierMonth {
    int year = 0, month = 0;
    Money due;
    QString items;  // "伙食费:210元 保育费:400元"
    bool isOpeningBalance() const { return month == 0; }
    // "2026年9月", or "期初欠费".
    QString label() const;
};

struct Notice {
    ChildInfo child;
    int year = 0, month = 0;
    // The lines the fee screen ticks for the month (with an amount), in its
    // order; when nothing is due this month (settled) the lines paid, marked paid.
    QVector<NoticeLine> lines;
    Money due;      // the fee computation's total due of the month; 0 when settled
    Money refund;   // of which refunds (magnitudes)
    // Nothing is due this month: it is paid, marked "本月不收费", before the
    // start month, or what is left comes to 0 or less.
    bool settled = false;
    QVector<EarlierMonth> earlier;
    Money earlierTotal;
    // The payment code of the child's month (fees::paymentCode), which the
    // family writes in the remark of a transfer; empty when the family has
    // nothing to pay.
    QString paymentCode;
    Money total() const { return due + earlierTotal; }
    // "伙食费:210元 保育费:400元" of the month's lines due.
    QString itemsText() const;
    // Whether the family has something to pay: this month or earlier.
    bool owes() const { return !settled || earlierTotal > Money(); }
    // What a settled notice says of the month: "本月费用已缴清" when lines
    // were paid, otherwise "本月无应缴费用".
    QString settledText() const;
};

// What the notices say beside the payment code: "转账时请在备注中填写缴费码".
inline QString paymentCodeHint() { return QStringLiteral("转账时请在备注中填写缴费码"); }

// The notice of one child for (year, month), from the fee computation of
// that month, of each earlier month of the year still owed and the opening
// balance still owed.
Notice noticeFor(Database& db, const IniFile& ini, const ChildInfo& child, int year, int month);
// The notices of a selection: the children who owe (Notice::owes: something
// due that month or an earlier month still owed); nobody with nothing to
// pay. With includePaid also the children who paid everything of the month
// (settled notices showing nothing due).
QVector<Notice> buildNotices(Database& db, const IniFile& ini, const Selection& s, int year, int month,
                             bool includePaid = false);

// The spreadsheet list of notices: 序号 学号 姓名 班级 收费月份 收费明细
// 本月应缴 往月未缴 合计应缴 电子邮件 缴费码 (amounts as numbers in yuan).
XlsWriter noticeSheet(const QVector<Notice>& notices);

// ---- Yearly payment statement ----------------------------------------------------

struct StatementItem {
    QString name;
    std::optional<Money> amount;
};

struct StatementPayment {
    QDate date;          // payment date
    QString lsh;         // receipt number
    QString jffs;        // how paid: 现金, 刷卡, 微信, … as stored
    int jfy = 0, jfm = 0;  // month paid for
    Money received;      // ssje
    bool temporary = false;  // a temporary receipt (临时收据)
    QVector<StatementItem> items;
    QString itemsText() const;  // "伙食费 200元；保育费 400元"
};

struct DepositEvent {
    QDate date;          // invalid when the refund date cannot be told
    QString lsh;         // deposit number
    bool refund = false;  // false: taken (入园押金), true: refunded (退押金)
    Money amount;
};

struct Statement {
    ChildInfo child;
    int year = 0;
    QVector<StatementPayment> payments;      // fee payments, date order
    QVector<StatementPayment> tempReceipts;  // temporary receipts, date order
    QVector<DepositEvent> deposits;          // taken and refunded, date order
    Money total;  // received of payments and temporary receipts (deposits not counted)
    int count() const { return int(payments.size() + tempReceipts.size()); }
};

// The payments of the child dated in year (fee payments and temporary
// receipts; a deleted (voided) payment is not among them), and the deposits
// taken or refunded in that year.
Statement statementFor(Database& db, const ChildInfo& child, int year);
std::optional<ChildInfo> childByXh(Database& db, const QString& xh);

// ---- Mail ------------------------------------------------------------------------

// Plain-text mails in the receipt e-mail's charset (GB18030); to = the
// family's address (empty when none).
MailMessage noticeMail(const Notice& n, const Letterhead& h, const QString& from, const QDate& today);
MailMessage statementMail(const Statement& s, const Letterhead& h, const QString& from, const QDate& today);

using MailStatus = xm::MailStatus;
using MailOutcome = xm::MailOutcome;
QString mailStatusText(MailStatus s);

// Sends the messages in order (sendEach of mail/mailrun.h).
inline QVector<MailOutcome> sendMails(const SmtpAccount& account, const QVector<MailMessage>& messages,
                                      const std::function<void(int, const MailOutcome&)>& each = {},
                                      const std::atomic<bool>* cancel = nullptr) {
    return sendEach(account, messages, each, cancel);
}

}  // namespace notices
}  // namespace xm
