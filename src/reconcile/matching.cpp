#include "reconcile/matching.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <optional>

#include "common/inifile.h"
#include "db/database.h"
#include "fees/feedesk.h"
#include "fees/feeengine.h"
#include "fees/paymentcode.h"

namespace xm::reconcile {

namespace {

QString yuan(Money m) { return m.toPlain() + QStringLiteral("元"); }
QString monthText(const QDate& m) { return QStringLiteral("%1年%2月").arg(m.year()).arg(m.month()); }

// A name as compared: without blanks, full-width characters as plain ones.
QString nameKey(const QString& name) {
    const QString t = name.normalized(QString::NormalizationForm_KC);
    QString out;
    for (const QChar c : t)
        if (!c.isSpace()) out += c;
    return out;
}

// What the matching reads of every child, once.
struct Child {
    QString xh, xm, bj, mq;
    QDate rysj;
    bool left = false;
    Row row;  // the columns the batch computation reads (every month's attendance)
};

// What is due for a child's month, and whether the month is open (owed).
struct MonthDue {
    bool known = false;  // the child was found
    Money due;           // the fee desk's due (the month's ticked lines and the opening balance still owed)
    bool open = false;   // the month itself is owed
    bool free = false;   // marked "本月不收费"
};

// The data of one month for every child: read at the first need, once.
struct MonthData {
    fees::MonthBatch batch;
    QSet<QString> hasRow;  // children with a payment row (or marker) for the month
};

class Matcher {
public:
    Matcher(Database& db, const IniFile& ini) : db_(db), ini_(ini), settings_(fees::FeeSettings::fromIni(ini)) {
        QString columns = QStringLiteral("xh,xm,nj,bj,sfgl,zkl,email,mq,rysj,isly");
        for (int m = 1; m <= 12; ++m) columns += QStringLiteral(",a%1").arg(m);
        for (const Row& r : db_.query(QStringLiteral("select ") + columns + QStringLiteral(" from yeda order by id"))) {
            Child c;
            c.xh = r.text(QStringLiteral("xh")).trimmed();
            if (c.xh.isEmpty() || children_.contains(c.xh)) continue;
            c.xm = r.text(QStringLiteral("xm")).trimmed();
            c.bj = r.text(QStringLiteral("bj")).trimmed();
            c.mq = r.text(QStringLiteral("mq")).trimmed();
            c.rysj = parseDbDate(r.value(QStringLiteral("rysj")));
            c.left = r.integer(QStringLiteral("isly")) != 0;
            c.row = r;
            order_ << c.xh;
            children_.insert(c.xh, c);
        }
    }

    const Child* child(const QString& xh) const {
        const auto it = children_.constFind(xh.trimmed());
        return it == children_.constEnd() ? nullptr : &*it;
    }
    const QStringList& order() const { return order_; }

    // What the fee desk would ask of child xh for the month of month.
    MonthDue dueOf(const QString& xh, const QDate& month) {
        MonthDue out;
        const Child* c = child(xh);
        if (!c) return out;
        out.known = true;
        const QDate first(month.year(), month.month(), 1);
        const MonthData& d = monthData(first);
        if (d.batch.items.isEmpty()) return out;  // no fee items, or before the start month
        const fees::FeeComputation comp = fees::compute_month_fees(d.batch, c->row);
        out.free = d.batch.freeMonth.contains(c->xh);
        out.due = comp.due + d.batch.openingOwed.value(c->xh);
        // Owed as the arrears panel counts it (fees/history.h): not before
        // the child came, not marked free, something above 0 to pay, and
        // either nothing recorded for the month or an item left unpaid that
        // opens a month by itself.
        if (out.free || !(comp.due > Money())) return out;
        if (c->rysj.isValid() && (c->rysj.year() > first.year() ||
                                  (c->rysj.year() == first.year() && c->rysj.month() > first.month())))
            return out;
        if (!d.hasRow.contains(c->xh)) {
            out.open = true;
            return out;
        }
        for (const fees::FeeItemLine& l : comp.lines) {
            if (!l.charged || !l.listed || l.paid) continue;
            if (l.sfxm == QStringLiteral("伙食费")) continue;
            if (settings_.presenceMode && l.sfxm == QStringLiteral("伙食退费")) continue;
            out.open = true;
            break;
        }
        return out;
    }

private:
    const MonthData& monthData(const QDate& first) {
        auto it = months_.find(first);
        if (it != months_.end()) return **it;
        auto d = std::make_shared<MonthData>();
        d->batch = fees::MonthBatch::load(db_, settings_, first);
        for (const Row& r : db_.query(QStringLiteral("select distinct xh from jfjl where jfy=? and jfm=? order by xh"),
                                      {QString::number(first.year()), QString::number(first.month())}))
            d->hasRow.insert(r.text(QStringLiteral("xh")).trimmed());
        return **months_.insert(first, d);
    }

    Database& db_;
    const IniFile& ini_;
    fees::FeeSettings settings_;
    QHash<QString, Child> children_;
    QStringList order_;
    QMap<QDate, std::shared_ptr<MonthData>> months_;
};

void describeChild(LineMatch& m, const Child& c) {
    m.xh = c.xh;
    m.xm = c.xm;
    m.bj = c.bj;
}

// A payer's name as a statement writes it, ready to be compared with many
// names: a masked one ("*明", "张*明") as a pattern made once.
class PayerName {
public:
    explicit PayerName(const QString& payer) : key_(nameKey(payer)) {
        if (!key_.contains(QLatin1Char('*'))) return;
        // Each "*" stands for one character.
        QString pattern;
        for (const QChar c : key_)
            pattern += c == QLatin1Char('*') ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
        masked_ = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        shown_ = key_;
        shown_.remove(QLatin1Char('*'));
    }
    bool is(const QString& name) const {
        const QString n = nameKey(name);
        if (n.size() < 2 || key_.isEmpty()) return false;
        if (key_ == n) return true;
        // A payer named with more around it: "张三（李小明家长）".
        if (!masked_) return key_.contains(n);
        if (masked_->match(n).hasMatch()) return true;
        // A mask of the whole given name ("**明" of 张小明 written as "*明"):
        // the characters shown end the name.
        return !shown_.isEmpty() && key_.startsWith(QLatin1Char('*')) && n.endsWith(shown_) && n.size() > shown_.size();
    }

private:
    QString key_, shown_;
    std::optional<QRegularExpression> masked_;
};

// Whether the line names the child: the payer is the child or the parent,
// or the remark (remarkKey, as nameKey gives it) holds the child's name.
QString nameReason(const StatementLine& line, const PayerName& payer, const QString& remarkKey, const Child& c) {
    if (!c.mq.isEmpty() && payer.is(c.mq)) return QStringLiteral("付款人“%1”与%2的家长%3同名").arg(line.payer, c.xm, c.mq);
    if (!c.xm.isEmpty() && payer.is(c.xm)) return QStringLiteral("付款人“%1”与幼儿%2同名").arg(line.payer, c.xm);
    const QString name = nameKey(c.xm);
    if (name.size() >= 2 && remarkKey.contains(name)) return QStringLiteral("备注中有幼儿姓名%1").arg(c.xm);
    return {};
}

// The months a line may pay, by the month of its date: that month and the
// earlier months of its year, then (when none of these fits) the month after.
QVector<QDate> monthsUpTo(const QDate& day) {
    QVector<QDate> out;
    for (int m = 1; m <= day.month(); ++m) out << QDate(day.year(), m, 1);
    return out;
}

LineMatch matchByCode(Matcher& matcher, const StatementLine& line, int index, bool* found) {
    LineMatch m;
    m.line = index;
    *found = false;
    QVector<fees::FoundPaymentCode> codes = fees::findPaymentCodes(line.searchText());
    // Codes written after "JF" first.
    std::stable_partition(codes.begin(), codes.end(), [](const fees::FoundPaymentCode& c) { return c.prefixed; });
    QString unknown;
    for (const fees::FoundPaymentCode& code : codes) {
        const Child* c = matcher.child(code.code.xh);
        if (!c) {
            if (code.prefixed && unknown.isEmpty()) unknown = code.text;
            continue;
        }
        *found = true;
        describeChild(m, *c);
        m.code = code.text;
        m.month = code.code.month;
        const MonthDue d = matcher.dueOf(c->xh, m.month);
        m.due = d.due;
        const QString who = QStringLiteral("缴费码%1：%2%3").arg(code.text, c->xm, monthText(m.month));
        if (d.free) {
            m.kind = MatchKind::Unmatched;
            m.reason = who + QStringLiteral("已标记为本月不收费");
        } else if (!(d.due > Money())) {
            m.kind = MatchKind::Unmatched;
            m.reason = who + QStringLiteral("没有需要缴纳的费用（已缴清）");
        } else if (line.amount == d.due) {
            m.kind = MatchKind::Exact;
            m.ticked = true;
            m.reason = who + QStringLiteral("应收%1，金额相符").arg(yuan(d.due));
        } else if (line.amount < d.due) {
            m.kind = MatchKind::Suggested;
            m.reason = who + QStringLiteral("应收%1，收款%2，少%3（可按优惠收取）")
                                 .arg(yuan(d.due), yuan(line.amount), yuan(d.due - line.amount));
        } else {
            m.kind = MatchKind::Unmatched;
            m.reason = who + QStringLiteral("应收%1，收款%2，多于应收，不能按本月记录")
                                 .arg(yuan(d.due), yuan(line.amount));
        }
        return m;
    }
    if (!unknown.isEmpty()) m.reason = QStringLiteral("缴费码%1的幼儿不存在").arg(unknown);
    return m;
}

LineMatch matchByName(Matcher& matcher, const StatementLine& line, int index, const QString& codeReason) {
    LineMatch m;
    m.line = index;
    auto prefix = [&codeReason] { return codeReason.isEmpty() ? QString() : codeReason + QStringLiteral("；"); };
    // The children the line names.
    QVector<QPair<const Child*, QString>> named;
    const PayerName payer(line.payer);
    const QString remarkKey = nameKey(line.searchText());
    for (const QString& xh : matcher.order()) {
        const Child* c = matcher.child(xh);
        if (c->left) continue;
        const QString why = nameReason(line, payer, remarkKey, *c);
        if (!why.isEmpty()) named << qMakePair(c, why);
    }
    if (named.isEmpty()) {
        m.reason = codeReason.isEmpty() ? QStringLiteral("没有缴费码，付款人和备注中也没有幼儿或家长的姓名")
                                        : prefix() + QStringLiteral("付款人和备注中没有幼儿或家长的姓名");
        return m;
    }
    // The open months whose due equals the amount: the line's month and
    // those before it, else the month after.
    const QDate day = line.time.date();
    QVector<QDate> months = monthsUpTo(day);
    struct Hit {
        const Child* child;
        QString why;
        QDate month;
        Money due;
    };
    QVector<Hit> hits;
    for (int pass = 0; pass < 2 && hits.isEmpty(); ++pass) {
        if (pass == 1) months = {QDate(day.year(), day.month(), 1).addMonths(1)};
        for (const auto& [c, why] : named)
            for (const QDate& month : months) {
                const MonthDue d = matcher.dueOf(c->xh, month);
                if (d.open && d.due == line.amount) hits << Hit{c, why, month, d.due};
            }
    }
    if (hits.size() == 1) {
        const Hit& h = hits.first();
        describeChild(m, *h.child);
        m.month = h.month;
        m.due = h.due;
        m.kind = MatchKind::Suggested;
        m.reason = prefix() + h.why + QStringLiteral("，金额与%1未缴的%2应收相符").arg(monthText(h.month), yuan(h.due));
        return m;
    }
    const Child* first = named.first().first;
    if (named.size() == 1 || (!hits.isEmpty() && std::all_of(hits.begin(), hits.end(), [&](const Hit& h) { return h.child == hits.first().child; }))) {
        const Child* c = hits.isEmpty() ? first : hits.first().child;
        describeChild(m, *c);
        const QString why = hits.isEmpty() ? named.first().second : hits.first().why;
        if (hits.isEmpty())
            m.reason = prefix() + why + QStringLiteral("，但金额与未缴月份的应收都不相符，请指定月份");
        else
            m.reason = prefix() + why + QStringLiteral("，金额与%1个未缴月份的应收相符，请指定月份").arg(hits.size());
        return m;
    }
    QStringList names;
    for (const auto& [c, why] : named) names << c->xm;
    m.reason = prefix() + QStringLiteral("付款人或备注与几名幼儿相符（%1），请指定幼儿").arg(names.join(QStringLiteral("、")));
    return m;
}

// The lines taken in before, by transaction number: receipt number and when.
struct Taken {
    QString lsh, xh, when;
    QDate month;
};
QHash<QString, Taken> takenLines(Database& db, const AccountStatement& s) {
    QHash<QString, Taken> out;
    QStringList numbers;
    for (const StatementLine& l : s.lines)
        if (l.kind == LineKind::Received) numbers << l.number;
    constexpr int kChunk = 200;
    for (int i = 0; i < numbers.size(); i += kChunk) {
        const QStringList part = numbers.mid(i, kChunk);
        QStringList marks;
        Params params;
        for (const QString& n : part) {
            marks << QStringLiteral("?");
            params << n;
        }
        for (const Row& r : db.query(QStringLiteral("select jyh,lsh,xh,jfy,jfm,czsj from dzjl where jyh in (") +
                                         marks.join(QLatin1Char(',')) + QStringLiteral(") order by id"),
                                     params)) {
            const QString n = r.text(QStringLiteral("jyh"));
            if (out.contains(n)) continue;
            const int y = r.text(QStringLiteral("jfy")).toInt(), mo = r.text(QStringLiteral("jfm")).toInt();
            out.insert(n, {r.text(QStringLiteral("lsh")), r.text(QStringLiteral("xh")), r.text(QStringLiteral("czsj")),
                           QDate(y, mo >= 1 && mo <= 12 ? mo : 1, 1)});
        }
    }
    return out;
}

}  // namespace

QString matchKindText(MatchKind kind) {
    switch (kind) {
    case MatchKind::Exact: return QStringLiteral("相符");
    case MatchKind::Suggested: return QStringLiteral("建议");
    case MatchKind::Done: return QStringLiteral("已记录");
    case MatchKind::Unmatched: break;
    }
    return QStringLiteral("未匹配");
}

bool LineMatch::recordable(Money amount) const {
    return kind != MatchKind::Done && !xh.isEmpty() && month.isValid() && due > Money() && amount > Money() &&
           amount <= due;
}

int Reconciliation::count(MatchKind kind) const {
    int n = 0;
    for (const LineMatch& m : matches)
        if (m.kind == kind) ++n;
    return n;
}

Money Reconciliation::total(MatchKind kind) const {
    Money sum;
    for (const LineMatch& m : matches)
        if (m.kind == kind) sum += lineOf(m).amount;
    return sum;
}

bool sameName(const QString& payer, const QString& name) { return PayerName(payer).is(name); }

Reconciliation matchStatement(Database& db, const IniFile& ini, AccountStatement statement) {
    Reconciliation r;
    r.statement = std::move(statement);
    ReadTransaction read(db);  // the children, the payments and the lines taken in from one state of the data
    Matcher matcher(db, ini);
    for (int i = 0; i < r.statement.lines.size(); ++i) {
        const StatementLine& line = r.statement.lines[i];
        if (line.kind != LineKind::Received) {
            r.apart << i;
            continue;
        }
        bool byCode = false;
        LineMatch m = matchByCode(matcher, line, i, &byCode);
        if (!byCode) m = matchByName(matcher, line, i, m.reason);
        r.matches << m;
    }
    // The lines taken in before, read after the months: a payment another
    // program commits meanwhile (its month paid, its line kept, together) is
    // then always seen as the line taken in, on a server too, where each
    // statement of a read sees what was committed before it.
    const QHash<QString, Taken> taken = takenLines(db, r.statement);
    for (LineMatch& m : r.matches) {
        const auto t = taken.constFind(r.lineOf(m).number);
        if (t == taken.constEnd()) continue;
        LineMatch done;
        done.line = m.line;
        done.kind = MatchKind::Done;
        done.lsh = t->lsh;
        done.month = t->month;
        if (const Child* c = matcher.child(t->xh)) describeChild(done, *c);
        else done.xh = t->xh;
        done.reason = QStringLiteral("已于%1记录，小票号%2").arg(t->when, t->lsh);
        m = done;
    }
    return r;
}

LineMatch assignByHand(Database& db, const IniFile& ini, const AccountStatement& statement, int line, const QString& xh,
                       const QDate& month) {
    const StatementLine& l = statement.lines.at(line);
    LineMatch m;
    m.line = line;
    m.month = QDate(month.year(), month.month(), 1);
    ReadTransaction read(db);
    const std::optional<Row> child =
        db.queryOne(QStringLiteral("select xh,xm,bj from yeda where xh=? order by id limit 1"), {xh.trimmed()});
    if (!child) {
        m.reason = QStringLiteral("查无幼儿信息：") + xh;
        return m;
    }
    m.xh = child->text(QStringLiteral("xh")).trimmed();
    m.xm = child->text(QStringLiteral("xm")).trimmed();
    m.bj = child->text(QStringLiteral("bj")).trimmed();
    const QString who = QStringLiteral("手工指定：%1%2").arg(m.xm, monthText(m.month));
    if (fees::isFreeMonth(db, m.xh, m.month.year(), m.month.month())) {
        m.reason = who + QStringLiteral("已标记为本月不收费");
        return m;
    }
    // What the fee desk itself shows for the month.
    m.due = fees::deskComputation(db, ini, m.xh, m.month).due;
    if (!(m.due > Money())) {
        m.reason = who + QStringLiteral("没有需要缴纳的费用（已缴清）");
        return m;
    }
    m.kind = MatchKind::Suggested;
    if (l.amount == m.due) {
        m.ticked = true;
        m.reason = who + QStringLiteral("，应收%1，金额相符").arg(yuan(m.due));
    } else if (l.amount < m.due) {
        m.reason = who + QStringLiteral("，应收%1，收款%2，少%3（可按优惠收取）")
                             .arg(yuan(m.due), yuan(l.amount), yuan(m.due - l.amount));
    } else {
        m.kind = MatchKind::Unmatched;
        m.reason = who + QStringLiteral("，应收%1，收款%2，多于应收，不能按本月记录").arg(yuan(m.due), yuan(l.amount));
    }
    return m;
}

}  // namespace xm::reconcile
