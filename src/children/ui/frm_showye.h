#pragma once
// 幼儿管理: the child management screen. A tree of grades, classes and
// children beside the register list of the children still at the
// kindergarten; from here the office opens the child record editor, marks a
// child as having left, prints and exports the register and reaches the
// attendance, batch and import windows.
#include <QSet>
#include <QWidget>
#include <functional>

#include "children/childlist.h"
#include "kit/childtree.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace xm {

class Session;

namespace report { class Report; }
class RegisterModel;
class WidthMemory;
class Tfrm_yeedit;

// The buttons 批量调班, 批量关联收费项目 and 导入幼儿基本信息.. run the dialogs
// wired as "pltb", "plsf" and "yedr", and stay disabled while none is wired.


class Tfrm_showye : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_showye(Session& session, QWidget* parent = nullptr);
    ~Tfrm_showye() override;

    // Node kinds kept in the tree items (Qt::UserRole), as the kit's child tree fills them.
    using NodeKind = ChildTreeNode;
    using enum ChildTreeNode;

    // Rebuilds the tree from grades, classes and active children.
    void loadTree();
    // Loads the list (showyexx) from the source; remembered for printing.
    void showList(const children::ListSource& source);
    void showAll() { showList(children::ListSource::all()); }
    void treeClicked(QTreeWidgetItem* item);
    void searchChanged();

    // Commands.
    void addChild();                // 幼儿立户
    void newChild();                // 新建幼儿档案
    void editChild(int mode);       // 2 幼儿档案修改, 3 幼儿档案查看 (current row)
    void deleteChild();             // 删除幼儿档案 (marks the current row's child as left)
    void printList();               // 打印
    QString exportList();           // 导出..
    void batchClassTransfer();
    void batchFeeItems();
    void attendance();
    void importChildren();
    void closeScreen();

    // The register of the current list prepared on prt/yetable.fr3; false
    // with a message in *error when the template cannot be loaded.
    bool preparePrint(report::Report& r, QString* error = nullptr);

    QLineEdit* search;
    QTreeWidget* ye_tree;
    QTableView* yelist;
    RegisterModel* yelistModel;
    // The text of the register at (row, column), as shown; and the whole text
    // of a cell shown elided (its tip), empty when it fits.
    QString listText(int row, int column) const;
    QString listTip(int row, int column) const;
    QMenu* menu;
    QPushButton* btnBatchFree;  // 批量不收费 (批量本月不收费)
    QPushButton *btnNew, *btnAll, *btnBatchClass, *btnBatchFee, *btnAttendance, *btnPrint, *btnExport, *btnImport,
        *btnClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Session& session_;
    // Children, grades or classes changed: refreshed now when shown, else on the next show.
    void dataChanged();
    void refresh();
    bool treeLoaded_ = false;
    bool listShown_ = false;
    bool stale_ = false;
    children::ListSource source_;
    WidthMemory* widths_ = nullptr;  // the list's column widths the user chose
};

}  // namespace xm
