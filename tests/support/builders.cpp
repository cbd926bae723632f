#include "support/builders.h"

#include "db/database.h"

namespace xm::test {

namespace {
QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
}  // namespace

void addFeeItem(Database& db, const QString& sfbm, const QString& sfxm, std::optional<Money> sfje,
                const QString& yybj, const QString& months) {
    Params p{sfbm, sfxm, QStringLiteral("月"), sfje ? QVariant::fromValue(*sfje) : QVariant(), yybj};
    QString cols = QStringLiteral("sfbm,sfxm,sflx,sfje,yybj");
    QString marks = QStringLiteral("?,?,?,?,?");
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
    for (const auto& [month, count] : c.days) {
        cols += QStringLiteral(",a%1").arg(month);
        marks += QStringLiteral(",?");
        p << count;
    }
    db.exec(QStringLiteral("insert into yeda(%1) values(%2)").arg(cols, marks), p);
}

}  // namespace xm::test
