#pragma once
// Writing and removing payments: a fee payment (one jfjl row and one jflsb
// line per charged item under one receipt number), the marker of a month not
// charged, and the deletion of a payment with its lines. Each is one
// transaction: everything is written (or removed) or nothing is.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <stdexcept>

#include "common/money.h"

namespace xm {

class Database;
namespace fees {
struct FeeSettings;
}

// The ways a payment can be made (jffs), in the order the screens offer
// them. Older data holds only the first two.
inline QStringList paymentWays() {
    return {QStringLiteral("现金"), QStringLiteral("刷卡"), QStringLiteral("微信"), QStringLiteral("支付宝"),
            QStringLiteral("银行转账")};
}

struct PaymentLine {
    QString sfbm;        // item code
    QString jfxm;        // item name
    std::optional<Money> amount;  // 收费金额: may be negative; none is stored as NULL
};

// A line of a bank or mobile-payment statement that a payment takes in
// (收款对账): kept in dzjl with the payment's receipt number, so that the
// same line is never taken in twice.
struct StatementLineRecord {
    QString number;   // jyh: the transaction number of the statement (unique)
    QString source;   // ly: the statement's kind (微信, 支付宝, the bank format's name)
    QDateTime time;   // jysj: when the money came in
    Money amount;     // je: the amount of the line
    QString payer;    // fkr
    QString remark;   // bz
};

struct Payment {
    QString xh;
    int year = 0;   // month being paid
    int month = 0;
    Money due;       // jfje (应收)
    Money received;  // ssje (实收)
    Money refund;    // jmje
    QString way = QStringLiteral("现金");  // jffs: one of paymentWays()
    QDate paidOn;      // jfsj; invalid: today (the computer clock)
    // The attendance mode of the settings (qqts/kqfs): 出勤 (true) or 缺勤.
    // The receipt shows the child's count of the month before the paid month
    // under this word; both are kept with the payment (kqts, kqlb) so that a
    // reprint shows what the first print showed.
    bool presenceMode = true;
    QVector<PaymentLine> lines;
    // The cash handed over (xjje), when paid in cash: the receipt shows it
    // and the change (handed over - received).
    std::optional<Money> handedOver;
    // Who records it (the signed-in user) and on which computer; kept with
    // the payment (sfr, sfzd) so that a payment refused later names them.
    QString recordedBy;
    QString seat;
    // The statement line this payment takes in, written in the payment's
    // transaction; none for a payment at the counter.
    std::optional<StatementLineRecord> statementLine;
};

// A payment or marker that was not written because what it pays is settled
// already: an item of the month paid (by another seat, another program, or
// this screen a moment ago) or the month marked not charged. message() names
// the child, the month, the items and the receipt number, date and user (and
// computer) of what settled them.
class AlreadySettled : public std::runtime_error {
public:
    explicit AlreadySettled(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Draws a new receipt number and writes the payment row and all its lines in
// one transaction. Inside it, with the child's payments locked (on a server
// another seat paying the same child waits; on the file the write transaction
// holds the file), it reads again what is already paid for that month: when
// any item of the payment is paid already, or the month is marked not
// charged, nothing is written and AlreadySettled is thrown. The statement
// line the payment takes in, if any, is written in the same transaction; a
// line whose transaction number was taken in before refuses the payment with
// AlreadySettled (and should another program write that number meanwhile,
// its unique index makes the whole payment fail). Returns the
// receipt number, or an empty text when no number could be drawn (nothing
// written). Throws (DbError or std::exception) when any statement fails;
// nothing is kept then.
QString recordPayment(Database& db, const Payment& p);

// Marks (year, month) as not charged for xh: a jfjl row with djlb "0" and
// bz = user + "设置该幼儿本月不收费" under a new receipt number. Returns that
// number. A month marked already is not marked twice (AlreadySettled).
QString markMonthFree(Database& db, const QString& xh, int year, int month, const QString& user);

// 本月不收费 for many children at once: marks every month from the month of
// from to the month of to (inclusive) for each child of xhs, as
// markMonthFree does, in one transaction (all or nothing). A month already
// marked, or with nothing left to pay (its fee computation's due not above
// 0: paid, or nothing charged), is skipped. Throws DbError when a statement
// fails.
struct FreeMonthsOutcome {
    int marked = 0;   // months marked
    int skipped = 0;  // months left as they were
};
FreeMonthsOutcome markMonthsFree(Database& db, const fees::FeeSettings& settings, const QStringList& xhs,
                                 const QDate& from, const QDate& to, const QString& user);

// Deletes the lines and the row of payment lsh together, keeping a copy in the
// log of deleted payments (zfjl: the row, the child's name and class, the item
// lines as text, who deleted it and when), so the settlement of its day can
// still account for the receipt number. deletedBy: who deleted it (the
// signed-in user). The statement line the payment took in (dzjl), if any, is
// freed to be taken in again. Returns the number of jfjl rows removed.
int deletePayment(Database& db, const QString& lsh, const QString& deletedBy);

// Deletes every payment of child xh the same way (each kept in the log of
// deleted payments), and payment lines of the child left without a payment
// row, in one transaction. Returns the number of jfjl rows removed.
int deleteChildPayments(Database& db, const QString& xh, const QString& deletedBy);

// Deletes every payment and payment line, each payment kept in the log of
// deleted payments, in one transaction. Returns the number of jfjl rows removed.
int deleteAllPayments(Database& db, const QString& deletedBy);

}  // namespace xm
