#include "users/ui/frm_editmm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"
#include "common/messages.h"
#include "users/users.h"

namespace xm {

Tfrm_editmm::Tfrm_editmm(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("用户密码修改"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 16);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    edOld = new QLineEdit(this);
    edNew = new QLineEdit(this);
    edAgain = new QLineEdit(this);
    for (QLineEdit* e : {edOld, edNew, edAgain}) e->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("旧密码："), edOld);
    form->addRow(QStringLiteral("新密码："), edNew);
    form->addRow(QStringLiteral("再次输入密码："), edAgain);
    root->addLayout(form);
    root->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btChange = new QPushButton(QStringLiteral("修改"), this);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btChange->setDefault(true);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btChange);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);
    setFixedWidth(360);

    connect(btChange, &QPushButton::clicked, this, &Tfrm_editmm::change);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_editmm::change() {
    const PasswordChange r = changePassword(session_.database(), session_.yfm, edOld->text(), edNew->text(), edAgain->text());
    showMessage(session_.messenger(), passwordChangeMessage(r), passwordChangeCaption(r), MsgIcon::Information);
}

}  // namespace xm
