#pragma once
// Statements of money received as the tests make them: the bill files of the
// two mobile-payment services with their header and trailer lines (WeChat in
// UTF-8, Alipay in GBK), and a kindergarten of families who pay by transfer.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

#include "common/money.h"

namespace xm {
class Database;
}

namespace xm::test {

// One line of a mobile-payment bill, as its columns hold it.
struct BillLine {
    QString time;  // "2026-09-03 08:15:02"
    QString payer;
    QString amount;  // "785.50"
    QString remark;  // empty: the bill's "/"
    QString number;  // the transaction number
    QString direction = QStringLiteral("收入");
    QString type = QStringLiteral("转账");
    QString status;  // empty: the service's word for money received
    QString item;    // empty: "/" (WeChat), "转账" (Alipay)
};

// A WeChat Pay bill (微信支付账单明细): its title and summary lines, the
// column line, the lines (numbers padded with a tab as the service writes
// them). withTitle false leaves the lines above the columns out.
QByteArray weChatBill(const QVector<BillLine>& lines, bool withBom = true, bool withTitle = true);
// An Alipay bill in GBK: the present layout (支付宝交易明细, the electronic
// receipt's header, 12 columns and a trailing comma), or the older one
// (支付宝交易记录明细查询: padded fields, 16 columns, trailer lines).
QByteArray alipayBill(const QVector<BillLine>& lines, bool olderLayout = false);

// The families of the transfer tests: fee items 托管费 700 and 校车费 85.50
// every month (785.50 due a month), and count children 20260001… in class
// 小一班, each with a parent (mq) of a name no other child's or parent's
// name holds; every month before September 2026 is paid.
void addTransferFamilies(Database& db, int count);
QString familyXh(int i);          // i from 0
QString familyChildName(int i);
QString familyParentName(int i);
// The payment code of family i's September 2026.
QString familyCode(int i);
inline Money familyMonthDue() { return Money::fromCents(78550); }

}  // namespace xm::test
