#pragma once
// 批量关联收费项目: gives the ticked children one common fee-item list (the
// ticked fee items, in grid order) in one transaction.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_plglsfxm : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_plglsfxm(Session& session, QWidget* parent = nullptr);

    // Handlers, public so that tests can drive them.
    void itemGradeChanged();   // fee-item grid of the grade
    void childGradeChanged();  // classes and children of the grade
    void classChanged();       // children of the class
    void selectAllToggled(bool on);
    void associate();          // 开始关联

    // The first column of both grids holds the tick box.
    static bool ticked(const QTableWidget* grid, int r);
    static void setTicked(QTableWidget* grid, int r, bool on);

    QComboBox *itemGrade, *childGrade, *childClass;
    QCheckBox* selectAll;
    QTableWidget *items, *kids;
    QPushButton* btnAssociate;

private:
    Session& session_;
    void showChildren(const QString& grade, const QString& cls);
};

}  // namespace xm
