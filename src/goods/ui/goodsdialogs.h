#pragma once
// The goods dialogs: the item editor (物品属性编辑), the category list
// (物品类别编码) and its editor, and the intake of selected items (物品登记).
#include <QDialog>

#include "goods/goods.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class WidthMemory;

// The item editor; mode (the tag) 0 = new, 1 = edit of oldCode.
class Tfrm_wpedit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    Tfrm_wpedit(Session& session, int mode, const goods::Item& current, QWidget* parent = nullptr);
    void save();  // 保存(&S)

    int mode;
    QString oldCode;
    QComboBox* category;
    QLineEdit *name, *edHwgg, *unit, *price;
    QPlainTextEdit* description;
    QPushButton *btnSave, *btnCancel;
};

// The category list.
class Tfrm_hwlbbm : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_hwlbbm(Session& session, QWidget* parent = nullptr);
    void load();
    void addCategory();     // 新增(&A)
    void editCategory();    // 修改(&E)
    void deleteCategory();  // 删除(&D)

    QTableWidget* grid;
    QPushButton *btnAdd, *btnEdit, *btnDelete, *btnClose;
};

// The category editor; mode 0 = new, 1 = edit (code read only).
class Tfrm_wplbedit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    Tfrm_wplbedit(Session& session, int mode, const QString& code, const QString& name, QWidget* parent = nullptr);
    void ok();  // 确定(&O)

    int mode;
    QLineEdit *code, *name;
    QPushButton *btnOk, *btnCancel;
};

// Intake of the selected items.
class Tfrm_wpdj : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    Tfrm_wpdj(Session& session, const QVector<goods::Item>& items, QWidget* parent = nullptr);
    ~Tfrm_wpdj() override;
    void ok();  // 确定(&O)

    QTableWidget* grid;
    QPushButton *btnOk, *btnCancel;

private:
    WidthMemory* widths_;
};

}  // namespace xm
