/*
 * Helpers that write test rows straight into the tables through plain SQL, with no fee or payment
 * logic in between. addFeeItem and addChild build one insert each, turning optional or empty
 * values into NULL. refuseWrites and dropRefusal install and remove a trigger that makes chosen
 * writes fail, written in each back end's own syntax. joinedColumn reads a query back as one text.
 */
#include "support/builders.h"

#include "db/database.h"

namespace xm::test {

namespace {
// An empty string is bound as a null QVariant, so the column gets NULL rather than ''.
QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
}  // namespace

void addFeeItem(Database& db, const QString& sfbm, const QString& sfxm, std::optional<Money> sfje,
                const QString& yybj, const QString& months) {
    // Every item gets the same value for sflx. A missing amount is bound as a null QVariant.
    Params p{sfbm, sfxm, QStringLiteral("月"), sfje ? QVariant::fromValue(*sfje) : QVariant(), yybj};
    QString cols = QStringLiteral("sfbm,sfxm,sflx,sfje,yybj");
    QString marks = QStringLiteral("?,?,?,?,?");
    // Month i fills column ai from months[i-1], so "111100001111" gives 是 to a1..a4 and a9..a12
    // and 否 to the rest. A months text shorter than twelve leaves the later months at 否.
    for (int i = 1; i <= 12; ++i) {
        cols += QStringLiteral(",a%1").arg(i);
        marks += QStringLiteral(",?");
        p << (i - 1 < months.size() && months[i - 1] == QLatin1Char('1') ? QStringLiteral("是") : QStringLiteral("否"));
    }
    db.exec(QStringLiteral("insert into sfxm(%1) values(%2)").arg(cols, marks), p);
}

void addChild(Database& db, const ChildRow& c) {
    QString cols = QStringLiteral("xh,xm,bm,nj,bj,mq,sj,sfgl,kqcode,rysj,zkl,isly");
    QString marks = QStringLiteral("?,?,?,?,?,?,?,?,?,?,?,?");
    Params p{c.xh, c.xm, orNull(c.bm), orNull(c.nj), orNull(c.bj), orNull(c.mq), orNull(c.sj), orNull(c.sfgl),
             orNull(c.kqcode), c.rysj, c.zkl, c.isly};
    // Only the months present in days get a column, so the others keep the table's default. The
    // map yields months in ascending order, and each column is added together with its value.
    for (const auto& [month, count] : c.days) {
        cols += QStringLiteral(",a%1").arg(month);
        marks += QStringLiteral(",?");
        p << count;
    }
    db.exec(QStringLiteral("insert into yeda(%1) values(%2)").arg(cols, marks), p);
}

void refuseWrites(Database& db, const QString& name, const QString& table, const QString& when,
                  const QString& message, const QString& column) {
    const QString event = column.isEmpty() ? QStringLiteral("insert") : QStringLiteral("update of ") + column;
    QString quoted = message;
    // Doubling single quotes lets the message sit inside the SQL string literal of raise.
    quoted.replace('\'', QStringLiteral("''"));
    // Without a server, a single trigger carries the condition in its when clause and aborts the
    // statement through raise(abort, ...).
    if (!db.isServer()) {
        db.exec(QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(abort,'%5'); end")
                    .arg(name, event, table, when, quoted));
        return;
    }
    // On the server the condition lives in a function named <name>_fn. It runs for each row and
    // returns new, so rows that fail the condition are written as usual.
    db.exec(QStringLiteral("create function %1_fn() returns trigger language plpgsql as $body$ begin "
                           "if %2 then raise exception '%3'; end if; return new; end $body$")
                .arg(name, when, quoted));
    db.exec(QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1_fn()")
                .arg(name, event, table));
}

void dropRefusal(Database& db, const QString& name, const QString& table) {
    if (!db.isServer()) {
        db.exec(QStringLiteral("drop trigger %1").arg(name));
        return;
    }
    // On the server, a trigger is dropped by naming its table, and the function is dropped only
    // after the trigger that calls it is gone.
    db.exec(QStringLiteral("drop trigger %1 on %2").arg(name, table));
    db.exec(QStringLiteral("drop function %1_fn()").arg(name));
}

QString joinedColumn(Database& db, const QString& sql) {
    QStringList out;
    for (const Row& r : db.query(sql)) out << r.value(0).toString();
    return out.join(',');
}

}  // namespace xm::test
