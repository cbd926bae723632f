#pragma once
// Statements of money received (收款对账): the bill files a merchant or a
// person downloads from the two common mobile-payment services
// (微信支付账单明细, 支付宝交易明细 / 支付宝交易记录明细查询: CSV in UTF-8
// or GBK, with or without a byte-order mark, or a spreadsheet), told apart
// by their header lines, and any bank's statement (CSV or .xls/.xlsx) read through a column
// layout saved by name for every seat (dzgs). A statement becomes a list of
// lines; the lines of money received are the ones matched to the children's
// months, the others (refunds, fees, money paid out) are listed apart.
// Amounts are Money, read from the text exactly. No widgets here.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <stdexcept>

#include "common/money.h"

namespace xm {

class Database;

namespace reconcile {

// How a line of a statement counts.
enum class LineKind {
    Received,  // money received: matched to a child's month
    Refund,    // 退款: money sent back, or a payment received and refunded
    Fee,       // 手续费, 服务费
    PaidOut,   // money paid out (支出)
    Other,     // neither received nor paid (不计收支), or a transaction that did not go through
};
// "收入", "退款", "手续费", "支出", "其他".
QString lineKindText(LineKind kind);

struct StatementLine {
    int row = 0;        // the line's row in the file as an editor or a spreadsheet program shows it
    QDateTime time;     // when the money moved (midnight when the statement gives only the day)
    Money amount;       // never negative
    LineKind kind = LineKind::Received;
    QString note;       // why a line is apart, in a few words ("交易状态：已全额退款")
    QString payer;      // 交易对方 / the bank's 对方户名
    QString account;    // 对方账号
    QString remark;     // 备注 / 附言
    QString item;       // 商品, 商品说明, 摘要
    QString number;     // the transaction number; made from the line when the statement gives none
    QString merchantNumber;  // 商户单号 / 商家订单号
    QString type, status;    // 交易类型 or 交易分类, 当前状态 or 交易状态
    // The free text a family may have written a payment code into: remark,
    // item and merchant number.
    QString searchText() const;
};

struct AccountStatement {
    QString format;  // "微信支付", "支付宝" or the name of the bank's layout
    QString way;     // how its payments are recorded (jffs): 微信, 支付宝, 银行转账
    QVector<StatementLine> lines;  // every line, in the order of the file
    int count(LineKind kind) const;
    Money total(LineKind kind) const;
};

// A bank's column layout, saved by name. Columns are named by their header
// text as the statement's header row holds it (blanks and full-width
// brackets aside).
struct ColumnLayout {
    QString name;     // mc
    QString date;     // rq: the day (and time) of the line; required
    QString amount;   // je: the amount; required unless credit is named
    QString payer;    // fkr
    QString remark;   // bz
    QString number;   // jyh: the transaction number
    // sz / srz: a column telling money received from money paid out, and
    // the word it holds on lines of money received ("收入", "贷"). Without
    // it a negative amount is money paid out.
    QString direction, receivedWord;
    // dfje: a column holding only the money received (贷方发生额, 收入金额):
    // a line with an amount above 0 there is money received, the others are
    // paid out (by the amount column, when named).
    QString credit;
    QString way = QStringLiteral("银行转账");  // jffs of its payments
};

// Why a statement could not be read; message() is a sentence for the user.
class StatementError : public std::runtime_error {
public:
    explicit StatementError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The rows of a statement file as text cells, each with the row number a
// text editor (CSV) or a spreadsheet program shows.
struct StatementRows {
    QVector<QStringList> cells;
    QVector<int> rowNumbers;
};
// CSV text: fields separated by commas, quoted fields with doubled quotes and
// line breaks inside; cells as written (blanks and tabs kept).
StatementRows parseCsv(const QString& text);
// A statement file: a spreadsheet (.xls, .xlsx, told by its first bytes, the
// first worksheet) or CSV text. Throws StatementError.
StatementRows readStatementRows(const QString& file);

enum class Source { WeChat, Alipay, Other };
// Which mobile-payment bill the rows are, by their header lines and columns.
Source detectSource(const StatementRows& rows);

// Reads the lines of a mobile-payment bill (layout null) or of a bank's
// statement through layout. Throws StatementError when the rows are not a
// bill of either service (without a layout) or the layout's columns are not
// found in them.
AccountStatement readStatement(const StatementRows& rows, const ColumnLayout* layout = nullptr);
AccountStatement readStatementFile(const QString& file, const ColumnLayout* layout = nullptr);

// ---- Helpers of the layout dialog -------------------------------------------

// A cell's text as a header is compared: without blanks, tabs and quotes,
// full-width characters as their plain forms.
QString headerKey(const QString& cell);
// The row (index into rows.cells) most likely to be the header of a bank's
// statement: the first of the first rows naming a date and an amount, else
// the first with three cells or more; -1 when none.
int guessHeaderRow(const StatementRows& rows);
// The layout guessed from a header row's cells by their usual names.
ColumnLayout guessLayout(const QStringList& header);

// An amount as a statement writes it ("¥100.00", "-1,200.50", "100.00\t",
// "(5.00)"); none when it is not one.
std::optional<Money> parseStatementAmount(const QString& text);
// A time as a statement writes it ("2026-09-03 08:15:02", "2026/9/3",
// "20260903", "2026年9月3日 8:15"); invalid when it is not one.
QDateTime parseStatementTime(const QString& text);

// ---- Saved layouts (dzgs) ------------------------------------------------------

// Every layout saved, by name.
QVector<ColumnLayout> savedLayouts(Database& db);
std::optional<ColumnLayout> savedLayout(Database& db, const QString& name);
// Saves layout under its name, replacing one of that name. Throws
// StatementError when the name is empty or a required column is not named.
void saveLayout(Database& db, const ColumnLayout& layout);
// False when none of that name was saved.
bool deleteLayout(Database& db, const QString& name);

}  // namespace reconcile
}  // namespace xm
