#pragma once
// 批量本月不收费: marks a range of months "本月不收费" for the ticked children
// (of a class, a grade or all) at once, after one question naming how many
// children and months, in one transaction. Months already marked, or with
// nothing left to pay, are left as they are and counted apart.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_plbsf : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_plbsf(Session& session, QWidget* parent = nullptr);

    // Handlers, public so that tests can drive them.
    void gradeChanged();  // classes and children of the grade
    void classChanged();  // children of the class
    void selectAllToggled(bool on);
    // 标记不收费: asks once, then marks; true when something was written.
    bool markFree();

    static bool ticked(const QTableWidget* grid, int r);
    static void setTicked(QTableWidget* grid, int r, bool on);

    QComboBox *grade, *childClass;
    QCheckBox* selectAll;
    QTableWidget* kids;
    QDateEdit *fromMonth, *toMonth;
    QPushButton* btnMark;

private:
    Session& session_;
    void showChildren(const QString& grade, const QString& cls);
};

}  // namespace xm
