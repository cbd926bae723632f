#pragma once
// Basic data: grades (nj), classes (bj), charging periods (sflx) and fee
// items (sfxm), edited as whole tables in one grid per page. Loading, saving,
// the delete rules and the fee-code checks, without widgets.
#include <QString>
#include <QStringList>
#include <QVector>

namespace xm {

class Database;

namespace basicdata {

enum Page { Grades = 0, Classes = 1, Periods = 2, FeeItems = 3 };
constexpr int kPageCount = 4;

// Columns of the fee item page.
enum FeeColumn { FeeCode = 0, FeeName = 1, FeeAmount = 2, FeePeriod = 3, FeeNote = 4, FeeJanuary = 5,
                 FeeDecember = 16, FeeGrade = 17, FeePrintGroup = 18 };
constexpr int kMaxFeeCodeLength = 10;

struct PageInfo {
    QString listText;     // entry of the page list, e.g. "年级设置"
    QString table;
    QStringList headers;  // grid header texts
    QStringList columns;  // table columns in grid order
    QString status;       // status panel text, e.g. "当前操作：年级设置"
};
const PageInfo& pageInfo(int page);

using GridRows = QVector<QStringList>;

// The page's table as grid texts, one row per table row in the table's order;
// amounts as plain decimal yuan ("350", "12.5"), an empty amount as "".
GridRows loadPage(Database& db, int page);

struct SaveResult {
    bool ok = false;
    // Set when the input was refused before anything was changed; empty when
    // the database failed and everything was rolled back.
    QString message;
    QString caption;
    int saved = 0;  // rows written
};
// Replaces the whole table of the page by the grid rows, in one transaction.
// Rows whose first cell is blank are left out. The input is checked first
// (fee codes of at most ten characters, amounts that are numbers); a refused
// input or a failing statement leaves the table as it was.
SaveResult savePage(Database& db, int page, const GridRows& rows);

// Whether an active child's fee-item list contains the code (a substring test
// on the stored list, as the lists are searched everywhere).
bool feeCodeInUse(Database& db, const QString& code);

struct DeleteResult {
    bool removeRow = false;  // take the row out of the grid
    QString message;         // shown when not empty
    QString caption;
};
// The delete button on a grid row of the page: grades and classes are deleted
// at once unless active children use them; periods and fee items leave the
// table to the next save (a fee item in use is refused).
DeleteResult deleteRow(Database& db, int page, const QStringList& row);

// Removes a fee code from the fee-item lists of the active children of the
// grade (all active children when the grade text contains "全部"), in one
// transaction. Returns the number of children changed.
int removeFeeCodeFromChildren(Database& db, const QString& code, const QString& grade);

// Choices of the drop-down editors (grades: children::gradeNames).
QStringList periodNames(Database& db);
QStringList feeNoteChoices();     // "不退费", "按缺勤退费"
QStringList yesNoChoices();       // "是", "否"
QStringList printGroupChoices();  // "1" .. "10"
QStringList feeGradeChoices(Database& db);  // "全部年级" and the grades

}  // namespace basicdata
}  // namespace xm
