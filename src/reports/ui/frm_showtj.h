#pragma once
// 综合统计: the fee income table of a year or month (items x grades) and the
// attendance rate per class, each with a chart beside it.
#include <QWidget>

#include "reports/statistics.h"

class QChartView;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace xm {

class Session;

class WidthMemory;

class Tfrm_showtj : public QWidget {
    Q_OBJECT
public:
    Tfrm_showtj(Session& session, QWidget* parent = nullptr);

    // A year was chosen: the year's table. It opens on this month's table,
    // and the table shown is read again when payments change.
    void sfyChange();
    void sfmChange();  // a month was chosen
    void showsftj(const QString& period, const QString& periodName);
    void startAttendance();  // 开始统计
    void printIncome();
    QString exportIncome();
    void printAttendance();
    QString exportAttendance();
    void closeScreen();

    const reports::IncomeTable& income() const { return income_; }
    QString incomeTitle() const { return incomeTitle_; }

    QTabWidget* pages;
    QComboBox *sfy, *sfm, *jtyf;
    QTableWidget *sftjgrid, *tjqkgrid;
    QChartView *incomeChart, *attendanceChart;
    QPushButton *btnIncomePrint, *btnIncomeExport, *btnIncomeChart, *btnIncomeClose;
    QPushButton* btnPapers;  // 缴费通知单/证明 of a class, a grade or all
    QPushButton* btnReconcile;  // 收款对账: fees paid by transfer, from a statement
    QPushButton *btnStart, *btnAttPrint, *btnAttExport, *btnAttChart, *btnAttClose;

private:
    reports::IncomeTable income_;
    QString incomeTitle_;
    WidthMemory* attendanceWidths_ = nullptr;
    bool wholeYear_ = false;  // the table shown is of the year chosen (else of its month)
    Session& session_;
};

}  // namespace xm
