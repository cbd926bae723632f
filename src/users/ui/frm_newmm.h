#pragma once
// "请设置新密码": shown by the login when the user logged in with the
// built-in password or with one an administrator has just given; the main
// window opens only after a new password is stored.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_newmm : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // name: the user; oldPassword: what the user logged in with.
    Tfrm_newmm(Session& session, const QString& name, const QString& oldPassword, QWidget* parent = nullptr);
    QLabel* lbReason;
    QLineEdit* edNew;
    QLineEdit* edAgain;
    QPushButton* btOk;
    QPushButton* btCancel;

public slots:
    void save();

private:
    QString name_, old_;
};

}  // namespace xm
