#pragma once
// The login dialog: user name, password and the working fee date.
#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_log : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_log(Session& session, QWidget* parent = nullptr);

    QComboBox* cbName;
    QLineEdit* edPassword;
    QDateEdit* deDate;
    QPushButton* btLogin;
    QPushButton* btQuit;
    QPushButton* btSet;

    bool isTall() const { return tall_; }
    // The fee date as typed; invalid when the text is not a date of the calendar.
    QDate typedDate() const;
    // The fee date text as typed.
    QString dateText() const;
    // Fills the user name list (also done when the dialog is shown).
    void fillUserNames();

public slots:
    void login();
    void toggleDateRow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* dateRow_;
    bool tall_ = false;
};

}  // namespace xm
