#pragma once
// 幼儿考勤管理: monthly attendance. A tree of grades, classes and children, a
// search by initials, a check box per month and a grid whose month cells take
// the month's count of each child. A count is stored as soon as its cell is
// left; an entry still being typed is stored before the list reloads and
// before the window closes.
#include <QDialog>
#include <optional>
#include <QPointer>
#include <QTableWidget>

#include "attendance/attendance.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace xm {

class Session;

// The button 导入考勤机数据 runs the dialog wired as "kqjdr" (the
// attendance-machine import) and stays disabled while none is wired.

// The attendance grid: can hand over a cell still being edited.
class KqGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
    // Commits and closes an open cell editor; returns whether one was open.
    bool commitOpenEditor();
    QPointer<QWidget> editor;  // the month cell editor while one is open
};

class Tfrm_yekq : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_yekq(Session& session, QWidget* parent = nullptr);

    static constexpr int kFirstMonthColumn = 4;  // 一月份; 十二月份 is 15

    void loadTree();
    // showyeqk: shows the list of the source (an open entry is stored first).
    void showList(const attendance::ListSource& source);
    void treeClicked(QTreeWidgetItem* item);
    void searchChanged();
    void monthToggled(int month);  // 1..12, follows its check box
    void printList();              // 打印 (more than one row)
    QString exportList();          // 导出
    void importMachineData();      // 导入考勤机数据
    // The two title lines printed above the grid.
    QString printTitle() const;
    // A copy of the grid's visible columns, as printed.
    std::unique_ptr<QAbstractItemModel> visibleColumns() const;

    QLineEdit* search;
    QTreeWidget* tree;
    KqGrid* kqgrid;
    QCheckBox* months[12];
    QPushButton *btnPrint, *btnExport, *btnImport;

protected:
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void cellChanged(QTableWidgetItem* item);
    void shareWidth();
    bool loading_ = false;
    std::optional<attendance::ListSource> shown_;  // the list on screen, reloaded after a machine import
};

}  // namespace xm
