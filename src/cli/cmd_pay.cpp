// xinmiao-cli pay XH YYYY-MM [--way 现金|刷卡|微信|支付宝|银行转账] [--received AMOUNT] [--date YYYY-MM-DD]:
// records the payment of a child for a month as the fee screen does with
// every line it ticks (the items due and not yet paid), under a new receipt
// number; no receipt is printed, no drawer opened, nothing spoken or mailed.
// Prints {"lsh":…,"due":text,"received":text}.
#include <QDate>
#include <QRegularExpression>

#include "cli/cli.h"
#include "services/session.h"
#include "common/messages.h"
#include "db/database.h"
#include "fees/feedesk.h"
#include "fees/payments.h"

namespace {

using namespace xm;

// The fee desk's messages are kept, not shown; its one question (a received
// amount below the due one: "是否优惠：…") is answered Yes, since the amount
// was given on the command line.
class KeptMessages : public Messenger {
public:
    explicit KeptMessages(Session& s) : session_(s), previous_(s.installedMessenger()) { s.installMessenger(this); }
    ~KeptMessages() override { session_.installMessenger(previous_); }
    void show(const QString& text, const QString&, MsgIcon icon) override {
        if (icon == MsgIcon::Error || icon == MsgIcon::Warning) lastError = text;
        last = text;
    }
    bool ask(const QString&, const QString&, MsgIcon) override { return true; }
    QString last, lastError;

private:
    Session& session_;
    Messenger* previous_;
};

// Nothing follows a payment made from the command line.
class NoFollowUp : public fees::PaymentFollowUp {
public:
    void announce(Money, Money) override {}
    bool printReceipt(const QString&) override { return true; }
    bool mailReceipt(const QString&, const QString&) override { return false; }
};

QDate parseMonth(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), 1);
}

int runPay(cli::Context& ctx) {
    const QString way = ctx.option(QStringLiteral("--way"), QStringLiteral("现金"));
    const QString receivedText = ctx.option(QStringLiteral("--received"));
    const QString dateText = ctx.option(QStringLiteral("--date"));
    if (ctx.args.size() != 2) throw cli::UsageError("pay 需要学号和月份");
    for (const QString& a : ctx.args)
        if (a.startsWith(QLatin1String("--"))) throw cli::UsageError((QStringLiteral("没有“%1”这个选项").arg(a)).toStdString());
    if (!paymentWays().contains(way))
        throw cli::UsageError(
            (QStringLiteral("--way 应为 %1 之一，不是“%2”").arg(paymentWays().join(QStringLiteral("、")), way)).toStdString());
    const QString xh = ctx.args[0].trimmed();
    const QDate month = parseMonth(ctx.args[1]);
    if (!month.isValid()) throw cli::Failure(QStringLiteral("月份错误：") + ctx.args[1] + QStringLiteral("（应为 YYYY-MM）"));
    QDate paidOn;
    if (!dateText.isEmpty()) {
        paidOn = cli::parseDate(dateText);
        if (!paidOn.isValid()) throw cli::Failure(QStringLiteral("日期错误：") + dateText + QStringLiteral("（应为 YYYY-MM-DD）"));
    }
    std::optional<Money> received;
    if (!receivedText.isEmpty()) {
        if (Money::hasMoreThanCents(receivedText))
            throw cli::Failure(QStringLiteral("实收金额“%1”超过两位小数，请输入到分为止的金额").arg(receivedText));
        received = Money::parseTyped(receivedText);
        if (!received || received->isNegative())
            throw cli::Failure(QStringLiteral("实收金额错误：") + receivedText + QStringLiteral("（应为不小于0的金额）"));
    }

    ctx.open();
    Database& db = ctx.s().database();
    if (!db.exists(QStringLiteral("select 1 from yeda where xh=? limit 1"), {xh}))
        throw cli::Failure(QStringLiteral("查无幼儿信息：") + xh);

    KeptMessages messages(ctx.s());
    fees::FeeDesk desk(ctx.s());
    if (!desk.load(xh, month))
        throw cli::Failure(messages.last.isEmpty() ? QStringLiteral("请设置收费项目") : messages.last);
    desk.setAnnounce(false);
    desk.setWay(way);
    desk.setPaymentDate(paidOn);
    if (desk.due().isZero())
        throw cli::Failure(QStringLiteral("%1%2年%3月没有需要缴纳的费用。").arg(desk.computation().xm).arg(month.year()).arg(month.month()));
    if (received) {
        if (*received > desk.due())
            throw cli::Failure(QStringLiteral("实收金额%1元大于应收金额%2元。").arg(received->toPlain(), desk.due().toPlain()));
        desk.setCash(*received);
    }
    const Money due = desk.due();
    const Money got = desk.received();
    NoFollowUp after;
    const QString lsh = desk.payAndPrint(after);
    if (lsh.isEmpty())
        throw cli::Failure(!messages.lastError.isEmpty() ? messages.lastError
                                                         : (messages.last.isEmpty() ? QStringLiteral("缴费没有记录。") : messages.last));
    cli::Context::print(QStringLiteral("{\"lsh\":\"%1\",\"due\":\"%2\",\"received\":\"%3\"}").arg(lsh, due.toPlain(), got.toPlain()));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("pay", "pay XH YYYY-MM [--way 现金|刷卡|微信|支付宝|银行转账] [--received AMOUNT] [--date YYYY-MM-DD]", runPay);
