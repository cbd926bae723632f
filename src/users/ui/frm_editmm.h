#pragma once
// Password change of the logged-in user ("用户密码修改").
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace xm {

class Tfrm_editmm : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_editmm(QWidget* parent = nullptr);
    QLineEdit* edOld;
    QLineEdit* edNew;
    QLineEdit* edAgain;
    QPushButton* btChange;
    QPushButton* btCancel;

public slots:
    void change();
};

}  // namespace xm
