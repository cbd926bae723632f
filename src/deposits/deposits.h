#pragma once
// Deposits (押金): the register yjgl (one row per deposit), the child's flag
// yjf, the three lists of the deposits screen, taking and refunding a deposit
// with its running remark, and the removal of a child's records after a refund.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/money.h"
#include "db/database.h"

namespace xm::deposits {

inline const QString kTaken = QStringLiteral("入园押金");
inline const QString kRefunded = QStringLiteral("退押金");

// Filter of the deposit list (筛选).
struct Filter {
    enum Field { None = -1, Xh = 0, Xm = 1, Bj = 2 };
    int field = None;       // 查找项目; None: no search part
    QString text;           // 查找内容 (contained anywhere)
    bool period = false;    // 时间 ticked
    QDate from, to;         // both ends included
    QString kind;           // "" (全部), 入园押金 or 退押金
};

// Deposit list columns: 学号, 姓名, 班级, 日期, 金额, 类型, 备注, 流水号.
QStringList depositHeaders();
QVector<Row> listDeposits(Database& db, const Filter& f);
// 查看未退押金名单: the deposits still held.
QVector<Row> listHeld(Database& db);
// 未交押金幼儿: children at the kindergarten without deposit (yjf "否" or
// empty): 学号, 姓名, 性别, 班级, 入园时间.
QStringList withoutHeaders();
QVector<Row> listWithoutDeposit(Database& db);

// The dialog's class list: enrolled children of class bj whose name or
// pinyin initials contain text (all with a blank text): 学号, 姓名, 班级, yjf, id.
QVector<Row> classChildren(Database& db, const QString& bj, const QString& text = {});

// What the dialog offers for a child: a refund of the one deposit held, or a
// new deposit.
struct Mode {
    bool refund = false;
    qint64 id = 0;     // yjgl row refunded (0 for a new deposit)
    QString xh, xm, bj;
    QDate date;        // refund: the deposit's date; new: today
    Money amount;      // refund: the amount held
    QString bz;        // refund: the stored remark
};
Mode chooseMode(Database& db, const QString& xh, const QString& xm, const QString& bj, const QString& yjf);

// The remark after an event: text + LF + CR + date + kind + ":" + amount + "元".
QString remarkWith(const QString& text, const QDate& date, const QString& kind, Money amount);
QString dateText(const QDate& d);

// Taking a deposit. Refused (std::invalid_argument with the message, nothing
// written) without a child or with an amount of 0 or less. Writes the row and
// sets the child's flag in one transaction.
struct Taken {
    QString lsh;
    bool flagged = false;  // the child's flag was set (a child row changed)
};
QString checkTake(const QString& xh, Money amount);
Taken take(Database& db, const QString& xh, const QString& xm, const QString& bj, const QDate& date, Money amount,
           const QString& remarkText);

// What removing a child's records deletes: the child row, its payments and lines.
struct RemovalCount {
    int children = 0, payments = 0, lines = 0;
};
RemovalCount countRemoval(Database& db, const QString& xh);
// The question asked before the removal, naming what goes.
QString removalQuestion(const QString& xh, const QString& xm, const RemovalCount& c);

// Refunding deposit row id of child xh: 类型 退押金, 金额 0, ytje = amount,
// the reason and the new remark; the child's flag back to 否; with
// removeChild the child's record, payments and payment lines go too (the
// deposit row stays; the payments are kept in the log of deleted payments,
// deleted by deletedBy). One transaction. Result: 0 = the deposit row did not
// change (nothing kept); 1 = refunded but the child's flag changed no row
// (nothing removed); 2 = done.
int refund(Database& db, qint64 id, const QString& xh, Money amount, const QString& reason, const QString& newRemark,
           bool removeChild, const QString& deletedBy = QString());

}  // namespace xm::deposits
