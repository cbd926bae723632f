#pragma once
// The goods query windows: the intake log (物品登记查询), the issue vouchers
// (物品领取查询) and the statistics of a period (物品分类统计).
#include <QDialog>

#include "report/report.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class WidthMemory;

class Tfrm_wpaddlog : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_wpaddlog(Session& session, QWidget* parent = nullptr);
    void find();          // 查找
    void printList();     // 打印列表
    QString exportList(); // 导出...
    bool preparePrint(report::Report& r, QString* error = nullptr);

    QLineEdit* keyword;
    QTableWidget* grid;
    QPushButton *btnExport, *btnPrint, *btnFind;

private:
    WidthMemory* widths_;
};

class Tfrm_wplqcx : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_wplqcx(Session& session, QWidget* parent = nullptr);
    ~Tfrm_wplqcx() override;
    void rebuild();       // the voucher summaries, behind the wait indicator
    void find();
    void printList();
    QString exportList();
    bool preparePrint(report::Report& r, QString* error = nullptr);
    // 补打领取单: the voucher of the selected row printed again on the receipt
    // printer (a voucher whose first print failed). Returns its number, or
    // empty (with a message) when no row is selected.
    QString reprintVoucher();

    QLineEdit* keyword;
    QTableWidget* grid;
    QPushButton *btnExport, *btnPrint, *btnFind, *btnReprint;

protected:
    void done(int r) override;

private:
    WidthMemory* widths_;
    bool cleared_ = false;
};

class Tfrm_wpfltj : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_wpfltj(Session& session, QWidget* parent = nullptr);
    void compute();       // 开始统计
    void printList();
    QString exportList();

    QDateEdit *from, *to;
    QTableWidget* grid;
    QPushButton *btnExport, *btnPrint, *btnStart;

private:
    WidthMemory* widths_;
};

}  // namespace xm
