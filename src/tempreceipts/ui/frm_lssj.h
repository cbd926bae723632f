#pragma once
// 临时收据: the temporary receipts of a period, the lines of the chosen
// receipt (临时缴费详单) with its reprint, the list's print preview on
// prt/lssj.fr3 and its export; 新增临时收据 opens the editor.
#include <QSet>
#include <QVector>
#include <QWidget>
#include <functional>

#include "db/database.h"

class QDateEdit;
class QPushButton;
class QTableView;

namespace xm {

class Session;

namespace report { class Report; }
class RowsModel;
class WidthMemory;
class Tfrm_lssjedit;

class Tfrm_lssj : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_lssj(Session& session, QWidget* parent = nullptr);
    ~Tfrm_lssj() override;


    void refresh();                 // 统计
    void showLines(int row);        // clicking a receipt
    void newReceipt();              // 新增临时收据
    void reprint();                 // 补打收据
    void previewList();             // 打印预览
    QString exportList();           // 导出...
    void closeScreen();             // 关闭
    // The list report on prt/lssj.fr3; false with a message when the template cannot be loaded.
    bool prepareReport(report::Report& r, QString* error = nullptr);
    QString currentLsh() const;

    QDateEdit *dateFrom, *dateTo;
    QPushButton *btnStat, *btnNew, *btnPreview, *btnExport, *btnClose, *btnReprint;
    QTableView* grid;
    QTableView* lineGrid;
    RowsModel* model;       // the receipts
    RowsModel* lineModel;   // the lines of the current receipt

private:
    WidthMemory* widths_ = nullptr;
    WidthMemory* lineWidths_ = nullptr;
};

}  // namespace xm
