// The login, re-entry, lock, password change and user management screens,
// driven offscreen over a real database with scripted message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "support/testsupport.h"
#include "common/passwordhash.h"
#include "users/ui/frm_editmm.h"
#include "users/ui/frm_lock.h"
#include "users/ui/frm_log.h"
#include "users/ui/frm_sfyz.h"
#include "users/ui/frm_showyfgl.h"
#include "users/ui/frm_yfedit.h"
#include "users/users.h"

using namespace xm;

namespace {

// A key as the keyboard sends it: to the focus widget, which passes what it
// does not take on to its parents.
void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
// Return is sent with the carriage-return text a real key press carries.
void pressEnter(QWidget* w) { key(w, Qt::Key_Return, QStringLiteral("\r")); }
// Replaces the text of the date field by typing.
void typeDate(QDateEdit* e, const QString& text) {
    // The window is made active and the field focused before typing, so the keys are handled as
    // keyboard input.
    QApplication::setActiveWindow(e->window());
    e->setFocus();
    e->setSelectedSection(QDateTimeEdit::YearSection);  // typing starts over the year
    // For "2026-02-30" the eight digit keys 2,0,2,6,0,2,3,0 are sent and the hyphens are skipped.
    for (QChar c : text) {
        if (!c.isDigit()) continue;  // a full section moves on to the next by itself
        // Qt's key codes for the digits are consecutive, so Key_0 plus the digit value gives the
        // key, e.g. '7' becomes Key_7.
        key(e, Qt::Key_0 + c.digitValue(), QString(c));
    }
}

// Each test gets a fresh TempProgram with a fixed clock and five extra users, and a messenger that
// records every message box.
class UserScreens : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // With the clock fixed, the login date defaults to 2015-03-07, and a new user's creation
        // time reads 2015-03-07 09:05:02.
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 7), QTime(9, 5, 2)));
        // One hash for every user of every test: each costs a noticeable fraction of a second.
        static const QString pw = hashPassword("pw");
        // "dup" is inserted twice, so that name matches two rows; the login test expects such a
        // name to be refused like an unknown one.
        for (const char* n : {"bob", "dup", "dup"})
            prog.db().exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt,sfgl) values(?,?,'老师','普通用户','启用',1)",
                           {QString::fromUtf8(n), pw});
        // "off" differs from the others only in its yfzt value; the login test expects its own
        // refusal message for it.
        prog.db().exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt) values('off',?,'老师','普通用户','禁用')", {pw});
        // "mgr" has a different yflb value and serves as the logged-in ordinary administrator in
        // the user list test.
        prog.db().exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt) values('mgr',?,'主任','普通管理员','启用')", {pw});
        // The logged-in name and permissions are cleared, so each test starts with nobody logged
        // in, e.g. checks that yfm stays empty after a refusal.
        app().yfm.clear();
        app().yfqx.clear();
    }
    test::TempProgram prog;
    // The messenger records each box's text, caption and question flag; questions are answered No
    // unless answer(true) was called since the last clear().
    ScriptedMessenger msg{prog.session()};
};

TEST_F(UserScreens, LoginDialogRefusesAndAccepts) {
    Tfrm_log d(prog.session());
    d.show();
    EXPECT_EQ(d.windowTitle(), "欣苗幼儿园收费管理软件（高级版） V1.1");
    // Six entries: one user already present, admin, plus the five rows inserted in SetUp.
    EXPECT_EQ(d.cbName->count(), 6);  // every row of yfb, in order
    EXPECT_EQ(d.cbName->itemText(0), "admin");
    EXPECT_EQ(d.deDate->date(), QDate(2015, 3, 7));
    // The collapsed dialog is 332 high; showing the date row with btSet adds 36 pixels.
    EXPECT_EQ(d.height(), 332);
    EXPECT_FALSE(d.deDate->isVisible());
    d.btSet->click();
    EXPECT_EQ(d.height(), 368);
    EXPECT_TRUE(d.deDate->isVisible());

    // Each case gives a name and password, the one message expected, and whether the password
    // field is emptied afterwards.
    struct Case { const char* name; const char* password; const char* message; bool cleared; };
    const Case cases[] = {
        {"nobody", "pw", "查无此用户！", false},
        {"dup", "pw", "查无此用户！", false},
        {"off", "pw", "用户已被禁用！", false},
        {"bob", "pw ", "密码不正确！", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        msg.clear();
        d.cbName->setEditText(QString::fromUtf8(c.name));
        d.edPassword->setText(QString::fromUtf8(c.password));
        d.btLogin->click();
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_EQ(msg.shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(msg.shown()[0].caption, "信息提示！");
        EXPECT_EQ(d.edPassword->text().isEmpty(), c.cleared);
        EXPECT_TRUE(d.isVisible());
        // A refusal leaves the dialog open and its result unchanged.
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }

    msg.clear();
    // The chosen fee date becomes public_datetime at midnight, e.g. 2015-02-28 gives 2015-02-28
    // 00:00.
    d.deDate->setDate(QDate(2015, 2, 28));
    d.cbName->setEditText("bob");
    d.edPassword->setText("pw");
    pressEnter(d.edPassword);  // Enter in the password field logs in
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app().yfm, "bob");
    // bob, inserted with sfgl set to 1, is expected to end up with this single permission.
    EXPECT_EQ(app().yfqx, QStringList{"收费管理"});
    EXPECT_EQ(app().public_datetime, QDateTime(QDate(2015, 2, 28), QTime(0, 0)));

    // The name is proposed at the next login.
    Tfrm_log again(prog.session());
    // A new dialog proposes the name of the last successful login.
    EXPECT_EQ(again.cbName->currentText(), "bob");
}

TEST_F(UserScreens, EnterWithAWrongPasswordLogsInOnceAndSaysSoOnce) {
    Tfrm_log d(prog.session());
    d.show();
    d.cbName->setEditText("bob");
    d.edPassword->setText("wrong");
    d.edPassword->setFocus();
    pressEnter(d.edPassword);
    // Exactly one message is required; the joined texts are printed so a doubled login attempt
    // shows in the failure.
    ASSERT_EQ(msg.shown().size(), 1) << msg.texts().join(" | ").toStdString();
    EXPECT_EQ(msg.lastText(), "密码不正确！");
    EXPECT_TRUE(d.edPassword->text().isEmpty());
    EXPECT_NE(d.result(), QDialog::Accepted);

    msg.clear();
    d.edPassword->setText("pw");
    pressEnter(d.edPassword);
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app().yfm, "bob");
}

// A fee date that is not in the calendar is refused, never turned into another date.
TEST_F(UserScreens, LoginRefusesAFeeDateThatDoesNotExist) {
    Tfrm_log d(prog.session());
    d.show();
    d.btSet->click();  // the date row
    d.cbName->setEditText("bob");
    // None of these exist: February 30, February 29 in the non-leap year 2025, and April 31.
    for (const char* bad : {"2026-02-30", "2025-02-29", "2026-04-31"}) {
        SCOPED_TRACE(bad);
        msg.clear();
        typeDate(d.deDate, QString::fromUtf8(bad));
        d.edPassword->setText("pw");
        d.btLogin->click();
        ASSERT_EQ(msg.shown().size(), 1);
        // The message must quote the typed text, showing the date was not silently turned into
        // another one.
        EXPECT_TRUE(msg.lastText().contains(QString::fromUtf8(bad))) << msg.lastText().toStdString();
        EXPECT_TRUE(msg.lastText().contains("不是一个有效的日期")) << msg.lastText().toStdString();
        EXPECT_NE(d.result(), QDialog::Accepted);
        // No login took place, so no user name was set.
        EXPECT_TRUE(app().yfm.isEmpty());
    }
    msg.clear();
    // February 28 exists in 2026, so the same typing now logs in.
    typeDate(d.deDate, "2026-02-28");
    d.edPassword->setText("pw");
    d.btLogin->click();
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.lastText().toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app().public_datetime, QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
}

TEST_F(UserScreens, TheLockWindowOpensCentred) {
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    QWidget mainWindow;
    // The lock is created on the heap, with an exit callback that always agrees to quit.
    auto* lock = new Tfrm_lock(prog.session(), &mainWindow, [] { return true; });
    lock->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Its centre must be within 4 pixels, horizontal plus vertical distance, of the centre of the
    // screen's available area, leaving room for rounding.
    EXPECT_LE((lock->frameGeometry().center() - screen.center()).manhattanLength(), 4)
        << lock->frameGeometry().x() << "," << lock->frameGeometry().y();
    // Close with an agreeing callback ends the lock window.
    lock->btClose->click();
}

TEST_F(UserScreens, ReentryTrimsButLoginDoesNot) {
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_sfyz d(prog.session());
    EXPECT_EQ(d.windowTitle(), "身份验证");
    d.show();
    d.edPassword->setText("px");
    d.btOk->click();
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.lastText(), "身份验证失败！");
    EXPECT_EQ(msg.shown()[0].caption, "信息提示");
    // A failed check empties the password field.
    EXPECT_TRUE(d.edPassword->text().isEmpty());
    // The trailing space is trimmed here, unlike at login and at the lock, so "pw " passes.
    d.edPassword->setText("pw ");
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Still one message: a successful check shows none.
    EXPECT_EQ(msg.shown().size(), 1);

    Tfrm_sfyz cancelled(prog.session());
    cancelled.show();
    cancelled.btCancel->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(UserScreens, PasswordChangeThenUnlockWithTheOldPasswordFails) {
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_editmm d(prog.session());
    EXPECT_EQ(d.windowTitle(), "用户密码修改");
    d.edOld->setText("pw");
    d.edNew->setText("s3cret");
    // The trailing space makes the repeat differ, so the first click is refused as a mismatch.
    d.edAgain->setText("s3cret ");
    d.btChange->click();
    d.edAgain->setText("s3cret");
    d.btChange->click();
    ASSERT_EQ(msg.shown().size(), 2);
    EXPECT_EQ(msg.shown()[0].text, "两次输入的新密码不一致。");
    EXPECT_EQ(msg.shown()[1].text, "密码修改成功！");
    EXPECT_EQ(msg.shown()[1].caption, "操作提示");
    // edOld still holds "pw", which is no longer bob's password after the change.
    d.btChange->click();  // the old password is no longer "pw"
    EXPECT_EQ(msg.lastText(), "旧密码验证错误。");

    QWidget mainWindow;
    int exitAsked = 0;
    // The callback counts the exit questions and answers No to each.
    auto* lock = new Tfrm_lock(prog.session(), &mainWindow, [&] { ++exitAsked; return false; });
    // The QPointer becomes null once the lock is deleted, which is checked at the end.
    QPointer<Tfrm_lock> alive(lock);
    lock->show();
    EXPECT_EQ(lock->windowTitle(), "欣苗幼儿收费管理软件 界面解锁");
    lock->edPassword->setText("pw");
    lock->btUnlock->click();
    EXPECT_EQ(msg.lastText(), "密码验证错误，界面解锁失败。");
    // mainWindow is never shown by the test itself, so it becomes visible only through a
    // successful unlock.
    EXPECT_FALSE(mainWindow.isVisible());
    lock->edPassword->setText("s3cret ");  // not trimmed
    lock->btUnlock->click();
    EXPECT_EQ(msg.lastText(), "密码验证错误，界面解锁失败。");
    lock->btClose->click();  // the exit question answered No: the lock stays
    EXPECT_EQ(exitAsked, 1);
    EXPECT_TRUE(lock->isVisible());
    // Closing is refused while the screen is locked.
    EXPECT_FALSE(lock->close());
    lock->edPassword->setText("s3cret");
    lock->btUnlock->click();
    EXPECT_TRUE(mainWindow.isVisible());
    // Pending deferred deletions are carried out, so a lock that scheduled its own deletion on
    // unlock is gone now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(UserScreens, UserListOfAnOrdinaryAdministratorAndDeleteRefusals) {
    ASSERT_EQ(login(app(), "mgr", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_showyfgl s(prog.session());
    s.show();
    QStringList header, names;
    for (int c = 0; c < s.model->columnCount(); ++c) header << s.model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(header, (QStringList{"序号", "用户名", "用户角色", "用户类别", "用户状态", "用户创建时间"}));
    for (int r = 0; r < s.model->rowCount(); ++r) names << s.model->index(r, 1).data().toString();
    // The super administrator is not listed for an ordinary administrator, while both "dup" rows
    // are.
    EXPECT_EQ(names, (QStringList{"bob", "dup", "dup", "off", "mgr"}));  // no super administrator
    // The first column numbers rows from 1, so the fifth row shows 5.
    EXPECT_EQ(s.model->index(4, 0).data().toString(), "5");
    // 40, unless the header 序号 needs more to be shown whole.
    EXPECT_EQ(s.grid->columnWidth(0), std::max(40, s.grid->horizontalHeader()->sectionSizeHint(0)));
    EXPECT_EQ(app().statusText[3], "5条用户信息。");

    s.selectUser("mgr");
    // The confirmation is answered Yes, yet mgr is the logged-in user, so a second message refuses
    // the deletion.
    msg.answer(true);
    s.btDelete->click();
    ASSERT_EQ(msg.shown().size(), 2);
    EXPECT_EQ(msg.shown()[0].text, "确认要删除用户：mgr 吗？");
    EXPECT_EQ(msg.shown()[0].caption, "操作提示");
    EXPECT_TRUE(msg.shown()[0].question);
    EXPECT_EQ(msg.shown()[1].text, "该帐户是当前用户不能被删除。");
    EXPECT_EQ(msg.shown()[1].caption, "操作提示");

    msg.clear();
    s.selectUser("off");
    // clear() reset the scripted answer, so this confirmation is answered No and nothing is
    // deleted.
    s.btDelete->click();  // answered No
    EXPECT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(prog.db().exists("select 1 from yfb where yfm='off'"));
    msg.answer(true);
    s.btDelete->click();
    EXPECT_FALSE(prog.db().exists("select 1 from yfb where yfm='off'"));
    // The list is reloaded after the deletion, from five rows to four, and the status text
    // follows.
    EXPECT_EQ(s.model->rowCount(), 4);
    EXPECT_EQ(app().statusText[3], "4条用户信息。");

    s.btClose->click();
    EXPECT_FALSE(s.isVisible());
}

TEST_F(UserScreens, SuperAdministratorSeesAndCannotDeleteSuperAdministrators) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_showyfgl s(prog.session());
    s.show();
    EXPECT_EQ(s.model->rowCount(), 6);
    s.selectUser("admin");
    msg.answer(true);
    s.btDelete->click();
    // The confirmation comes first; the last message is the refusal, and the row remains.
    EXPECT_EQ(msg.lastText(), "超级管理员不能被删除。");
    EXPECT_TRUE(prog.db().exists("select 1 from yfb where yfm='admin'"));
}

TEST_F(UserScreens, EditingDialogAddsAndChangesUsers) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    // Mode 1 with no name adds a new user.
    Tfrm_yfedit add(prog.session(), 1, QString());
    EXPECT_EQ(add.windowTitle(), "用户管理");
    EXPECT_EQ(add.edCreated->text(), "2015-03-07 09:05:02");
    EXPECT_EQ(add.cbCategory->count(), 2);
    add.edName->setText("   ");  // a user without a name could never be edited or deleted
    add.edPassword->setText("c1");
    add.btSave->click();
    EXPECT_EQ(msg.lastText(), "用户名不能为空！");
    // trim() catches names made only of spaces.
    EXPECT_FALSE(prog.db().exists("select 1 from yfb where trim(yfm)=''"));
    // With a valid name and no password, the next save is expected to fail on the password alone.
    add.edPassword->clear();
    add.edName->setText("carol");
    add.edRole->setText("出纳");
    // The checked permission is saved with the user and is expected back when carol is edited in
    // mode 2.
    add.permissionBoxes[0]->setChecked(true);
    add.btSave->click();
    EXPECT_EQ(msg.lastText(), "请输入用户密码！");
    EXPECT_FALSE(prog.db().exists("select 1 from yfb where yfm='carol'"));
    add.edPassword->setText("c1");
    add.btSave->click();
    EXPECT_EQ(msg.lastText(), "保存成功！");
    EXPECT_EQ(msg.shown().back().caption, "");
    // After a successful add the dialog stays open with the name field emptied.
    EXPECT_TRUE(add.edName->text().isEmpty());  // ready for the next user
    add.edName->setText("carol");
    add.edPassword->setText("x");
    add.btSave->click();
    EXPECT_EQ(msg.lastText(), "用户名已存在！");
    // The duplicate was not inserted: carol still has one row.
    EXPECT_EQ(prog.db().scalar("select count(*) from yfb where yfm='carol'").toInt(), 1);

    // Mode 2 with an empty password field keeps the password.
    Tfrm_yfedit change(prog.session(), 2, "carol");
    EXPECT_EQ(change.edName->text(), "carol");
    EXPECT_TRUE(change.permissionBoxes[0]->isChecked());
    EXPECT_TRUE(change.cbCategory->isEnabled());
    change.cbState->setCurrentText("禁用");
    change.btSave->click();
    // Unlike adding, a successful change closes the dialog as Accepted.
    EXPECT_EQ(change.result(), QDialog::Accepted);
    EXPECT_EQ(prog.db().scalar("select yfzt from yfb where yfm='carol'").toString(), "禁用");
    // carol is enabled again so checkLogin can show that the old password "c1" still works.
    prog.db().exec("update yfb set yfzt='启用' where yfm='carol'");
    EXPECT_EQ(checkLogin(prog.db(), "carol", "c1"), LoginResult::Ok);

    // A super administrator: category, state and permissions are fixed.
    Tfrm_yfedit super(prog.session(), 2, "admin");
    EXPECT_FALSE(super.cbCategory->isEnabled());
    EXPECT_FALSE(super.cbState->isEnabled());
    EXPECT_FALSE(super.gbPermissions->isEnabled());
    EXPECT_EQ(super.cbCategory->currentText(), "超级管理员");
    // Entries may be null; only the boxes that exist are checked.
    for (QCheckBox* b : super.permissionBoxes)
        if (b) {
            EXPECT_TRUE(b->isChecked());
        }
}

}  // namespace
