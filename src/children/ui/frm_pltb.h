#pragma once
// 批量调班: moves the ticked children of one class into another grade and
// class in one transaction.
#include <QDialog>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_pltb : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_pltb(Session& session, QWidget* parent = nullptr);

    // Handlers, public so that tests can drive them.
    void fromGradeChanged();
    void toGradeChanged();
    void fromClassChanged();  // lists the class's children, all boxes cleared
    void toggleAll();         // 全选 / 取消全选择
    void transfer();          // 调班
    // Ticks or clears the box of row r.
    void setTicked(int r, bool ticked);
    bool ticked(int r) const;

    QComboBox *fromGrade, *fromClass, *toGrade, *toClass;
    QTableWidget* list;
    QPushButton *btnAll, *btnTransfer, *btnClose;

    static constexpr int kTickColumn = 4;

private:
    Session& session_;
};

}  // namespace xm
