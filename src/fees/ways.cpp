#include "fees/ways.h"

#include "common/config.h"
#include "common/inifile.h"

namespace xm {

QStringList waysInUse(const IniFile& ini) {
    const QStringList all = paymentWays();
    QStringList named;
    for (const QString& part : cfg::fkfs(ini).split(QLatin1Char(','), Qt::SkipEmptyParts)) named << part.trimmed();
    QStringList out;
    for (const QString& w : all)
        if (named.contains(w)) out << w;
    return out.isEmpty() ? all : out;
}

void setWaysInUse(IniFile& ini, const QStringList& ways) {
    QStringList kept;
    for (const QString& w : paymentWays())
        if (ways.contains(w)) kept << w;
    if (kept.isEmpty()) kept = paymentWays();
    cfg::setFkfs(ini, kept.join(QLatin1Char(',')));
}

bool isPaymentWay(const QString& way) { return paymentWays().contains(way); }

QString countedWay(const QString& jffs) {
    const QString w = jffs.trimmed();
    return isPaymentWay(w) ? w : QStringLiteral("刷卡");
}

void WaySplit::add(const QString& jffs, Money due, Money received, int count) {
    if (sums_.isEmpty())
        for (const QString& w : paymentWays()) sums_.push_back(WayTotal{w, 0, {}, {}});
    const QString w = countedWay(jffs);
    for (WayTotal& t : sums_)
        if (t.way == w) {
            t.count += count;
            t.due += due;
            t.received += received;
            return;
        }
}

QVector<WayTotal> WaySplit::totals() const {
    QVector<WayTotal> out;
    const QStringList ways = paymentWays();
    for (int i = 0; i < ways.size(); ++i) {
        const WayTotal t = of(ways[i]);
        if (i < 2 || t.count > 0) out << t;
    }
    return out;
}

WayTotal WaySplit::of(const QString& way) const {
    for (const WayTotal& t : sums_)
        if (t.way == way) return t;
    return WayTotal{way, 0, {}, {}};
}

}  // namespace xm
