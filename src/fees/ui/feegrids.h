#pragma once
// The three grids of the fee collection screen, made and filled here so that
// the screen itself only lays them out and forwards what the user does: the
// month's fee lines (details), the months still open (arrears) and the
// payments of the year (history).
#include <QString>
#include <QVector>
#include <array>
#include <functional>

#include "fees/feeengine.h"
#include "fees/history.h"

class QBoxLayout;
class QGroupBox;
class QLineEdit;
class QWidget;
class QObject;
class QPushButton;
class QTableView;
class QTableWidget;
class QTableWidgetItem;

namespace xm {
class ChildListModel;
struct FoundChild;
}

namespace xm::feegrids {

// The children found, one row each, chosen with the search box's Up and Down.
QTableView* makeChildList(ChildListModel* model);
// Sized from the header and the rows read at once, never from every child found.
void fitChildList(QTableView* view, const QVector<FoundChild>& rows, int columns);

// Columns of the details grid.
enum DetailCol { ColNo = 0, ColItem, ColCycle, ColAmount, ColTick };

// A group box caption cut short (whole text in the tooltip), so that a name
// of hundreds of characters never widens the screen.
void setElidedTitle(QGroupBox* box, const QString& text);

// A push button with its tooltip.
QPushButton* button(const QString& caption, const QString& tip = {});
// A money field, right-aligned, showing "0"; read-only unless editable.
QLineEdit* moneyBox(bool editable);
// grid in a group box captioned title.
QGroupBox* boxed(QWidget* grid, const QString& title);
// The fee screen laid out for 1024 × 768 and up: the top bar; the search box
// and the children list on the left, this payment's details beside them
// with every column in sight; the history below with the arrears at its right.
void layOutScreen(QWidget* screen, QBoxLayout* topBar, QWidget* search, QWidget* children, QWidget* details,
                  QWidget* history, QWidget* arrears);

// A read-only cell with its text in the middle.
QTableWidgetItem* centred(const QString& text);

// The details grid: 序号 收费项目 收费周期 收费金额 是否收取, the tick drawn in
// the middle of its cell, the amount edited as a decimal number.
QTableWidget* makeDetailsGrid();
// Fills it with lines; a line is hidden when hideUnticked and it is not
// ticked; typedAmount(row) tells which amounts may be typed.
void fillDetails(QTableWidget* grid, const QVector<fees::FeeItemLine>& lines, bool hideUnticked,
                 const std::function<bool(int)>& typedAmount);
// Every column in sight and the grid at least that wide.
void fitDetailsWidth(QTableWidget* grid);

// The box around the details: the grid, the "why" button under it, the row
// of the ways of payment (when given), then the money fields 现金 应收 /
// 实收 找零 with the two pay buttons beside them.
QGroupBox* makeDetailsBox(QTableWidget* details, QPushButton* why, const std::array<QLineEdit*, 4>& money,
                          const std::array<QPushButton*, 2>& pay, QWidget* ways = nullptr);

// The arrears grid (欠费年月, 操作) as wide as its two columns.
QTableWidget* makeArrearsGrid();
// One row per open month of year, with the links "0,xh,date" (补收欠费) and
// "1,xh,date" (本月不收费) handed to onLink.
void fillOpenMonths(QTableWidget* grid, const QString& xh, const QVector<int>& months, int year, QObject* receiver,
                    const std::function<void(const QString&)>& onLink);

// The history grid (序号 小票号 缴费金额 缴费时间 缴费方式 操作).
QTableWidget* makeHistoryGrid();
// One row per payment with the links "lsh-p" (补打小票) and "lsh-d" (删除)
// handed to onLink, and a footer with the total. Returns the rows filled.
int fillHistory(QTableWidget* grid, const QVector<HistoryEntry>& rows, QObject* receiver,
                const std::function<void(const QString&)>& onLink);
// Takes payment lsh out of the history of *rows rows (the last one is
// emptied instead) and adds up the footer again.
void removeFromHistory(QTableWidget* grid, int* rows, const QString& lsh);

}  // namespace xm::feegrids

namespace xm {
// "### ### ##0" display of the money fields: whole yuan grouped by threes with spaces.
QString moneyFieldText(Money m);
}  // namespace xm
