#pragma once
// Password re-entry before protected operations ("身份验证").
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_sfyz : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_sfyz(Session& session, QWidget* parent = nullptr);
    QLineEdit* edPassword;
    QPushButton* btOk;
    QPushButton* btCancel;

public slots:
    void confirm();
};

// Shows the dialog modally; true only when the password was typed.
bool askPasswordAgain(Session& session, QWidget* parent);

}  // namespace xm
