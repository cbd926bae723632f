#include "users/ui/frm_lock.h"
#include "services/session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages.h"
#include "users/users.h"

namespace xm {

Tfrm_lock::Tfrm_lock(Session& session, QWidget* mainWindow, std::function<bool()> requestExit)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), session_(session),
      main_(mainWindow), requestExit_(std::move(requestExit)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("欣苗幼儿收费管理软件 界面解锁"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 18);
    root->setSpacing(10);
    auto* text = new QLabel(QStringLiteral("请你输入当前用户登录密码解锁"), this);
    QFont f = text->font();
    f.setBold(true);
    text->setFont(f);
    root->addWidget(text);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    root->addWidget(edPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btUnlock = new QPushButton(QStringLiteral("解锁"), this);
    btClose = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(btUnlock);
    buttons->addWidget(btClose);
    root->addLayout(buttons);
    setFixedSize(380, 150);

    connect(btUnlock, &QPushButton::clicked, this, &Tfrm_lock::unlock);
    connect(edPassword, &QLineEdit::returnPressed, this, &Tfrm_lock::unlock);
    connect(btClose, &QPushButton::clicked, this, &Tfrm_lock::leave);
}

void Tfrm_lock::showEvent(QShowEvent* e) {
    // Centred on the screen the main window was on.
    QScreen* screen = main_ && main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(e);
}

void Tfrm_lock::unlock() {
    if (!unlockMatches(session_, edPassword->text())) {
        showMessage(session_.messenger(), QStringLiteral("密码验证错误，界面解锁失败。"), QStringLiteral("信息提示"), MsgIcon::Information);
        return;
    }
    if (main_) main_->show();
    done_ = true;
    close();
}

void Tfrm_lock::leave() {
    if (requestExit_ && requestExit_()) {
        done_ = true;
        close();
    }
}

void Tfrm_lock::closeEvent(QCloseEvent* e) {
    // Only unlocking or leaving the program closes the lock.
    if (done_)
        e->accept();
    else
        e->ignore();
}

}  // namespace xm
