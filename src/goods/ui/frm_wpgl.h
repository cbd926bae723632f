#pragma once
// 物品管理: the goods screen. The catalogue list with its category filter and
// keyword search; from here the item editor, the category list, intake,
// issue (a form in the panel under the list), the two log queries and the
// statistics are reached.
#include <QWidget>
#include <functional>

#include "goods/goods.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

namespace report { class Report; }
class WidthMemory;

// Prints an issue voucher (prt/wpxp.fr3 on the receipt printer of the
// settings): the program's voucher printer (Session::voucherPrinter).
void printGoodsVoucher(Session& session, const QString& lsh);

// The issue form (物品领取), shown in the bottom panel of the goods screen.
class Tfrm_wplq : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_wplq(Session& session, QWidget* parent = nullptr);
    void clearList();
    // Adds an item; refuses one already listed ("物品已在清单中了！").
    void addItem(const goods::Item& item);
    void deleteRow();   // 删除选定行(&D)
    bool ok();          // 确定(&O); true when the voucher was written

    QLineEdit* recipient;
    QTableWidget* grid;
    QPushButton *btnDelete, *btnOk, *btnCancel;

signals:
    void finished();    // the voucher was written or the form was cancelled

private:
    void renumber();
    void quantityEdited(int row, int column);
    bool filling_ = false;
    WidthMemory* widths_;
};

class Tfrm_wpgl : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_wpgl(Session& session, QWidget* parent = nullptr);

    // The list of the current category and keyword (search = use the keyword).
    void showItems(bool search);
    void showAll();                  // every item, 类别 set to 所有
    void loadCategories();
    QString currentCategory() const; // empty for 所有

    void newItem();                  // 新增物品
    void editItem();                 // 修改物品
    void deleteItem();               // 删除物品
    void categoryList();             // 物品分类
    void printList();                // 打印列表
    QString exportList();            // 导出...
    void intake();                   // 物品登记
    void openIssue();                // 物品领取
    void addToIssue(int row);        // double click / key press while the issue panel is shown
    void intakeLog();                // 物品登记查询
    void issueQuery();               // 物品领取查询
    void statistics();               // 物品分类统计
    void closeScreen();              // 关闭

    bool preparePrint(report::Report& r, QString* error = nullptr);

    QComboBox* category;
    QLineEdit* keyword;
    QTableWidget* list;
    QWidget* issuePanel;
    Tfrm_wplq* issueForm = nullptr;
    QPushButton *btnPrint, *btnCategories, *btnEdit, *btnNew, *btnExport, *btnDelete, *btnIssueQuery, *btnIntake,
        *btnIssue, *btnIntakeLog, *btnStatistics, *btnClose, *btnFind, *btnRefresh;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fill(const QVector<goods::Item>& items);
    void showCount();  // the count of the list in the status bar
    goods::Item rowItem(int row) const;
    bool loadingCategories_ = false;
    WidthMemory* widths_;
};

}  // namespace xm
