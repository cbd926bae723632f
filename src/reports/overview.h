#pragma once
// 全园情况: for a month, the enrolled children per grade and the total due per
// grade. The overview screen keeps the children's totals in the scratch
// table sftemp (one row per enrolled child) while it is open.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "common/money.h"

namespace xm {

class Database;
class IniFile;

namespace reports {

struct OverviewGrade {
    QString nj;
    int children = 0;
    Money total;
    bool hasRows = false;  // some child of the grade is in sftemp
    Money received;        // received for the month (fee payments and temporary receipts), for the chart
};

struct Overview {
    int year = 0, month = 0;
    int children = 0;
    Money total;
    bool hasRows = false;
    QVector<OverviewGrade> grades;  // in the order of the grade table
};

// Totals as the overview shows them: one decimal ("1268.5", "300.0"), or "0"
// when no child contributes.
QString overviewAmount(Money total, bool hasRows);

// Every enrolled child's total due for the month, summed per grade. The fee
// items, the month's payment lines and the children are read once, under one
// lock of the file. With Scratch::Fill (the overview screen) sftemp is
// refilled with the children's totals in one transaction; the command-line
// report writes nothing. progress(done, all) is called between children;
// when it returns false the work stops (sftemp is left empty) and the
// result is empty: hasRows false. Throws DbError when the database fails
// (sftemp is then left as it was).
enum class Scratch { Fill, None };
Overview computeOverview(Database& db, const IniFile& ini, int year, int month,
                         const std::function<bool(int, int)>& progress = {}, Scratch scratch = Scratch::Fill);

// Fills the received amounts of the month per grade (the chart beside the overview).
void addReceived(Database& db, Overview& o);

// The overview's lines: "在园幼儿N名", per grade "    <nj>N名", "本月应收总金额X元",
// per grade "    <nj>X元". Lines 0 and grades+1 are shown in red.
QStringList overviewLines(const Overview& o);

// The overview as one line of JSON (xinmiao-cli overview).
QString overviewJson(const Overview& o);

// Empties the scratch table (the overview screen does it when it closes).
void clearOverviewScratch(Database& db);

}  // namespace reports
}  // namespace xm
