#include "attendance/punchimport.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "attendance/attendance.h"
#include "common/textfile.h"

namespace xm::attendance {

bool parsePunchLine(const QString& line, Punch* punch) {
    const QString t = line.trimmed();
    // The date the machine writes first: the first 10 characters
    // (2015-03-02), or a date without leading zeros (2015/3/2).
    static const QRegularExpression padded(QStringLiteral("^(\\d{4})([-/.])(\\d{2})\\2(\\d{2})"));
    static const QRegularExpression loose(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?!\\d)"));
    QRegularExpressionMatch m = padded.match(t);
    if (!m.hasMatch()) m = loose.match(t);
    if (!m.hasMatch()) return false;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!d.isValid()) return false;
    // The card: the last 8 characters, after the date.
    if (t.size() - 8 < m.capturedEnd(0)) return false;
    const QString card = t.right(8);
    for (QChar c : card)
        if (c.unicode() > 127 || !c.isLetterOrNumber()) return false;
    punch->date = d.toString(QStringLiteral("yyyy-MM-dd"));
    punch->card = card;
    return true;
}

PunchFile parsePunches(const QByteArray& bytes) {
    PunchFile f;
    const QString text = decodeTextFile(bytes);
    QSet<QString> seen;
    qsizetype start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        Punch p;
        if (!parsePunchLine(line.toString(), &p)) {
            f.garbled.push_back({lineNo, line.left(200).toString()});
            continue;
        }
        ++f.punchLines;
        const QString key = p.date + QLatin1Char('|') + p.card;
        if (seen.contains(key)) continue;
        seen.insert(key);
        f.punches.push_back(p);
    }
    f.lines = lineNo;
    return f;
}

PunchFile stagePunches(Database& db, const QByteArray& bytes) {
    PunchFile f = parsePunches(bytes);
    Transaction tx(db);
    db.exec(QStringLiteral("delete from tempkq"));
    db.exec(QStringLiteral("delete from tempkqtotal"));
    Statement st = db.prepare(QStringLiteral("insert into tempkq(kqsj,kqid) values(?,?)"));
    for (const Punch& p : f.punches) {
        st.reset();
        st.bindAll({p.date, p.card});
        st.run();
    }
    db.exec(QStringLiteral("insert into tempkqtotal(kqid,kqts) select kqid,count(kqid) as kqtsc from tempkq group by kqid"));
    tx.commit();
    return f;
}

QVector<QPair<QString, int>> stagedTotals(Database& db) {
    QVector<QPair<QString, int>> out;
    for (const Row& r : db.query(QStringLiteral("select kqid,kqts from tempkqtotal order by kqid")))
        out.push_back({r.text(QStringLiteral("kqid")), int(r.integer(QStringLiteral("kqts")))});
    return out;
}

QString cardKey(const QString& card) {
    QString t = card;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    t = t.right(8);
    int i = 0;
    while (i < t.size() - 1 && t[i] == QLatin1Char('0')) ++i;
    return t.mid(i).toUpper();
}

MatchResult matchStaged(Database& db, int month, const AttendanceMode& mode) {
    if (month < 1 || month > 12) throw std::invalid_argument("month out of range");
    MatchResult res;
    res.month = month;
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));

    // Days per card in the month (the staged dates are "yyyy-MM-dd").
    QHash<QString, int> days;        // by cardKey
    QHash<QString, QString> cardOf;  // cardKey -> card as punched
    QStringList order;
    for (const Row& r : db.query(
             QStringLiteral("select kqid,count(*) as n from tempkq where substr(kqsj,6,2)=? group by kqid order by kqid"), {mm})) {
        const QString card = r.text(QStringLiteral("kqid"));
        const QString key = cardKey(card);
        if (!days.contains(key)) order << key;
        days[key] += int(r.integer(QStringLiteral("n")));
        cardOf.insert(key, card);
    }
    res.otherMonthPunches =
        int(db.scalar(QStringLiteral("select count(*) from tempkq where substr(kqsj,6,2)<>? or kqsj is null"), {mm}).toLongLong());

    QSet<QString> used;
    for (const Row& r : db.query(QStringLiteral(
             "select xh,xm,bj,kqcode from yeda where isly=0 and kqcode is not null and trim(kqcode)<>'' order by bj,xh,id"))) {
        const QString card = r.text(QStringLiteral("kqcode")).trimmed();
        const QString key = cardKey(card);
        if (days.contains(key)) {
            MatchedChild m;
            m.xh = r.text(QStringLiteral("xh"));
            m.xm = r.text(QStringLiteral("xm"));
            m.bj = r.text(QStringLiteral("bj"));
            m.card = card;
            m.days = std::min(days.value(key), kMaxDays);
            m.value = mode.presence ? m.days : std::max(0, mode.fullDays - m.days);
            m.value = std::clamp(m.value, 0, kMaxDays);
            res.matched.push_back(m);
            used.insert(key);
        } else {
            res.unpunched.push_back({r.text(QStringLiteral("xh")), r.text(QStringLiteral("xm")), r.text(QStringLiteral("bj")), card});
        }
    }
    for (const QString& key : order)
        if (!used.contains(key)) res.unknownCards.push_back({cardOf.value(key), days.value(key)});
    return res;
}

int writeMatched(Database& db, const MatchResult& match) {
    Transaction tx(db);
    int changed = 0;
    for (const MatchedChild& m : match.matched) changed += setCount(db, m.xh, match.month, m.value);
    tx.commit();
    return changed;
}

}  // namespace xm::attendance
