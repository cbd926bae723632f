#pragma once
// The goods store: categories (wplbb), items with their stock (kcb), intake
// (addwplog), issue vouchers (wplqlsb, summaries in templqwpxd) and the
// statistics of a period. Plain logic over the database; the screens in
// goods/ui/ gather input and show what these routines return or refuse.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <stdexcept>

#include "common/money.h"
#include "db/database.h"

namespace xm {

namespace report { class Report; }

namespace goods {

// A request refused with a message for the user (nothing was written).
// field names the input the screen should put the cursor in (may be empty).
class Refused : public std::runtime_error {
public:
    Refused(const QString& text, const QString& caption, const QString& field = {})
        : std::runtime_error(text.toStdString()), text_(text), caption_(caption), field_(field) {}
    const QString& text() const { return text_; }
    const QString& caption() const { return caption_; }
    const QString& field() const { return field_; }

private:
    QString text_, caption_, field_;
};

// ---------------------------------------------------------------- categories

struct Category {
    QString bm;  // four digits
    QString mc;
    QString entry() const { return bm + QLatin1Char('-') + mc; }  // "0001-文具"
};

constexpr int kCategoryNameMax = 20;  // wplbb.mc

// Categories in table order.
QVector<Category> categories(Database& db);
// The entries "code-name" of every category, in table order.
QStringList categoryEntries(Database& db);
// The category code of an entry "code-name": its first four characters.
inline QString codeOfEntry(const QString& entry) { return entry.left(4); }

// New category. Refused (caption "操作提示" or "警告"): blank code or name, a
// code that is not exactly four digits, a name over 20 characters, a code
// that exists already ("物品类别编号已存在！").
void addCategory(Database& db, const QString& code, const QString& name);
// Renames a category; refused for a blank or too long name. False when no
// category has that code.
bool renameCategory(Database& db, const QString& code, const QString& name);
// Deletes a category without items; refused while items of it exist.
bool deleteCategory(Database& db, const QString& code);

// ---------------------------------------------------------------- items

struct Item {
    QString hwbm, hwmc, hwgg, jldw;
    Money cgj;
    qint64 kcl = 0;
    QString spms;
};

// What the item editor gathers; price as typed.
struct ItemInput {
    QString category;  // category code (four digits)
    QString name, hwgg, unit, price, description;  // hwgg: 物品规格
};

// The goods list, purchase price highest first. category empty = every
// category; keyword empty = every name.
QVector<Item> listItems(Database& db, const QString& category = {}, const QString& keyword = {});
std::optional<Item> item(Database& db, const QString& code);

// Checks an editor's input (in the editor's order, caption "信息提示") and
// returns the price. Refused with the editor's messages.
Money checkItemInput(const ItemInput& in);
// New item (stock 0) with the next code of its category (getspid); returns the code.
QString addItem(Database& db, const ItemInput& in);
// Changes an item. Moving it to another category keeps its running number
// (01020003 -> 01050003) unless that code is taken there, in which case it
// gets the next free code of the new category. Returns the item's code
// afterwards; empty when no item had the old code.
QString updateItem(Database& db, const QString& oldCode, const ItemInput& in);
// Deletes an item without stock; refused ("物品还有库存，不能删除！", "警告")
// while it has stock. False when no item had that code.
bool deleteItem(Database& db, const QString& code);

// ---------------------------------------------------------------- quantities

constexpr qint64 kMaxQuantity = 99999999;
// A quantity typed in a grid: empty -> 0; whole numbers only. nullopt for a
// decimal, a negative or anything else.
std::optional<qint64> parseQuantity(const QString& text);

// ---------------------------------------------------------------- intake

struct IntakeLine {
    QString code, name;
    qint64 quantity = 0;
};

// Takes in every line with a quantity above 0, all in one transaction: the
// stock rises and one addwplog row is written per line, time-stamped at. A
// line whose item no longer exists is skipped and reported (its quantity
// followed by "入库失败！"); any database failure rolls the whole intake back
// and throws DbError. Returns the messages of skipped lines.
QStringList intake(Database& db, const QVector<IntakeLine>& lines, const QDateTime& at);

// ---------------------------------------------------------------- issue

struct IssueLine {
    QString code, name, unit;
    qint64 stock = 0;
    qint64 quantity = 0;
};

// Issues the lines to recipient under one voucher number, all in one
// transaction (journal rows and stock decreases). Refused: blank recipient
// ("物品获取人不能为空！"), no lines, a quantity below 1, a quantity above the
// shown or the stored stock ("有部份物品领取数量大于物品库存数量！"). A database
// failure rolls the voucher back and throws DbError. Returns the voucher number
// ("yyyyMMddHHmmsszzz" of at, one millisecond later when taken).
QString issue(Database& db, const QString& recipient, const QVector<IssueLine>& lines, const QString& handler,
              const QDateTime& at);

// The voucher summary: "铅笔(10支);橡皮(2块);".
QString voucherSummary(Database& db, const QString& lsh);

// The issue voucher on prt/wpxp.fr3; false with a message when the template
// cannot be loaded.
bool prepareVoucher(report::Report& r, Database& db, const QString& templateFile, const QString& lsh,
                    const QString& dwmc, const QDateTime& printedAt, QString* error = nullptr);

// ---------------------------------------------------------------- queries

// Intake log rows matching keyword in name or code, newest first. Columns
// 物品编码, 物品名称, 登记数量, 登记时间.
QVector<Row> intakeLog(Database& db, const QString& keyword);
// Rebuilds templqwpxd, one row per voucher, in one transaction.
void rebuildIssueSummaries(Database& db);
// Vouchers matching keyword in recipient or summary, newest first. Columns
// 领取人, 领取时间, 流水号, 领取详细单.
QVector<Row> issueQuery(Database& db, const QString& keyword);
void clearIssueSummaries(Database& db);

// ---------------------------------------------------------------- statistics

struct StatLine {
    enum Kind { Total, CategoryHead, ItemLine };
    Kind kind = ItemLine;
    QString text;  // "所有", the category name or the item name
    QString code;  // item code
    qint64 inQty = 0, outQty = 0, stock = 0;
    Money inCost, outCost, stockCost;
};

// The statistics of the period: the totals row first, then for each category
// (table order) its heading and its items (table order). Movements count
// from the start of `from` up to the start of `to` (both at 00:00:00,
// inclusive); costs at the item's current purchase price.
QVector<StatLine> statistics(Database& db, const QDate& from, const QDate& to);

}  // namespace goods
}  // namespace xm
