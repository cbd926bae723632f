#pragma once
// The fee desk: collecting the fees of one child for one month at the
// counter. It holds the child and the month being paid, the month's fee lines
// with their ticks, the amounts due and refunded, the cash handed over, what
// is received and the change; it asks about a discount when the cash is
// short, records the payment (one transaction) and then hands the receipt,
// the announcement and the mail to what the screen provides. Messages and
// questions go through the Messenger. No widgets here: the fee collection
// screen shows a desk and forwards the user's actions to it.
#include <QDate>
#include <QString>
#include <QVector>

#include "common/money.h"
#include "fees/feeengine.h"
#include "fees/history.h"
#include "fees/payments.h"

class QWidget;

namespace xm {
class Session;
}

namespace xm::fees {

// What follows a written payment; provided by the screen.
class PaymentFollowUp {
public:
    virtual ~PaymentFollowUp() = default;
    // The amounts spoken (only when the desk's announcement is on).
    virtual void announce(Money due, Money received) = 0;
    // True when the receipt went to the printer (a failure was shown).
    virtual bool printReceipt(const QString& lsh) = 0;
    // True when the mail was sent.
    virtual bool mailReceipt(const QString& lsh, const QString& xh) = 0;
    // Right after the payment is written, paid as jffs (one of paymentWays();
    // the drawer opens only for "现金").
    virtual void openCashDrawer(const QString& jffs) { (void)jffs; }
};

// What the fee screen shows of a child when the child is chosen: the lines of
// the month, the payments of the year and the months still open. Read under
// one lock of the file, with nothing shown meanwhile; a part that cannot be
// read carries the reason instead.
struct ChildAtDesk {
    FeeComputation computation;
    QString computationError;
    QVector<HistoryEntry> history;
    QString historyError;
    QVector<int> openMonths;
    QString openMonthsError;
};
ChildAtDesk readChildAtDesk(Database& db, const IniFile& ini, const QString& xh, const QDate& date, const QDate& today);
// The lines the fee screen shows for xh and the month of date: the month's
// computation and, while the child's opening balance (期初欠费) is owed and
// the month is not before the start month, a ticked line of its own for it.
FeeComputation deskComputation(Database& db, const IniFile& ini, const QString& xh, const QDate& date);
// The months of today's year still open for xh (the arrears panel) and the
// payments of year (the history panel); on a failure none, with the reason
// in *error.
QVector<int> readOpenMonths(Database& db, const IniFile& ini, const QString& xh, const QDate& today, QString* error);
QVector<HistoryEntry> readHistory(Database& db, const QString& xh, int year, QString* error);

class FeeDesk {
public:
    // Works on the session's database and settings; what it writes (a
    // payment, a month marked free, a deletion) is announced through the
    // session's paymentsChanged.
    explicit FeeDesk(Session& session) : session_(session) {}

    // ---- The child and the month ---------------------------------------------
    // Works out the lines of child xh for the month of date: ticks, due and
    // refund; the received amount follows the due amount. On a failure the
    // desk is left as it was ("错误"); with no fee item at all the lines are
    // emptied and "请设置收费项目" is shown. True when lines were loaded.
    bool load(const QString& xh, const QDate& date);
    // The same with lines already worked out (readChildAtDesk); error, when
    // not empty, is why they could not be.
    bool take(const QString& xh, const QDate& date, const FeeComputation& c, const QString& error = {});
    const QString& xh() const { return xh_; }
    // The month being paid (the date the lines were worked out for).
    QDate month() const { return month_; }
    void setMonth(const QDate& date) { month_ = date; }
    // xm + "yyyy年m月" + "缴费详情" of the last computation.
    const QString& caption() const { return computation_.caption; }
    // The engine's result the lines came from (working values for explanations).
    const FeeComputation& computation() const { return computation_; }
    const QVector<FeeItemLine>& lines() const { return lines_; }

    // ---- Ticks and typed amounts ----------------------------------------------
    enum class Tick { Done, AlreadyPaid, BadMonth };
    // Ticks or unticks line row. A line of an item already paid for the month
    // cannot be ticked ("该项收费本月已收取过了。"). The lines are then ordered
    // ticked first and the totals worked out again.
    Tick setTicked(int row, bool ticked);
    // Whether line row takes a typed amount (items named "其它…").
    bool takesTypedAmount(int row) const;
    // The typed amount of such a line (none: no amount); ticked when above 0.
    bool setTypedAmount(int row, std::optional<Money> amount);
    // Ticked lines first, unticked after (the "隐藏收费项目" view).
    void orderLines() { orderTickedFirst(lines_); }

    // ---- Money ---------------------------------------------------------------
    Money due() const { return due_; }
    Money refund() const { return refund_; }
    Money received() const { return received_; }
    Money cash() const { return cash_; }
    Money change() const { return change_; }
    // The cash handed over: change = cash - due; received = due, or the cash when short.
    void setCash(Money cash);
    // Cash and change back to 0 (a new child, a settled payment).
    void clearCash();
    // The way the payment is made (jffs): one of paymentWays(), 现金 by
    // default (also for an empty text). Only a payment in cash keeps the cash
    // handed over (xjje) and opens the cash drawer.
    void setWay(const QString& way) { way_ = way.trimmed().isEmpty() ? QStringLiteral("现金") : way.trimmed(); }
    const QString& way() const { return way_; }
    // 现金 (true) or 刷卡: the two ways of the older screens.
    void setPaidInCash(bool cash) { way_ = cash ? QStringLiteral("现金") : QStringLiteral("刷卡"); }
    bool paidInCash() const { return way_ == QStringLiteral("现金"); }
    // The date a payment is recorded under (jfsj); invalid, the default: the
    // day it is recorded.
    void setPaymentDate(const QDate& d) { paymentDate_ = d; }
    // Whether the amounts are announced after a payment.
    void setAnnounce(bool on) { announce_ = on; }
    bool announces() const { return announce_; }

    // ---- Recording -------------------------------------------------------------
    // The statement line the next payment takes in (收款对账): written with
    // it, in its transaction (fees/payments.h); used by that payment only.
    void setStatementLine(std::optional<StatementLineRecord> line) { statementLine_ = std::move(line); }
    // 缴费+打印: when the cash is short asks "是否优惠：N元？" (No: nothing is
    // written); records the ticked lines of the month being paid; announces,
    // prints the receipt and says "缴费成功！" (in the status bar when the
    // receipt printed, as a message otherwise), settles the cash; then works out the
    // lines of the current calendar month again (what was paid is unticked).
    // The receipt number, or empty when nothing was written.
    QString payAndPrint(PaymentFollowUp& after);
    // The one question of a payment made from the keyboard, naming the child,
    // the month, the amount due, the cash handed over and the change, or the
    // discount when the cash is short: "确认收费：李四 2026年12月 应收720元
    // 实收800元 找零80元". No cash typed (0) is the exact amount. Paid
    // another way than 现金, no change but the way: "… 实收720元 微信".
    QString confirmation() const;
    // Enter at the counter: no cash typed is taken as the exact amount; asks
    // confirmation() with Yes preselected (No: nothing is written), then
    // records and prints as payAndPrint, without asking about the discount
    // again. The receipt number, or empty.
    QString confirmAndPay(PaymentFollowUp& after);
    // 缴费+电邮: records the same way without the discount question, prints the
    // receipt and mails it; then, as after printing, works out the lines of the
    // current calendar month again.
    QString payAndMail(PaymentFollowUp& after);
    // Whether the last payAndPrint/payAndMail was refused because what it
    // paid had been paid meanwhile: the desk then holds the month as it is
    // now (the screen shows it again).
    bool refusedAsPaid() const { return reloaded_; }

    // ---- The arrears of earlier months ------------------------------------------
    // 补收欠费: works out the lines of xh for the month of date, asks whether to
    // collect them (the question lists the lines and the total), then pays
    // and prints. The receipt number, or empty.
    QString collectArrears(const QString& xh, const QDate& date, PaymentFollowUp& after, QWidget* parent = nullptr);
    // 本月不收费: needs the permission "本月不收费", a Yes and the password
    // typed again; then marks the month. True when marked.
    bool markMonthFree(const QString& xh, const QDate& date, QWidget* parent = nullptr);
    // 删除 of a payment: needs "收费删除", a Yes and the password; then removes
    // the payment with its lines and says so. True when deleted.
    bool deletePayment(const QString& lsh, QWidget* parent = nullptr);

private:
    void recomputeTotals();
    void setDue(Money d);
    QString record(PaymentFollowUp& after);

    Session& session_;
    std::optional<StatementLineRecord> statementLine_;
    QString xh_;
    QDate month_;
    FeeComputation computation_;
    QVector<FeeItemLine> lines_;
    Money due_, received_, cash_, change_, refund_;
    QString way_ = QStringLiteral("现金");
    bool announce_ = true;
    QDate paymentDate_;
    bool reloaded_ = false;
};

}  // namespace xm::fees
