#pragma once
// 押金管理: the deposits screen. Filters over the deposit register, the
// deposits not yet refunded, the children without deposit, print preview on
// prt/yjlb.fr3 / prt/wjyj.fr3, export, the deposit dialog and the reprint of
// a deposit receipt.
#include <QSet>
#include <QVector>
#include <QWidget>
#include <functional>

#include "db/database.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace xm {

class Session;

namespace report { class Report; }
class RowsModel;
class WidthMemory;
class Tfrm_yjedit;

class Tfrm_yjgl : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_yjgl(Session& session, QWidget* parent = nullptr);
    ~Tfrm_yjgl() override;

    void filter();          // 筛选 (and the radio buttons)
    void showHeld();        // 查看未退押金名单
    void showWithout();     // 未交押金幼儿
    void showAll();         // on show: every deposit
    void openDialog();      // 押金登记
    void previewList();     // 打印预览
    QString exportList();   // 导出...
    void reprint();         // 补打押金收据
    void closeScreen();     // 关闭
    // The list report (yjlb.fr3 or wjyj.fr3 by bblb); false with a message on a template problem.
    bool prepareReport(report::Report& r, QString* error = nullptr);

    int bblb = 0;  // 0: the list shows deposits; 1: children without deposit
    const QVector<Row>& rows() const;

    QComboBox* sComboBox1;   // 查找项目
    QLineEdit* findText;     // 查找内容
    QCheckBox* chkTime;      // 时间
    QDateEdit *dateFrom, *dateTo;
    QRadioButton *rbAll, *rbTaken, *rbRefunded;
    QPushButton *sSpeedButton1, *sSpeedButton3, *sSpeedButton5, *sSpeedButton6, *sSpeedButton2, *sSpeedButton7,
        *sSpeedButton9, *btnClose;
    QTableView* DBAdvGrid1;
    RowsModel* model;

private:
    void fill(const QStringList& headers, const QVector<Row>& rows, const QSet<int>& moneyCols, int hiddenCol);
    WidthMemory* widths_ = nullptr;  // one section per list shown (deposits, children without)
    void (Tfrm_yjgl::*shown_)() = &Tfrm_yjgl::showAll;  // the list on screen, read again on a change
};

}  // namespace xm
