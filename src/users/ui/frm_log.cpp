#include "users/ui/frm_log.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>

#include "common/config.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "kit/uiutil.h"
#include "users/passwordchange.h"
#include "users/ui/frm_newmm.h"
#include "users/users.h"

namespace xm {

namespace {
constexpr int kShortHeight = 332;
constexpr int kTallHeight = 368;
constexpr int kWidth = 480;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The fee date field. A plain date field drops a keystroke that would make a
// date outside the calendar: "2026-02-30" typed digit by digit stays
// 2026-02-03 without a word. This one remembers the date typed, so that the
// login can refuse it.
class FeeDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

    // The complete date text last typed that is not a date; empty when the
    // field holds what was typed.
    QString invalidText() const { return invalid_; }
    void forgetInvalidText() { invalid_.clear(); }

protected:
    QValidator::State validate(QString& input, int& pos) const override {
        const QString typed = completeDate(input);
        if (!typed.isEmpty() && !QDate::fromString(typed, kDateFormat).isValid()) {
            // Neither dropped nor moved to the month's last day as a plain
            // field would: the keystroke is refused and the date remembered,
            // so that the login refuses it instead of taking another date.
            invalid_ = typed;
            return QValidator::Invalid;
        }
        const QValidator::State s = QDateEdit::validate(input, pos);
        if (s == QValidator::Acceptable) invalid_.clear();
        return s;
    }

private:
    // The year, month and day of a complete text, as typed. A digit typed
    // after a section the field has already closed ("3" in February becomes
    // "03") arrives as "030": it is read as the "30" that was typed.
    static QString completeDate(const QString& input) {
        const QStringList parts = input.trimmed().split(QLatin1Char('-'));
        if (parts.size() != 3) return {};
        const int widths[3] = {4, 2, 2};
        QStringList typed;
        for (int i = 0; i < 3; ++i) {
            QString p = parts[i];
            for (QChar c : p)
                if (!c.isDigit()) return {};
            while (p.size() > widths[i] && p.startsWith(QLatin1Char('0'))) p.remove(0, 1);
            if (p.size() != widths[i]) return {};
            typed << p;
        }
        return typed.join(QLatin1Char('-'));
    }

private:
    mutable QString invalid_;
};
}  // namespace

Tfrm_log::Tfrm_log(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(session_.softtitle);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 14);
    root->setSpacing(10);
    root->addWidget(makeBanner(session_.folders(), this, 150));

    auto* form = new QFormLayout;
    form->setContentsMargins(70, 4, 70, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    cbName = new QComboBox(this);
    cbName->setEditable(true);
    cbName->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("用户名"), cbName);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setToolTip(QStringLiteral("初始密码 qorvk，第一次登录时须设置自己的密码。"));
    form->addRow(QStringLiteral("密码"), edPassword);
    deDate = new FeeDateEdit(this);
    deDate->setDisplayFormat(kDateFormat);
    deDate->setCalendarPopup(true);
    dateRow_ = new QLabel(QStringLiteral("收费日期"), this);
    form->addRow(static_cast<QLabel*>(dateRow_), deDate);
    root->addLayout(form);
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(70, 0, 70, 0);
    btSet = new QPushButton(QStringLiteral("设置(&S)"), this);
    btSet->setToolTip(QStringLiteral("手动设置收费日期设置"));
    btLogin = new QPushButton(QStringLiteral("登陆(&L)"), this);
    btQuit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    for (QPushButton* b : {btSet, btLogin, btQuit}) b->setAutoDefault(false);
    btLogin->setDefault(true);
    buttons->addWidget(btSet);
    buttons->addStretch(1);
    buttons->addWidget(btLogin);
    buttons->addWidget(btQuit);
    root->addLayout(buttons);

    // Enter in the password field (or anywhere else in the dialog) reaches the
    // default button "登陆(&L)": one login per Enter.
    connect(btLogin, &QPushButton::clicked, this, &Tfrm_log::login);
    connect(btQuit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btSet, &QPushButton::clicked, this, &Tfrm_log::toggleDateRow);

    // A date chosen afterwards (typed, from the calendar) replaces a date typed wrong.
    connect(deDate, &QDateEdit::dateChanged, this, [this] { static_cast<FeeDateEdit*>(deDate)->forgetInvalidText(); });

    // Presets: the last user name and today's date.
    if (session_.ini)
        cbName->setEditText(cfg::lastUsername(session_.settings()));
    deDate->setDate(session_.today());

    tall_ = true;
    toggleDateRow();  // starts short, fee date row hidden
}

void Tfrm_log::fillUserNames() {
    const QString typed = cbName->currentText();
    cbName->clear();
    cbName->addItems(loginNames(session_.database()));
    cbName->setEditText(typed);
}

void Tfrm_log::showEvent(QShowEvent* e) {
    fillUserNames();
    QDialog::showEvent(e);
    if (cbName->currentText().isEmpty())
        cbName->setFocus();
    else
        edPassword->setFocus();
}

void Tfrm_log::toggleDateRow() {
    tall_ = !tall_;
    dateRow_->setVisible(tall_);
    deDate->setVisible(tall_);
    btSet->setIcon(loadIcon(session_.folders(), tall_ ? QStringLiteral("image/btn_up.png") : QStringLiteral("image/btn_down.png")));
    setFixedSize(kWidth, tall_ ? kTallHeight : kShortHeight);
}

QString Tfrm_log::dateText() const {
    const QString invalid = static_cast<const FeeDateEdit*>(deDate)->invalidText();
    return invalid.isEmpty() ? deDate->text().trimmed() : invalid;
}

QDate Tfrm_log::typedDate() const {
    const QDate d = QDate::fromString(dateText(), kDateFormat);
    return d.isValid() && d == deDate->date() ? d : QDate();
}

void Tfrm_log::login() {
    const QDate feeDate = typedDate();
    if (!feeDate.isValid()) {
        const QString text = dateText();
        showMessage(session_.messenger(), QStringLiteral("收费日期“%1”不是一个有效的日期，请重新输入（格式：年-月-日，例如 2026-02-28）。")
                        .arg(text.trimmed()),
                    QStringLiteral("信息提示！"), MsgIcon::Information);
        if (!tall_) toggleDateRow();
        deDate->setFocus();
        return;
    }
    const LoginResult r = xm::login(session_, cbName->currentText(), edPassword->text(), feeDate);
    if (r == LoginResult::Ok) {
        // The built-in password, or one an administrator has just given,
        // is replaced before the main window opens; refusing ends the login.
        Session& a = session_;
        if (passwordChangeRequired(a.database(), a.yfm, edPassword->text())) {
            Tfrm_newmm change(session_, a.yfm, edPassword->text(), this);
            if (change.exec() != QDialog::Accepted) {
                a.yfm.clear();
                a.yflb.clear();
                a.yfjs.clear();
                a.yfqx.clear();
                reject();
                return;
            }
        }
        accept();
        return;
    }
    showMessage(session_.messenger(), loginMessage(r), QStringLiteral("信息提示！"), MsgIcon::Information);
    if (r == LoginResult::WrongPassword) {
        edPassword->clear();
        edPassword->setFocus();
    }
}

}  // namespace xm
