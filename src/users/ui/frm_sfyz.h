#pragma once
// Password re-entry before protected operations ("身份验证").
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace xm {

class Tfrm_sfyz : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_sfyz(QWidget* parent = nullptr);
    QLineEdit* edPassword;
    QPushButton* btOk;
    QPushButton* btCancel;

public slots:
    void confirm();
};

// Shows the dialog modally; true only when the password was typed.
bool askPasswordAgain(QWidget* parent);

}  // namespace xm
