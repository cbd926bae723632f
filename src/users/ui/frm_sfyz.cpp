/*
 * Asks the logged-in operator to type their own password again before a protected operation goes
 * on. askPasswordAgain runs the dialog modally and reports whether it was accepted. confirm checks
 * the text against the session's current user through reentryMatches and accepts only on a match,
 * so a failed attempt leaves the dialog open for another try.
 */
#include "users/ui/frm_sfyz.h"
#include "services/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages.h"
#include "users/users.h"

namespace xm {

Tfrm_sfyz::Tfrm_sfyz(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("身份验证"));
    // No close box: the dialog ends only through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 16);
    root->setSpacing(8);
    auto* head = new QLabel(QStringLiteral("操作员身份验证"), this);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    head->setFont(f);
    root->addWidget(head);
    root->addWidget(new QLabel(QStringLiteral("相关操作必须通过授权才能继续"), this));
    root->addSpacing(6);
    root->addWidget(new QLabel(QStringLiteral("请输入用户密码"), this));
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    root->addWidget(edPassword);
    root->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btCancel = new QPushButton(QStringLiteral("取消(&N)"), this);
    btOk->setDefault(true);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);
    setFixedWidth(340);

    connect(btOk, &QPushButton::clicked, this, &Tfrm_sfyz::confirm);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_sfyz::confirm() {
    // reentryMatches trims the text first, so " abc " passes for a stored "abc". Without a
    // database or a logged-in user name it never matches.
    if (reentryMatches(session_, edPassword->text())) {
        accept();
        return;
    }
    showMessage(session_.messenger(), QStringLiteral("身份验证失败！"), QStringLiteral("信息提示"), MsgIcon::Information);
    edPassword->clear();
    edPassword->setFocus();
}

// The dialog lives on the stack and is gone on return; Accepted comes only from confirm after a
// match.
bool askPasswordAgain(Session& session, QWidget* parent) {
    Tfrm_sfyz d(session, parent);
    return d.exec() == QDialog::Accepted;
}

}  // namespace xm
