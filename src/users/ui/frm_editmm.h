#pragma once
// Password change of the logged-in user ("用户密码修改").
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_editmm : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_editmm(Session& session, QWidget* parent = nullptr);
    QLineEdit* edOld;
    QLineEdit* edNew;
    QLineEdit* edAgain;
    QPushButton* btChange;
    QPushButton* btCancel;

public slots:
    void change();
};

}  // namespace xm
