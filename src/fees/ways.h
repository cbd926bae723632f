#pragma once
// The ways of payment an office takes (the shared setting [sfms] fkfs, edited
// in 系统设置) and how the stored way of a payment (jffs) counts in sums: the
// settlement, the statistics.
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/money.h"
#include "fees/payments.h"

namespace xm {

class IniFile;

// The ways the screens offer, in the order of paymentWays(): those the
// setting names. Every way when the setting is missing, empty or names none
// of them.
QStringList waysInUse(const IniFile& ini);
// Stores the ways in use (unknown texts are left out; none at all stores every way).
void setWaysInUse(IniFile& ini, const QStringList& ways);

// Whether way is one of paymentWays() (as written, no blanks around it).
bool isPaymentWay(const QString& way);

// The way a stored jffs counts under: itself, blanks trimmed, when it is one
// of paymentWays(); any other text as 刷卡, as older data always counted
// everything that was not cash.
QString countedWay(const QString& jffs);

// Payments summed per way.
struct WayTotal {
    QString way;
    int count = 0;
    Money due;       // jfje
    Money received;  // ssje
};
class WaySplit {
public:
    // count payments of way jffs, together due and received.
    void add(const QString& jffs, Money due, Money received, int count = 1);
    // 现金 and 刷卡 always (as the older two-way sums did), then every other
    // way with a payment, in the order of paymentWays().
    QVector<WayTotal> totals() const;
    // The total of one way (zero when none).
    WayTotal of(const QString& way) const;

private:
    QVector<WayTotal> sums_;  // in the order of paymentWays()
};

}  // namespace xm
