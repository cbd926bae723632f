/*
 * Makes a user who logged in with the built-in administrator password, or with one an
 * administrator has just set, choose a new password before going on. The constructor builds the
 * reason text, two masked fields and the buttons. save passes the user name, the old password and
 * both fields to setNewPassword, and accepts the dialog only when it reports Ok. 退出 rejects it,
 * which gives the caller a rejected result.
 */
#include "users/ui/frm_newmm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"
#include "common/messages.h"
#include "users/passwordchange.h"

namespace xm {

Tfrm_newmm::Tfrm_newmm(Session& session, const QString& name, const QString& oldPassword, QWidget* parent)
    : QDialog(parent), session_(session), name_(name), old_(oldPassword) {
    setWindowTitle(QStringLiteral("请设置新密码"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 16);
    lbReason = new QLabel(this);
    lbReason->setWordWrap(true);
    // Any old password other than the built-in one is taken to be one an administrator gave, so
    // there are only two texts, and both state the minimum length from kMinPasswordLength.
    lbReason->setText(oldPassword == builtInAdminPassword()
                          ? QStringLiteral("您使用的是软件的初始密码，任何人都知道它。请先设置您自己的密码（至少%1个字符），"
                                           "设置后才能进入软件。").arg(kMinPasswordLength)
                          : QStringLiteral("您的密码是管理员刚刚设置的。请先设置您自己的密码（至少%1个字符），"
                                           "设置后才能进入软件。").arg(kMinPasswordLength));
    root->addWidget(lbReason);
    root->addSpacing(6);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    edNew = new QLineEdit(this);
    edAgain = new QLineEdit(this);
    for (QLineEdit* e : {edNew, edAgain}) e->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("新密码："), edNew);
    form->addRow(QStringLiteral("再次输入新密码："), edAgain);
    root->addLayout(form);
    root->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("确定"), this);
    btCancel = new QPushButton(QStringLiteral("退出"), this);
    btOk->setDefault(true);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);
    setFixedWidth(400);
    connect(btOk, &QPushButton::clicked, this, &Tfrm_newmm::save);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_newmm::save() {
    NewPassword r = NewPassword::Failed;
    // A database error keeps both fields as typed, so the user can try again at once.
    try {
        r = setNewPassword(session_.database(), name_, old_, edNew->text(), edAgain->text());
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("密码没有保存成功：%1").arg(e.message()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    // Every refusal clears both fields, so the pair is typed afresh instead of one field being
    // corrected.
    if (r != NewPassword::Ok) {
        showMessage(session_.messenger(), newPasswordMessage(r), QStringLiteral("信息提示"), MsgIcon::Information);
        edNew->clear();
        edAgain->clear();
        edNew->setFocus();
        return;
    }
    showMessage(session_.messenger(), QStringLiteral("新密码已保存，以后请用新密码登录。"), QStringLiteral("信息提示"));
    accept();
}

}  // namespace xm
