#pragma once
// 期初欠费: what a family already owed when the kindergarten started using the
// program, kept with the child (yeda.qcqf, Money; empty or 0: none). It is
// paid once, by a payment with one line under its own code (QCQF, named
// 期初欠费); from then on it is never owed again. Until then the arrears
// list, the notices and the fee screen's arrears panel show it beside the
// months. No widgets here.
#include <QHash>
#include <QString>

#include "common/money.h"

namespace xm {

class Database;

namespace fees {

// The code and name of the payment line that pays an opening balance.
QString openingBalanceCode();
QString openingBalanceName();

// The opening balance of xh still owed: the stored amount while no payment
// line of the child pays it, otherwise (and when none or not above 0) 0.
Money openingBalanceOwed(Database& db, const QString& xh);
// The opening balances still owed (above 0) of every child, by xh.
QHash<QString, Money> openingBalancesOwed(Database& db);

}  // namespace fees
}  // namespace xm
