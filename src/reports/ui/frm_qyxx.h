#pragma once
// 全园信息: the overview of a month (children and total due per grade, with a
// chart of due against received) and the class payment status, one of the two
// shown in the content panel; the month is chosen with twelve radio buttons.
#include <QWidget>

#include "reports/overview.h"

class QChartView;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_showjfqk;

// 全园情况: the overview lines and the chart beside them.
class Tfrm_showqyqk : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_showqyqk(QWidget* parent = nullptr);
    void show(const reports::Overview& o);
    QTableWidget* Grid;
    QChartView* chart;
};

class Tfrm_qyxx : public QWidget {
    Q_OBJECT
public:
    Tfrm_qyxx(Session& session, QWidget* parent = nullptr);
    ~Tfrm_qyxx() override;

    int y = 0, m = 0;
    int flb = 1;  // 1 overview, 2 class payment status

    void chooseMonth(int month);
    void showOverview();     // 查看全园信息
    void showPayments();     // 查看收费情况
    void printCurrent();
    QString exportCurrent();
    QString exportChart();
    void closeScreen();
    QTableWidget* currentGrid() const;
    const reports::Overview& overview() const { return overview_; }

    QPushButton *btnOverview, *btnPayments, *btnExport, *btnPrint, *btnChart, *btnClose;
    QRadioButton* monthcheck[13] = {};
    QStackedWidget* panel;
    Tfrm_showqyqk* frm_showqyqk = nullptr;
    Tfrm_showjfqk* frm_showjfqk = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    reports::Overview overview_;
    bool shown_ = false;
    Session& session_;
};

}  // namespace xm
