#include "notices/notices.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "common/config.h"
#include "common/inifile.h"
#include "common/xls.h"
#include "db/database.h"
#include "fees/explain.h"
#include "fees/feeengine.h"
#include "fees/history.h"
#include "fees/openingbalance.h"
#include "fees/paymentcode.h"
#include "services/pictures.h"

namespace xm::notices {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString yuan(Money m) { return m.toPlain() + QStringLiteral("元"); }

ChildInfo childFrom(const Row& r) {
    return {r.text(QStringLiteral("xh")), r.text(QStringLiteral("xm")), r.text(QStringLiteral("nj")),
            r.text(QStringLiteral("bj")), r.text(QStringLiteral("email")).trimmed()};
}

QString itemsOf(const QVector<fees::FeeItemLine>& lines) {
    QStringList parts;
    for (const fees::FeeItemLine& l : lines)
        if (l.ticked && l.amount) parts << l.sfxm + QLatin1Char(':') + yuan(*l.amount);
    return parts.join(QLatin1Char(' '));
}

}  // namespace

Letterhead letterheadFrom(const IniFile& ini, const QString& programFolder) {
    Letterhead h;
    h.dwmc = cfg::dwmc(ini);
    h.address = cfg::dwdz(ini);
    h.tel = cfg::dwlxdh(ini);
    QFile f(resolvePathCI(programFolder, QStringLiteral("msg.dat")));
    if (f.exists() && f.open(QIODevice::ReadOnly)) h.notice = IniFile::decode(f.readAll()).trimmed();
    return h;
}

Letterhead letterheadFrom(Database& db, const IniFile& ini, const QString& programFolder) {
    Letterhead h = letterheadFrom(ini, programFolder);
    // A picture that cannot be read leaves the notices without it.
    try {
        h.collectionCode = pictureOf(kindergartenPicture(db, collectionCodePicture()));
    } catch (const DbError&) {
        h.collectionCode = QImage();
    }
    return h;
}

QVector<ChildInfo> childrenOf(Database& db, const Selection& s) {
    const QString cols = QStringLiteral("select xh,xm,nj,bj,email from yeda where ");
    QVector<Row> rows;
    switch (s.scope) {
    case Scope::Child: rows = db.query(cols + QStringLiteral("xh=? order by id"), {s.name.trimmed()}); break;
    case Scope::Class: rows = db.query(cols + QStringLiteral("isly=0 and bj=? order by id"), {s.name}); break;
    case Scope::Grade: rows = db.query(cols + QStringLiteral("isly=0 and nj=? order by id"), {s.name}); break;
    case Scope::All: rows = db.query(cols + QStringLiteral("isly=0 order by id")); break;
    }
    QVector<ChildInfo> out;
    for (const Row& r : rows) out << childFrom(r);
    if (s.scope == Scope::Child && out.size() > 1) out.resize(1);
    return out;
}

std::optional<ChildInfo> childByXh(Database& db, const QString& xh) {
    const QVector<ChildInfo> c = childrenOf(db, {Scope::Child, xh});
    if (c.isEmpty()) return std::nullopt;
    return c.first();
}

// ---- Notices ------------------------------------------------------------------------

QString EarlierMonth::label() const {
    return isOpeningBalance() ? fees::openingBalanceName() : QStringLiteral("%1年%2月").arg(year).arg(month);
}

QString Notice::settledText() const {
    for (const NoticeLine& l : lines)
        if (l.paid) return QStringLiteral("本月费用已缴清");
    return QStringLiteral("本月无应缴费用");
}

QString Notice::itemsText() const {
    QStringList parts;
    for (const NoticeLine& l : lines)
        if (!l.paid) parts << l.sfxm + QLatin1Char(':') + yuan(l.amount);
    return parts.join(QLatin1Char(' '));
}

Notice noticeFor(Database& db, const IniFile& ini, const ChildInfo& child, int year, int month) {
    ReadTransaction read(db);
    const fees::FeeSettings settings = fees::FeeSettings::fromIni(ini);
    Notice n;
    n.child = child;
    n.year = year;
    n.month = month;
    // A month before the start month or marked "本月不收费" asks for nothing.
    const bool charged =
        !fees::beforeStart(settings, year, month) && !fees::isFreeMonth(db, child.xh, year, month);
    const fees::FeeComputation c = fees::compute_month_fees(db, settings, child.xh, QDate(year, month, 1));
    // Owing means more than zero.
    if (charged && c.due > Money()) {
        n.due = c.due;
        n.refund = c.refund;
        for (const fees::FeeItemLine& l : c.lines)
            if (l.ticked && l.amount) n.lines << NoticeLine{l.sfbm, l.sfxm, *l.amount, fees::feeLineReason(c, l), false};
    } else {
        // Nothing to pay this month: the lines already paid, for a notice
        // that says so.
        for (const fees::FeeItemLine& l : c.lines)
            if (l.paid && l.amount) n.lines << NoticeLine{l.sfbm, l.sfxm, *l.amount, QStringLiteral("已缴"), true};
        n.settled = true;
    }
    if (fees::beforeStart(settings, year, month)) {
        if (n.owes()) n.paymentCode = fees::paymentCode(child.xh, QDate(year, month, 1));
        return n;
    }
    // The opening balance still owed, then the earlier months of the year
    // still owed, each worked out as the fee screen would collect it
    // ("补收欠费").
    const Money opening = fees::openingBalanceOwed(db, child.xh);
    if (opening > Money()) {
        n.earlier << EarlierMonth{year, 0, opening, fees::openingBalanceName() + QLatin1Char(':') + yuan(opening)};
        n.earlierTotal += opening;
    }
    for (const OwedMonth& e : owedMonths(db, settings, child.xh, QDate(year, month, 1))) {
        n.earlier << EarlierMonth{e.year, e.month, e.computation.due, itemsOf(e.computation.lines)};
        n.earlierTotal += e.computation.due;
    }
    if (n.owes()) n.paymentCode = fees::paymentCode(child.xh, QDate(year, month, 1));
    return n;
}

QVector<Notice> buildNotices(Database& db, const IniFile& ini, const Selection& s, int year, int month,
                             bool includePaid) {
    QVector<Notice> out;
    ReadTransaction read(db);
    for (const ChildInfo& child : childrenOf(db, s)) {
        Notice n = noticeFor(db, ini, child, year, month);
        // Those who owe; on request also those who paid the month's lines.
        if (!n.owes() && !(includePaid && !n.lines.isEmpty())) continue;
        out << n;
    }
    return out;
}

XlsWriter noticeSheet(const QVector<Notice>& notices) {
    XlsWriter w(QStringLiteral("缴费通知单"));
    const QStringList headers{QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"),
                              QStringLiteral("班级"), QStringLiteral("收费月份"), QStringLiteral("收费明细"),
                              QStringLiteral("本月应缴"), QStringLiteral("往月未缴"), QStringLiteral("合计应缴"),
                              QStringLiteral("电子邮件"), QStringLiteral("缴费码")};
    for (int c = 0; c < headers.size(); ++c) w.setCell(0, c, headers[c]);
    for (int i = 0; i < notices.size(); ++i) {
        const Notice& n = notices[i];
        const int r = i + 1;
        w.setCell(r, 0, r);
        w.setCell(r, 1, n.child.xh);
        w.setCell(r, 2, n.child.xm);
        w.setCell(r, 3, n.child.bj);
        w.setCell(r, 4, QStringLiteral("%1年%2月").arg(n.year).arg(n.month));
        w.setCell(r, 5, n.settled ? n.settledText() : n.itemsText());
        w.setCell(r, 6, QVariant::fromValue(n.due));
        w.setCell(r, 7, QVariant::fromValue(n.earlierTotal));
        w.setCell(r, 8, QVariant::fromValue(n.total()));
        w.setCell(r, 9, n.child.email);
        w.setCell(r, 10, n.paymentCode);
    }
    return w;
}

// ---- Statements --------------------------------------------------------------------

QString StatementPayment::itemsText() const {
    QStringList parts;
    for (const StatementItem& i : items) parts << i.name + QLatin1Char(' ') + (i.amount ? yuan(*i.amount) : QString());
    return parts.join(QStringLiteral("；"));
}

Statement statementFor(Database& db, const ChildInfo& child, int year) {
    ReadTransaction read(db);
    Statement s;
    s.child = child;
    s.year = year;
    const QString from = QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0'));
    const QString to = QStringLiteral("%1-01-01").arg(year + 1, 4, 10, QLatin1Char('0'));
    // Fee payments (kind 1) and temporary receipts (kind 2) dated in the year;
    // markers of months not charged carry no payment method. A payment found
    // in the log of deleted payments is void and never counts.
    const bool voidLog = db.hasTable(QStringLiteral("zfjl"));
    const QString sql =
        QStringLiteral("select lsh,jfy,jfm,ssje,jfsj,jffs,djlb from jfjl where xh=? and jfsj>=? and jfsj<? "
                       "and coalesce(jffs,'')<>'' and coalesce(djlb,'1')<>'0'") +
        (voidLog ? QStringLiteral(" and lsh not in (select lsh from zfjl where lsh is not null)") : QString()) +
        QStringLiteral(" order by jfsj, lsh");
    QVector<StatementPayment> all;
    for (const Row& r : db.query(sql, {child.xh, from, to})) {
        StatementPayment p;
        p.lsh = r.text(QStringLiteral("lsh"));
        p.jfy = r.text(QStringLiteral("jfy")).trimmed().toInt();
        p.jfm = r.text(QStringLiteral("jfm")).trimmed().toInt();
        p.received = r.money(QStringLiteral("ssje"));
        p.date = parseDbDate(r.value(QStringLiteral("jfsj")));
        p.jffs = r.text(QStringLiteral("jffs"));
        p.temporary = r.text(QStringLiteral("djlb")).trimmed() == QStringLiteral("2");
        for (const Row& l : db.query(QStringLiteral("select jfxm,jfje from jflsb where lsh=? and xh=? order by sfbm, jfxm"),
                                     {p.lsh, child.xh}))
            p.items << StatementItem{l.text(QStringLiteral("jfxm")),
                                     l.isNull(QStringLiteral("jfje")) ? std::nullopt
                                                                      : std::optional<Money>(l.money(QStringLiteral("jfje")))};
        all << p;
    }
    // Date order also for dates stored without leading zeros.
    std::stable_sort(all.begin(), all.end(), [](const StatementPayment& a, const StatementPayment& b) {
        return a.date < b.date || (a.date == b.date && a.lsh < b.lsh);
    });
    for (const StatementPayment& p : all) {
        (p.temporary ? s.tempReceipts : s.payments) << p;
        s.total += p.received;
    }

    // Deposits: taken on yjsj; a refund is dated by its line of the running
    // remark ("2015-07-01退押金:1000元").
    static const QRegularExpression refundLine(QStringLiteral("(\\d{4}-\\d{1,2}-\\d{1,2})\\s*退押金"));
    for (const Row& r : db.query(QStringLiteral("select id,lsh,yjsj,yjlb,je,ytje,bz from yjgl where xh=? order by yjsj, id"),
                                 {child.xh})) {
        const bool refunded = r.text(QStringLiteral("yjlb")) == QStringLiteral("退押金");
        const QDate taken = parseDbDate(r.value(QStringLiteral("yjsj")));
        const Money held = refunded ? r.money(QStringLiteral("ytje")) : r.money(QStringLiteral("je"));
        if (taken.year() == year) s.deposits << DepositEvent{taken, r.text(QStringLiteral("lsh")), false, held};
        if (!refunded) continue;
        QDate back;
        auto it = refundLine.globalMatch(r.text(QStringLiteral("bz")));
        while (it.hasNext()) back = QDate::fromString(it.next().captured(1), QStringLiteral("yyyy-M-d"));
        if (back.isValid() ? back.year() == year : taken.year() == year)
            s.deposits << DepositEvent{back, r.text(QStringLiteral("lsh")), true, r.money(QStringLiteral("ytje"))};
    }
    std::stable_sort(s.deposits.begin(), s.deposits.end(), [](const DepositEvent& a, const DepositEvent& b) {
        if (a.date.isValid() != b.date.isValid()) return a.date.isValid();
        return a.date < b.date;
    });
    return s;
}

// ---- Mail --------------------------------------------------------------------------

MailMessage noticeMail(const Notice& n, const Letterhead& h, const QString& from, const QDate& today) {
    MailMessage m;
    m.from = from;
    m.to = n.child.email;
    m.subject = n.child.xm + QStringLiteral("小朋友") + QStringLiteral("%1年%2月").arg(n.year).arg(n.month) +
                QStringLiteral("缴费通知单");
    QString b;
    b += QStringLiteral("%1小朋友家长：").arg(n.child.xm) + kCrLf;
    b += QStringLiteral("%1年%2月应缴费用如下（班级：%3，学号：%4）：").arg(n.year).arg(n.month).arg(n.child.bj, n.child.xh) + kCrLf;
    if (n.settled) {
        b += n.settledText() + QStringLiteral("。") + kCrLf;
    } else {
        for (const NoticeLine& l : n.lines)
            b += l.sfxm + QLatin1Char(' ') + yuan(l.amount) + QStringLiteral("（") + l.reason + QStringLiteral("）") + kCrLf;
        b += QStringLiteral("本月应缴：") + yuan(n.due) + kCrLf;
    }
    if (!n.earlier.isEmpty()) {
        b += QStringLiteral("往月未缴：") + kCrLf;
        for (const EarlierMonth& e : n.earlier)
            b += e.label() + QLatin1Char(' ') + yuan(e.due) + QStringLiteral("（") + e.items +
                 QStringLiteral("）") + kCrLf;
        b += QStringLiteral("合计应缴：") + yuan(n.total()) + kCrLf;
    }
    if (!n.paymentCode.isEmpty())
        b += QStringLiteral("缴费码：") + n.paymentCode + QStringLiteral("（") + paymentCodeHint() + QStringLiteral("）") + kCrLf;
    if (!h.notice.isEmpty()) b += h.notice + kCrLf;
    b += h.dwmc + kCrLf;
    if (!h.address.isEmpty()) b += QStringLiteral("地址：") + h.address + kCrLf;
    if (!h.tel.isEmpty()) b += QStringLiteral("电话：") + h.tel + kCrLf;
    b += today.toString(QStringLiteral("yyyy年M月d日"));
    m.body = b;
    m.charset = "GB18030";
    return m;
}

MailMessage statementMail(const Statement& s, const Letterhead& h, const QString& from, const QDate& today) {
    MailMessage m;
    m.from = from;
    m.to = s.child.email;
    m.subject = s.child.xm + QStringLiteral("小朋友%1年度缴费证明").arg(s.year);
    QString b;
    b += QStringLiteral("兹证明%1（学号：%2，班级：%3）%4年度在我园缴费如下：").arg(s.child.xm, s.child.xh, s.child.bj).arg(s.year) + kCrLf;
    if (s.count() == 0) b += QStringLiteral("本年度没有缴费记录。") + kCrLf;
    auto list = [&](const QVector<StatementPayment>& ps) {
        for (const StatementPayment& p : ps)
            b += p.date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 小票号 ") + p.lsh + QLatin1Char(' ') +
                 p.itemsText() + QStringLiteral(" 实收 ") + yuan(p.received) + QLatin1Char(' ') + p.jffs + kCrLf;
    };
    list(s.payments);
    if (!s.tempReceipts.isEmpty()) {
        b += QStringLiteral("临时收据：") + kCrLf;
        list(s.tempReceipts);
    }
    if (!s.deposits.isEmpty()) {
        b += QStringLiteral("押金（不计入合计）：") + kCrLf;
        for (const DepositEvent& d : s.deposits)
            b += (d.date.isValid() ? d.date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("日期不详")) +
                 QStringLiteral(" YJ") + d.lsh + QLatin1Char(' ') +
                 (d.refund ? QStringLiteral("退押金 ") : QStringLiteral("入园押金 ")) + yuan(d.amount) + kCrLf;
    }
    b += QStringLiteral("合计：") + yuan(s.total) + kCrLf;
    b += h.dwmc + kCrLf;
    b += today.toString(QStringLiteral("yyyy年M月d日"));
    m.body = b;
    m.charset = "GB18030";
    return m;
}

QString mailStatusText(MailStatus s) {
    switch (s) {
    case MailStatus::Sent: return QStringLiteral("邮件发送成功");
    case MailStatus::Failed: return QStringLiteral("邮件发送失败");
    case MailStatus::NoAddress: return QStringLiteral("未登记电子邮件地址");
    case MailStatus::NotSent: break;
    }
    return {};
}

}  // namespace xm::notices
