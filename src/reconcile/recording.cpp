#include "reconcile/recording.h"

#include "common/messages.h"
#include "db/database.h"
#include "db/serversettings.h"
#include "fees/feedesk.h"
#include "fees/payments.h"
#include "services/session.h"

namespace xm::reconcile {

namespace {

QString amountText(Money m) { return m.toPlain() + QStringLiteral("元"); }

// What the fee desk says while it records a line is kept for the line's
// outcome; its one question (a received amount below the due one: "是否优惠")
// is answered as the clerk chose for the line.
class LineMessages : public Messenger {
public:
    LineMessages(Session& s, bool discount) : session_(s), previous_(s.installedMessenger()), discount_(discount) {
        s.installMessenger(this);
    }
    ~LineMessages() override { session_.installMessenger(previous_); }
    void show(const QString& text, const QString&, MsgIcon icon) override {
        if (icon == MsgIcon::Error || icon == MsgIcon::Warning) lastError = text;
        last = text;
    }
    bool ask(const QString&, const QString&, MsgIcon) override { return discount_; }
    QString last, lastError;

private:
    Session& session_;
    Messenger* previous_;
    bool discount_;
};

// Nothing follows a payment taken in from a statement at once: its receipts
// are printed, saved or mailed together afterwards.
class ReceiptsLater : public fees::PaymentFollowUp {
public:
    void announce(Money, Money) override {}
    bool printReceipt(const QString&) override { return true; }
    bool mailReceipt(const QString&, const QString&) override { return false; }
};

RecordOutcome refused(const QString& message) {
    RecordOutcome o;
    o.kind = RecordOutcome::Refused;
    o.message = message;
    return o;
}

QString monthName(const QDate& m) { return QStringLiteral("%1年%2月").arg(m.year()).arg(m.month()); }

}  // namespace

QString outcomeText(RecordOutcome::Kind kind) {
    switch (kind) {
    case RecordOutcome::Recorded: return QStringLiteral("已记录");
    case RecordOutcome::Already: return QStringLiteral("已记录过");
    case RecordOutcome::Refused: return QStringLiteral("未记录");
    case RecordOutcome::Failed: return QStringLiteral("失败");
    case RecordOutcome::Skipped: break;
    }
    return {};
}

namespace {

RecordOutcome recordThroughDesk(Session& session, const AccountStatement& statement, const LineMatch& m) {
    const StatementLine& line = statement.lines.at(m.line);
    const QString who = m.xm + monthName(m.month);
    if (!m.recordable(line.amount)) return refused(QStringLiteral("%1：这笔收款不能记录（%2）").arg(who, m.reason));
    LineMessages messages(session, m.asDiscount);
    fees::FeeDesk desk(session);
    if (!desk.load(m.xh, m.month))
        return refused(messages.last.isEmpty() ? QStringLiteral("%1：无法计算应收金额").arg(who) : messages.last);
    desk.setAnnounce(false);
    desk.setWay(statement.way);
    // What is due now must be what the clerk saw: a month paid in part at
    // the counter meanwhile, or fees changed, are looked at again first.
    const Money due = desk.due();
    if (due.isZero()) return refused(QStringLiteral("%1没有需要缴纳的费用了（已缴清），本次没有记录。").arg(who));
    if (due != m.due)
        return refused(QStringLiteral("%1的应收金额已变为%2（核对时为%3），本次没有记录，请重新核对。").arg(who, amountText(due), amountText(m.due)));
    if (line.amount > due)
        return refused(QStringLiteral("%1：收款%2多于应收%3，本次没有记录。").arg(who, amountText(line.amount), amountText(due)));
    if (line.amount < due) {
        if (!m.asDiscount)
            return refused(QStringLiteral("%1：收款%2少于应收%3，没有选择按优惠收取，本次没有记录。").arg(who, amountText(line.amount), amountText(due)));
        desk.setCash(line.amount);  // the rest as a discount, as at the counter
    }
    StatementLineRecord record;
    record.number = line.number;
    record.source = statement.format;
    record.time = line.time;
    record.amount = line.amount;
    record.payer = line.payer;
    record.remark = line.remark.isEmpty() ? line.item : line.remark;
    desk.setStatementLine(record);
    ReceiptsLater after;
    RecordOutcome out;
    out.lsh = desk.payAndPrint(after);
    if (!out.lsh.isEmpty()) {
        out.kind = RecordOutcome::Recorded;
        return out;
    }
    out.message = !messages.lastError.isEmpty() ? messages.lastError : messages.last;
    out.kind = desk.refusedAsPaid() ? RecordOutcome::Refused : RecordOutcome::Failed;
    if (out.message.isEmpty()) out.message = QStringLiteral("%1：缴费没有记录。").arg(who);
    return out;
}

}  // namespace

RecordOutcome recordMatch(Session& session, const AccountStatement& statement, const LineMatch& m) {
    if (!m.ticked || m.kind == MatchKind::Done) return {};
    RecordOutcome out = recordThroughDesk(session, statement, m);
    if (out.kind == RecordOutcome::Recorded) return out;
    // Taken in meanwhile by another seat or program (then its month is paid
    // too, or the unique number or the check inside the payment's
    // transaction stopped this one): said as such.
    const QString number = statement.lines.at(m.line).number;
    bool taken = false;
    try {
        taken = session.database().exists(QStringLiteral("select 1 from dzjl where jyh=?"), {number});
    } catch (const DbError&) {
    }
    if (taken) {
        out.kind = RecordOutcome::Already;
        if (!out.message.contains(number))
            out.message = QStringLiteral("交易号%1的这笔收款已经记录过了，本次没有记录。").arg(number);
    }
    return out;
}

QVector<RecordOutcome> recordLines(Session& session, const Reconciliation& r, const QVector<int>& which,
                                   const std::function<void(int, const RecordOutcome&)>& each,
                                   const std::atomic<bool>* cancel) {
    QVector<RecordOutcome> out(which.size());
    for (int i = 0; i < which.size(); ++i) {
        if (cancel && cancel->load()) break;
        out[i] = recordMatch(session, r.statement, r.matches.at(which[i]));
        if (each) each(i, out[i]);
    }
    return out;
}

std::unique_ptr<Session> workerSession(Session& session) {
    auto w = std::make_unique<Session>();
    w->path = session.path;
    w->ini = std::make_unique<IniFile>(session.settings());
    w->clock = session.clock;
    w->yfm = session.yfm;
    w->yflb = session.yflb;
    w->yfjs = session.yfjs;
    w->yfqx = session.yfqx;
    w->public_datetime = session.public_datetime;
    w->dwmc = session.dwmc;
    w->dwdz = session.dwdz;
    w->dwlxdh = session.dwlxdh;
    w->kqlb = session.kqlb;
    w->db = std::make_unique<Database>();
    if (session.database().isServer())
        w->db->openServer(readServerSettings(session.settings()));
    else
        w->db->open(session.database().fileName(), session.database().key(), false);
    w->db->readClock(&w->clock);
    return w;
}

}  // namespace xm::reconcile
