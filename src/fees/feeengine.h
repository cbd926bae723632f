#pragma once
// The monthly fee computation: for one child and one month, which fee items
// apply, which are due, which are already paid and what each one costs (meal
// fee by days, refund for absent days, childcare fee reduced for low
// attendance). One engine, compute_month_fees, carries every rule; the fee
// screen, the arrears query, the class payment status and the overview read
// its result through the thin front-ends below. No widgets here.
//
// Every call reads the child and its payment lines afresh. The fee items of
// the month are kept between calls (one copy per thread, for the connection
// they were read from) and read again whenever the file's content may have
// changed (Database::contentStamp); the settings are read again when the
// settings file changed (its revision).
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <optional>

#include "common/money.h"
#include "db/database.h"

namespace xm {

class Database;
class IniFile;

namespace fees {

// The settings the computation reads (config/Config.ini), with their defaults.
struct FeeSettings {
    bool normalCharging = true;  // sfms/values: true 正常收费, false 开学收费
    bool presenceMode = true;    // qqts/kqfs (kqlb): true 出勤 (counts are days present), false 缺勤
    int fullDays[13] = {0, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21};  // qqts/1..12, index 1..12
    int type = 1;     // byf/type: childcare rule 1..5
    int values1 = 0;  // byf/values1: day limit of the pro-rata rule
    int values2 = 0;  // byf/values2: day limit of the percentage rule
    int values3 = 0;  // byf/values3: day limit of the per-day rule
    int je1 = 0;      // byf/je1: yuan per attended day
    int byfbl = 0;    // byf/byfbl: percentage of the percentage rule, 0 = 100 %
    // sfms/ksyf: the first day of the month the kindergarten started using
    // the program; invalid (the key missing): no such limit.
    QDate start;

    // Reads the keys above; a missing key or one that is not an integer reads as its default.
    static FeeSettings fromIni(const IniFile& ini);
};

// Kind of a fee item, decided by words in its name.
enum class FeeKind {
    Meal,        // "伙食费": charged by days
    FlatMeal,    // "伙食月费" (without "伙食费"): a fixed monthly amount, never ticked by itself
    MealRefund,  // "伙食退费": refund for absent days
    Childcare,   // "保育费": reduced for low attendance, discounted per child
    Plain,       // neither "伙食" nor "保育": the stored amount
    Unpriced,    // "伙食"/"保育" but none of the above: no amount
};

// Which childcare case decided the amount (Childcare lines only).
enum class ChildcareCase {
    None,          // not a childcare line
    Full,          // attended days above the threshold: the full fee (discounted)
    NoAttendance,  // attended days below 1: "0" in 正常收费, the full fee in 开学收费
    ProRata,       // rule 1: fee / full days * attended days
    Percentage,    // rule 2: fee * byfbl %
    PerDay,        // rule 3: attended days * je1
    Rule4Percentage,
    Rule4ProRata,
    Rule5Percentage,
    Rule5PerDay,
    NoFullDays,    // rule 1 / rule 4 pro rata with the month's full days set to 0: charged as Full
};

// One line of the result, one per fee item that applies to the child's grade.
struct FeeItemLine {
    QString sfbm;       // item code
    QString sfxm;       // item name
    QString sflx;       // fee cycle (收费周期)
    QString yybj;       // grade the item applies to, or "全部年级"
    Money sfje;         // stored amount S
    FeeKind kind = FeeKind::Plain;
    ChildcareCase childcareCase = ChildcareCase::None;
    // 收费金额: whole yuan, a negative refund, the stored amount or 0; none
    // when the line has no amount.
    std::optional<Money> amount;
    // The engine's value before rounding to whole yuan (negative for a
    // refund; 0 where nothing was worked out), to ten-thousandths;
    // unroundedExact is false when the exact value has more decimals.
    Money unrounded;
    bool unroundedExact = true;
    bool charged = false;  // column a<M> of the item is "是"
    bool listed = false;   // the code is an element of the child's sfgl list
    bool paid = false;     // a jflsb line exists for (sfbm, xh, year, month)
    bool ticked = false;   // selected for payment (是否收取)

    bool hasAmount() const { return amount.has_value(); }
    // 收费金额 as shown: "400", "-45", "7.5", "0", or empty when there is none.
    QString amountText() const { return amount ? amount->toPlain() : QString(); }
    // 收费项目 column text: sfbm + "|" + sfxm.
    QString itemText() const { return sfbm + QLatin1Char('|') + sfxm; }
};

// The result of one computation.
struct FeeComputation {
    bool hasItems = false;    // false: sfxm has no row ("请设置收费项目"); lines is empty
    bool childFound = false;  // false: unknown xh, child fields read as empty / 0
    QString xh, xm, nj, sfgl;
    QDate date;               // the date passed in
    int Y = 0, M = 0, P = 0;  // year and month of date, previous calendar month
    QString caption;          // xm + "yyyy年m月" + "缴费详情"

    // Working values.
    int R = 0;   // recorded days (column a<P>; 0 in 开学收费)
    int F = 0;   // full-attendance days
    int A = 0;   // attended days
    int zklHundredths = 0;  // Z, the discount, in hundredths (8.5 -> 850); 0 = none
    int byfbl = 0;          // Q = byfbl / 100, or 1 when byfbl is 0
    int J = 0;              // je1
    int T = 1;              // byf/type
    int H = 0;              // threshold of the childcare rule
    int values1 = 0, values2 = 0, values3 = 0;  // day limits of the rules (byf/values1..3)
    bool normalCharging = true;
    bool presenceMode = true;

    // Fee screen order: ticked lines first (table order kept inside each
    // group), unticked after them.
    QVector<FeeItemLine> lines;

    // Sum of the ticked non-blank amounts (应收) and of the magnitudes of the
    // ticked negative amounts (the refund total, jmje).
    Money due;
    Money refund;

    double zkl() const { return zklHundredths / 100.0; }  // display only
};

// The engine. Reads sfxm, the child's yeda row and the jflsb lines of the
// month (bound parameters, indexed look-ups).
FeeComputation compute_month_fees(Database& db, const FeeSettings& settings, const QString& xh, const QDate& date);
FeeComputation compute_month_fees(Database& db, const IniFile& ini, const QString& xh, const QDate& date);

// ---- Helpers for the fee screen --------------------------------------------

struct FeeTotals {
    Money due;
    Money refund;
};
// Sum over the ticked lines with a non-blank amount; refunds are the
// magnitudes of the negative amounts.
FeeTotals sumTicked(const QVector<FeeItemLine>& lines);
// Ticked lines first, unticked after, each group keeping its order.
void orderTickedFirst(QVector<FeeItemLine>& lines);
// True when the child's month is marked "本月不收费" (a jfjl marker row):
// nothing of it is owed.
bool isFreeMonth(Database& db, const QString& xh, int year, int month);
// True when a payment line exists for the item, child and month.
bool isPaid(Database& db, const QString& sfbm, const QString& xh, int year, int month);

// Whether (year, month) lies before the month the kindergarten started using
// the program: nothing of such a month is ever owed (no arrears, reminder,
// notice or earlier month anywhere).
bool beforeStart(const FeeSettings& s, int year, int month);

// ---- Front-ends ---------------------------------------------------------------

// Fee screen (jsjfje): the computation as the details list shows it
// (lines ordered, ticks, due and refund). The screen shows
// "请设置收费项目" (caption "信息提示") when hasItems is false.
FeeComputation jsjfje(Database& db, const IniFile& ini, const QString& xh, const QDate& date);

// Arrears query (get_yeqfqk of the arrears screen): unpaid candidates only;
// nothing for a month marked "本月不收费" or before the start month. Owing
// means more than zero: a child whose unpaid items come to 0 owes nothing.
// The opening balance still owed (期初欠费) is listed as an item of its own.
struct ArrearsResult {
    bool owes = false;  // the unpaid items (and opening balance) of the month come to more than 0
    int attended = 0;   // A
    QString total;      // "350元": the sum of the amounts the items show
    QString items;      // " 伙食费:210元 保育费:400元"
};
ArrearsResult get_yeqfqk_arrears(Database& db, const IniFile& ini, const QString& xh, const QDate& date);

// Class payment status (get_yeqfqk of the class status screen): paid items included.
struct ClassStatusResult {
    QString total;  // "350"
    QString items;
};
ClassStatusResult get_yeqfqk_class(Database& db, const IniFile& ini, const QString& xh, const QDate& date);

// Whole-kindergarten overview (get_yejf): the total due, unrounded, as plain
// number text ("1268.5"; "0" when nothing is due).
QString get_yejf(Database& db, const IniFile& ini, const QString& xh, const QDate& date);

// ---- Many children, one month ------------------------------------------------

// The inputs shared by every child of one month, read once: the fee items and
// the codes paid per child for the month. The list screens and the overview
// compute a whole class or kindergarten from one batch; each child's row is
// read by the caller (columns childColumns()) in the same query that selects
// the children.
// One fee item as the computation reads it for a month (a<M> = "是": charged).
struct FeeItemInput {
    QString sfbm, sfxm, sflx, yybj;
    QVariant sfje;  // stored amount (NULL when empty)
    bool charged = false;
    // Derived once: the kind by the name, the stored amount as text and as money.
    FeeKind kind = FeeKind::Plain;
    QString stored;
    Money amount;
};
QVector<FeeItemInput> readFeeItems(Database& db, int month);

struct MonthBatch {
    FeeSettings settings;
    QDate date;
    QVector<FeeItemInput> items;
    // The codes paid for (Y, M), a child's next to each other: paidOf[xh] is
    // the range [first, end) of the child's codes in paidCodes. Flat, so
    // that thousands of children cost no set each.
    QVector<QString> paidCodes;
    QHash<QString, QPair<int, int>> paidOf;
    QSet<QString> freeMonth;             // xh of the children whose month is marked "本月不收费"
    QHash<QString, Money> openingOwed;   // the opening balances still owed, by xh (the arrears list)

    static MonthBatch load(Database& db, const FeeSettings& settings, const QDate& date);
    // The yeda columns the computation reads ("xh,xm,nj,bj,sfgl,zkl,email,a<P>").
    QString childColumns() const;
};
ArrearsResult get_yeqfqk_arrears(const MonthBatch& batch, const Row& child);
ClassStatusResult get_yeqfqk_class(const MonthBatch& batch, const Row& child);
// The overview total of the child, unrounded.
Money get_yejf(const MonthBatch& batch, const Row& child);

// The fee screen's computation of the child (its lines, ticks, due and
// refund, as compute_month_fees gives them) from the batch, for a child's
// row read with childColumns(). A month before the start month (the batch
// holds no items) has nothing.
FeeComputation compute_month_fees(const MonthBatch& batch, const Row& child);

// A child's row as the batch computations read it, in plain fields.
struct BatchChild {
    QString xh, xm, nj, bj, sfgl, email;
    QVariant zkl;
    int64_t recorded = 0;  // the previous month's attendance column
    // The row a statement selecting MonthBatch::childColumns() stands on.
    static BatchChild read(const Statement& st);
};
Money get_yejf(const MonthBatch& batch, const BatchChild& child);

}  // namespace fees
}  // namespace xm
