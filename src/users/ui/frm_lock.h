#pragma once
// The lock window: the main window stays hidden until the logged-in user's
// password is typed.
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_lock : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // mainWindow is shown again on unlock; requestExit asks whether to leave the
    // program and ends it on Yes (returns true then).
    Tfrm_lock(Session& session, QWidget* mainWindow, std::function<bool()> requestExit);
    QLineEdit* edPassword;
    QPushButton* btUnlock;
    QPushButton* btClose;

public slots:
    void unlock();
    void leave();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* main_;
    std::function<bool()> requestExit_;
    bool done_ = false;
};

}  // namespace xm
