#include "fees/feedesk.h"

#include <QSysInfo>

#include "common/config.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/confirm.h"
#include "common/messages.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/openingbalance.h"
#include "fees/payments.h"
#include "users/permissions.h"

namespace xm::fees {

namespace {

const QString kError = QStringLiteral("错误");

void showError(Messenger& m, const QString& text) { showMessage(m, text, kError, MsgIcon::Error); }

}  // namespace

FeeComputation deskComputation(Database& db, const IniFile& ini, const QString& xh, const QDate& date) {
    ReadTransaction read(db);  // the month and the opening balance from one state of the data
    FeeComputation c = jsjfje(db, ini, xh, date);
    if (!c.hasItems || beforeStart(FeeSettings::fromIni(ini), date.year(), date.month())) return c;
    const Money owed = openingBalanceOwed(db, xh);
    if (owed <= Money()) return c;
    FeeItemLine l;
    l.sfbm = openingBalanceCode();
    l.sfxm = openingBalanceName();
    l.yybj = QStringLiteral("全部年级");
    l.sfje = owed;
    l.amount = owed;
    l.unrounded = owed;
    l.charged = l.listed = l.ticked = true;
    c.lines.push_back(l);
    orderTickedFirst(c.lines);
    const FeeTotals t = sumTicked(c.lines);
    c.due = t.due;
    c.refund = t.refund;
    return c;
}

ChildAtDesk readChildAtDesk(Database& db, const IniFile& ini, const QString& xh, const QDate& date, const QDate& today) {
    ChildAtDesk out;
    auto reason = [](const std::exception& e) {
        if (const auto* d = dynamic_cast<const DbError*>(&e)) return d->message();
        return QString::fromUtf8(e.what());
    };
    // Each part that fails leaves the others readable: on a server under a
    // savepoint of its own, since a failure there ends the read around it.
    auto part = [&](auto&& read, QString& error) {
        try {
            FailureGuard guard(db);
            read();
            guard.release();
        } catch (const std::exception& e) {
            error = reason(e);
        }
    };
    try {
        ReadTransaction read(db);
        part([&] { out.computation = deskComputation(db, ini, xh, date); }, out.computationError);
        part([&] { out.history = paymentHistory(db, xh, today.year()); }, out.historyError);
        part([&] { out.openMonths = openMonths(db, FeeSettings::fromIni(ini), xh, today); }, out.openMonthsError);
    } catch (const std::exception& e) {
        out.computationError = out.historyError = out.openMonthsError = reason(e);
    }
    return out;
}

QVector<int> readOpenMonths(Database& db, const IniFile& ini, const QString& xh, const QDate& today, QString* error) {
    try {
        return openMonths(db, FeeSettings::fromIni(ini), xh, today);
    } catch (const DbError& e) {
        *error = e.message();
    }
    return {};
}

QVector<HistoryEntry> readHistory(Database& db, const QString& xh, int year, QString* error) {
    try {
        return paymentHistory(db, xh, year);
    } catch (const DbError& e) {
        *error = e.message();
    }
    return {};
}

bool FeeDesk::load(const QString& xh, const QDate& date) {
    FeeComputation c;
    try {
        c = deskComputation(session_.database(), session_.settings(), xh, date);
    } catch (const DbError& e) {
        return take(xh, date, c, e.message());
    } catch (const std::exception& e) {
        return take(xh, date, c, QString::fromUtf8(e.what()));
    }
    return take(xh, date, c);
}

bool FeeDesk::take(const QString& xh, const QDate& date, const FeeComputation& c, const QString& error) {
    if (!error.isEmpty()) {
        showError(session_.messenger(), error);
        return false;
    }
    xh_ = xh;
    month_ = date;
    computation_ = c;
    if (!c.hasItems) {
        lines_.clear();
        showMessage(session_.messenger(), QStringLiteral("请设置收费项目"), QStringLiteral("信息提示"));
        return false;
    }
    lines_ = c.lines;
    refund_ = c.refund;
    due_ = c.due;
    received_ = c.due;  // a fresh list: the received amount follows the due amount
    return true;
}

FeeDesk::Tick FeeDesk::setTicked(int row, bool ticked) {
    if (row < 0 || row >= lines_.size()) return Tick::Done;
    if (!month_.isValid()) {
        showMessage(session_.messenger(), QStringLiteral("收费时间错误！"), QStringLiteral("错误提示"), MsgIcon::Error);
        return Tick::BadMonth;
    }
    Tick result = Tick::Done;
    lines_[row].ticked = ticked;
    if (ticked) {
        bool paid = false;
        try {
            paid = isPaid(session_.database(), lines_[row].sfbm, xh_, month_.year(), month_.month());
        } catch (const DbError& e) {
            showError(session_.messenger(), e.message());
        }
        if (paid) {
            lines_[row].ticked = false;
            showMessage(session_.messenger(), QStringLiteral("该项收费本月已收取过了。"), QStringLiteral("操作提示"));
            result = Tick::AlreadyPaid;
        }
    }
    recomputeTotals();
    orderTickedFirst(lines_);
    return result;
}

bool FeeDesk::takesTypedAmount(int row) const {
    return row >= 0 && row < lines_.size() && lines_[row].sfxm.contains(QStringLiteral("其它"));
}

bool FeeDesk::setTypedAmount(int row, std::optional<Money> amount) {
    if (!takesTypedAmount(row)) return false;
    FeeItemLine& l = lines_[row];
    l.amount = amount;
    l.ticked = amount && *amount > Money();
    recomputeTotals();
    return true;
}

void FeeDesk::recomputeTotals() {
    const FeeTotals t = sumTicked(lines_);
    refund_ = t.refund;
    setDue(t.due);
}

void FeeDesk::setDue(Money d) {
    if (d == due_) return;
    due_ = d;
    received_ = d;  // 实收 takes the new 应收
}

void FeeDesk::setCash(Money cash) {
    cash_ = cash;
    change_ = cash_ - due_;
    received_ = change_.isNegative() ? cash_ : due_;
}

void FeeDesk::clearCash() {
    cash_ = Money();
    change_ = Money();
}

QString FeeDesk::record(PaymentFollowUp& after) {
    recomputeTotals();
    if (due_.isZero()) return {};  // nothing ticked: nothing to record
    if (!month_.isValid()) {
        showError(session_.messenger(), QStringLiteral("收费时间错误！"));
        return {};
    }
    Payment p;
    p.xh = xh_;
    p.year = month_.year();
    p.month = month_.month();
    p.due = due_;
    p.received = received_;
    p.refund = refund_;
    p.way = way_;
    // No cash typed is the exact amount; short cash is what was received.
    if (paidInCash()) p.handedOver = cash_.isZero() ? received_ : cash_;
    p.paidOn = paymentDate_;
    p.presenceMode = computation_.presenceMode;
    for (const FeeItemLine& l : lines_)
        if (l.ticked) p.lines.push_back({l.sfbm, l.sfxm, l.amount});
    p.recordedBy = session_.yfm;
    p.seat = QSysInfo::machineHostName();
    p.statementLine = std::exchange(statementLine_, std::nullopt);
    QString lsh;
    try {
        lsh = recordPayment(session_.database(), p);
    } catch (const AlreadySettled& e) {
        // Paid meanwhile (another seat, another program, or a payment just
        // made here): nothing was written; the month is shown as it is now.
        showMessage(session_.messenger(), e.message(), QStringLiteral("操作提示"), MsgIcon::Warning);
        load(xh_, month_);
        clearCash();
        reloaded_ = true;
        return {};
    } catch (const DbError& e) {
        showError(session_.messenger(), e.message());
        return {};
    } catch (const std::exception& e) {
        showError(session_.messenger(), QString::fromUtf8(e.what()));
        return {};
    }
    if (lsh.isEmpty()) {
        showError(session_.messenger(), QStringLiteral("无法取得新的小票号，本次缴费没有记录。"));
        return {};
    }
    emit session_.paymentsChanged();
    after.openCashDrawer(p.way);
    if (announce_) after.announce(due_, received_);
    // A printed receipt says it well enough: the clerk is not stopped by a
    // message box to be closed before the next child.
    const QString done = QStringLiteral("缴费成功！");
    if (after.printReceipt(lsh))
        session_.set_ztlxx(done, 4);  // the panel of what the screen in front did
    else
        showMessage(session_.messenger(), done, QStringLiteral("信息提示"));
    clearCash();  // the cash of this payment is settled
    return lsh;
}

QString FeeDesk::payAndPrint(PaymentFollowUp& after) {
    reloaded_ = false;
    if (change_.isNegative() &&
        !askQuestion(session_.messenger(), QStringLiteral("是否优惠：") + (-change_).toPlain() + QStringLiteral("元？"), QStringLiteral("询问")))
        return {};
    const QString lsh = record(after);
    if (lsh.isEmpty()) return {};
    // The lines of this calendar month, with what was just paid unticked.
    load(xh_, session_.today());
    return lsh;
}

QString FeeDesk::confirmation() const {
    const Money cash = cash_.isZero() ? due_ : cash_;
    const Money change = cash - due_;
    // Cash above the amount due is change; paid another way, the amount due is taken.
    const Money taken = paidInCash() || change.isNegative() ? cash : due_;
    QString text = QStringLiteral("确认收费：%1 %2年%3月 应收%4元 实收%5元")
                       .arg(computation_.xm.trimmed())
                       .arg(month_.year())
                       .arg(month_.month())
                       .arg(due_.toPlain(), taken.toPlain());
    if (change.isNegative())
        text += QStringLiteral(" 优惠%1元").arg((-change).toPlain());
    else if (paidInCash())
        text += QStringLiteral(" 找零%1元").arg(change.toPlain());
    // Any other way is named, so that a payment is not taken as cash by mistake.
    if (!paidInCash()) text += QLatin1Char(' ') + way_;
    return text;
}

QString FeeDesk::confirmAndPay(PaymentFollowUp& after) {
    reloaded_ = false;
    recomputeTotals();
    if (xh_.isEmpty() || due_.isZero()) return {};
    if (cash_.isZero()) setCash(due_);
    if (!confirmQuestion(session_.messenger(), confirmation(), QStringLiteral("询问"))) return {};
    const QString lsh = record(after);
    if (lsh.isEmpty()) return {};
    load(xh_, session_.today());
    return lsh;
}

QString FeeDesk::payAndMail(PaymentFollowUp& after) {
    reloaded_ = false;
    const QString lsh = record(after);
    if (lsh.isEmpty()) return {};
    after.mailReceipt(lsh, xh_);
    // As after printing: the lines of this calendar month, with what was just
    // paid shown paid, so that a second click cannot take it again.
    load(xh_, session_.today());
    return lsh;
}

QString FeeDesk::collectArrears(const QString& xh, const QDate& date, PaymentFollowUp& after, QWidget*) {
    load(xh, date);
    QString text = caption() + QStringLiteral("\n\r");
    for (const FeeItemLine& l : lines_)
        if (l.ticked && l.hasAmount()) text += l.itemText() + QLatin1Char(':') + l.amountText() + QStringLiteral("元\n\r");
    text += QStringLiteral("应金额：") + due_.toPlain() + QStringLiteral("元\n\r确定要补收欠费吗？");
    if (!askQuestion(session_.messenger(), text, QStringLiteral("操作提示"))) return {};
    month_ = date;
    return payAndPrint(after);
}

bool FeeDesk::markMonthFree(const QString& xh, const QDate& date, QWidget* parent) {
    if (!checkPermission(session_, QStringLiteral("本月不收费"))) return false;
    // The question names the month marked: it may be any month of the arrears panel.
    if (!askQuestion(session_.messenger(),
                     QStringLiteral("确定将%1年%2月标记为不收费吗？").arg(date.year()).arg(date.month()),
                     QStringLiteral("询问")))
        return false;
    if (!reenterPassword(session_, parent)) return false;
    try {
        xm::markMonthFree(session_.database(), xh, date.year(), date.month(), session_.yfm);
    } catch (const AlreadySettled& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("操作提示"), MsgIcon::Warning);
        return false;
    } catch (const DbError& e) {
        showError(session_.messenger(), e.message());
        return false;
    } catch (const std::exception& e) {
        showError(session_.messenger(), QString::fromUtf8(e.what()));
        return false;
    }
    emit session_.paymentsChanged();
    return true;
}

bool FeeDesk::deletePayment(const QString& lsh, QWidget* parent) {
    if (!checkPermission(session_, QStringLiteral("收费删除"))) return false;
    if (!askQuestion(session_.messenger(), QStringLiteral("确定要删除此条收费记录吗？"), QStringLiteral("询问"))) return false;
    if (!reenterPassword(session_, parent)) return false;
    try {
        xm::deletePayment(session_.database(), lsh, session_.yfm);
    } catch (const DbError& e) {
        showError(session_.messenger(), e.message());
        return false;
    } catch (const std::exception& e) {
        showError(session_.messenger(), QString::fromUtf8(e.what()));
        return false;
    }
    emit session_.paymentsChanged();
    showMessage(session_.messenger(), QStringLiteral("此条收费记录已成功删除。"), QStringLiteral("操作提示"));
    return true;
}

}  // namespace xm::fees
