/*
 * Edits one user record: name, role, password, category, state and permission check boxes. In mode
 * 2 the constructor loads the named user into rec_; in mode 1 it starts an empty record stamped
 * with the session clock. showRecord copies rec_ into the widgets and save copies the widgets back
 * and calls saveUser. After a successful save, mode 1 starts a fresh record for the next addition
 * and mode 2 accepts. Check box i stands for flag i in rec_.flags.
 */
#include "users/ui/frm_yfedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "db/database.h"
#include "users/passwordchange.h"

namespace xm {

namespace {
// Check box caption of each permission flag; empty: no box.
const QStringList& boxCaptions() {
    // There are thirteen captions, one per entry of permissionColumns and in the same order. The
    // eighth caption is empty, so that flag gets no box and keeps whatever value rec_ already
    // holds.
    static const QStringList c = {
        QStringLiteral("收费管理"), QStringLiteral("幼儿管理"), QStringLiteral("综合统计"),
        QStringLiteral("基础资料管理"), QStringLiteral("用户管理"), QStringLiteral("系统设置"),
        QStringLiteral("数据管理"), QString(), QStringLiteral("全园信息"), QStringLiteral("物品管理"),
        QStringLiteral("固定资产"), QStringLiteral("删除收费记录"), QStringLiteral("标记本月不收费")};
    return c;
}
constexpr int kHiddenBox = 10;  // 固定资产
}  // namespace

Tfrm_yfedit::Tfrm_yfedit(Session& session, int mode, const QString& userName, QWidget* parent) : QDialog(parent), session_(session), mode_(mode) {
    setWindowTitle(QStringLiteral("用户管理"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 14);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(8);
    edName = new QLineEdit(this);
    edRole = new QLineEdit(this);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edCreated = new QLineEdit(this);
    edCreated->setReadOnly(true);
    cbCategory = new QComboBox(this);
    cbCategory->addItems({QStringLiteral("普通管理员"), QStringLiteral("普通用户")});
    cbState = new QComboBox(this);
    cbState->addItems({QStringLiteral("启用"), QStringLiteral("禁用")});
    form->addRow(QStringLiteral("用户名："), edName);
    form->addRow(QStringLiteral("用户角色："), edRole);
    form->addRow(QStringLiteral("用户密码："), edPassword);
    form->addRow(QStringLiteral("用户创建时间："), edCreated);
    form->addRow(QStringLiteral("用户类别："), cbCategory);
    form->addRow(QStringLiteral("用户状态："), cbState);
    root->addLayout(form);

    gbPermissions = new QGroupBox(QStringLiteral("用户权限："), this);
    auto* grid = new QGridLayout(gbPermissions);
    int shown = 0;
    // Boxes are laid out three to a row, skipping the empty one and the hidden one. For example,
    // the box at index 8 is the eighth box shown (shown = 7), so it lands at row 2, column 1.
    for (int i = 0; i < boxCaptions().size(); ++i) {
        if (boxCaptions()[i].isEmpty()) {
            permissionBoxes << nullptr;
            continue;
        }
        auto* box = new QCheckBox(boxCaptions()[i], gbPermissions);
        permissionBoxes << box;
        // The hidden box is still created and set by showRecord, so save writes back the flag
        // exactly as it was loaded.
        if (i == kHiddenBox) {
            box->hide();
            continue;
        }
        grid->addWidget(box, shown / 3, shown % 3);
        ++shown;
    }
    root->addWidget(gbPermissions);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btSave = new QPushButton(QStringLiteral("保存"), this);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btSave->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);
    setMinimumWidth(440);

    connect(btSave, &QPushButton::clicked, this, &Tfrm_yfedit::save);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (mode_ == 2) {
        if (auto u = loadUser(session_.database(), userName)) rec_ = *u;
        // An empty password field on save keeps the stored hash.
        edPassword->setPlaceholderText(QStringLiteral("不修改密码请留空"));
        showRecord();
    } else {
        startNewRecord();
    }
}

void Tfrm_yfedit::startNewRecord() {
    rec_ = UserRecord{};
    // This time is only for display; saveUser stamps the record again from the database clock when
    // it inserts it.
    rec_.yfcjsj = dbDateTime(session_.now());
    showRecord();
    edName->setFocus();
}

void Tfrm_yfedit::showRecord() {
    edName->setText(rec_.yfm);
    edRole->setText(rec_.yfjs);
    edPassword->clear();
    edCreated->setText(rec_.yfcjsj);
    const bool super = rec_.yflb == kSuperAdmin;
    // The super administrator category is added to the list only when the shown record already has
    // it.
    if (super && cbCategory->findText(kSuperAdmin) < 0) cbCategory->addItem(kSuperAdmin);
    // A text that is not in the list gives -1, which qMax turns into the first item, so a new
    // record with empty fields shows 普通管理员 and 启用.
    cbCategory->setCurrentIndex(qMax(0, cbCategory->findText(rec_.yflb)));
    cbState->setCurrentIndex(qMax(0, cbState->findText(rec_.yfzt)));
    // A super administrator holds every permission; category and state stay.
    cbCategory->setEnabled(!super);
    cbState->setEnabled(!super);
    gbPermissions->setEnabled(!super);
    for (int i = 0; i < permissionBoxes.size(); ++i)
        if (permissionBoxes[i]) permissionBoxes[i]->setChecked(super || rec_.flags[i]);
}

void Tfrm_yfedit::save() {
    rec_.yfm = edName->text();
    rec_.yfjs = edRole->text();
    rec_.yflb = cbCategory->currentText();
    rec_.yfzt = cbState->currentText();
    for (int i = 0; i < permissionBoxes.size(); ++i)
        if (permissionBoxes[i]) rec_.flags[i] = permissionBoxes[i]->isChecked();
    const SaveUserResult r = saveUser(session_.database(), rec_, edPassword->text());
    // A password given by an administrator is changed by its user at the next login.
    if (r == SaveUserResult::Saved && !edPassword->text().isEmpty()) markPasswordGiven(session_.database(), rec_.yfm, session_.yfm);
    // Each refusal leaves the dialog open with the focus on the field to correct, and rec_ keeps
    // the typed values.
    if (r == SaveUserResult::NeedPassword) {
        showMessage(session_.messenger(), saveUserMessage(r), QStringLiteral("信息提示"), MsgIcon::Information);
        edPassword->setFocus();
        return;
    }
    if (r == SaveUserResult::EmptyName) {
        showMessage(session_.messenger(), saveUserMessage(r), QStringLiteral("信息提示"), MsgIcon::Information);
        edName->setFocus();
        return;
    }
    if (r == SaveUserResult::DuplicateName) {
        showMessage(session_.messenger(), saveUserMessage(r), QStringLiteral("错误"), MsgIcon::Error);
        edName->setFocus();
        return;
    }
    showMessage(session_.messenger(), saveUserMessage(r), QString(), MsgIcon::Information);
    // In mode 1 the dialog resets for another new user instead of closing.
    if (mode_ == 1)
        startNewRecord();
    else
        accept();
}

}  // namespace xm
