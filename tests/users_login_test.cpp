// Users and permissions over a real database: login rules, permission lists,
// user list, deleting, saving and password change.
#include <gtest/gtest.h>

#include <QHash>
#include <openssl/evp.h>

#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "support/testsupport.h"
#include "common/passwordhash.h"
#include "users/passwordchange.h"
#include "users/permissions.h"
#include "users/users.h"

using namespace xm;

namespace {

// The hash of a password, worked out once per test program: each costs a
// noticeable fraction of a second.
QString hashOnce(const QString& password) {
    static QHash<QString, QString> made;
    auto it = made.find(password);
    if (it == made.end()) it = made.insert(password, hashPassword(password));
    return *it;
}

// Adds a user with the given flag columns set.
void addUser(Database& db, const QString& name, const QString& password, const QString& category,
             const QString& state = QStringLiteral("启用"), const QStringList& flags = {}) {
    db.exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt,yfcjsj) values(?,?,?,?,?,?)",
            {name, hashOnce(password), QStringLiteral("老师"), category, state, QStringLiteral("2015-03-01 08:00:00")});
    for (const QString& f : flags) db.exec("update yfb set " + f + "=1 where yfm=?", {name});
}

class Users : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 7), QTime(9, 5, 2)));
        Database& db = prog.db();
        addUser(db, "bob", "pw", "普通用户", "启用", {"issf", "zhtj", "sfgl"});
        addUser(db, "dup", "pw", "普通用户");
        addUser(db, "dup", "pw", "普通用户");
        addUser(db, "off", "pw", "普通用户", "禁用");
        addUser(db, "mgr", "pw", "普通管理员");
        addUser(db, "boss", "pw", "超级管理员");  // every flag false
        app().yfqx.clear();
    }
    test::TempProgram prog;
};

TEST_F(Users, LoginFailuresLeaveTheUserStateAlone) {
    struct Case { const char* name; const char* password; LoginResult expected; const char* message; };
    const Case cases[] = {
        {"nobody", "pw", LoginResult::NoSuchUser, "查无此用户！"},
        {"dup", "pw", LoginResult::NoSuchUser, "查无此用户！"},  // a name found twice
        {"off", "pw", LoginResult::Disabled, "用户已被禁用！"},
        {"bob", "pw ", LoginResult::WrongPassword, "密码不正确！"},  // no trimming at login
        {"bob", "PW", LoginResult::WrongPassword, "密码不正确！"},
        {"bob", "", LoginResult::WrongPassword, "密码不正确！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().yfm.clear();
        EXPECT_EQ(login(app(), c.name, c.password, QDate(2015, 3, 1)), c.expected);
        EXPECT_EQ(loginMessage(c.expected), QString::fromUtf8(c.message));
        EXPECT_TRUE(app().yfm.isEmpty());
        EXPECT_TRUE(app().yfqx.isEmpty());
    }
}

TEST_F(Users, SuccessfulLoginSetsUserStateAndPermissionsInOrder) {
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 2, 27)), LoginResult::Ok);
    EXPECT_EQ(app().yfm, "bob");
    EXPECT_EQ(app().yflb, "普通用户");
    EXPECT_EQ(app().yfjs, "老师");
    EXPECT_EQ(app().public_datetime, QDateTime(QDate(2015, 2, 27), QTime(0, 0, 0)));
    EXPECT_EQ(app().yfqx, (QStringList{"收费管理", "综合统计", "本月不收费"}));
    EXPECT_EQ(app().settings().readString("user", "username"), "bob");
    // The password is never stored as typed.
    const QString stored = prog.db().scalar("select yfmm from yfb where yfm='bob'").toString();
    EXPECT_NE(stored, "pw");
    EXPECT_TRUE(isPasswordHash(stored));
}

TEST_F(Users, SuperAdministratorHoldsEveryPermissionWhateverTheFlags) {
    ASSERT_EQ(login(app(), "boss", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_EQ(app().yfqx, (QStringList{"收费管理", "幼儿管理", "综合统计", "基础资料", "用户管理", "系统设置", "数据管理",
                                       "财务管理", "全园信息", "物品管理", "固定资产", "收费删除", "本月不收费"}));
}

TEST_F(Users, UserWithoutFlagsIsRefusedEveryGatedAction) {
    ASSERT_EQ(login(app(), "mgr", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_TRUE(app().yfqx.isEmpty());
    ScriptedMessenger m{prog.session()};
    for (const QString& p : permissionNames()) EXPECT_FALSE(checkPermission(app(), p)) << p.toStdString();
    ASSERT_EQ(m.shown().size(), 13);
    for (const ShownMessage& s : m.shown()) {
        EXPECT_EQ(s.text, "你无权操作！");
        EXPECT_EQ(s.caption, "操作提示");
    }
}

TEST_F(Users, ReentryTrimsUnlockDoesNot) {
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_TRUE(reentryMatches(app(), "pw"));
    EXPECT_TRUE(reentryMatches(app(), "  pw "));
    EXPECT_FALSE(reentryMatches(app(), "p w"));
    EXPECT_TRUE(unlockMatches(app(), "pw"));
    EXPECT_FALSE(unlockMatches(app(), "pw "));
}

// No typed password stays in memory after login: re-entry, unlocking and the
// old password of a change are checked against what is stored, so a password
// changed in user management meanwhile is the one that counts.
TEST_F(Users, ReentryAndUnlockCheckTheStoredPasswordNotTheOneTypedAtLogin) {
    Database& db = prog.db();
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    auto bob = loadUser(db, "bob");
    ASSERT_TRUE(bob);
    ASSERT_EQ(saveUser(db, *bob, "np"), SaveUserResult::Saved);  // an administrator sets a new one

    EXPECT_FALSE(reentryMatches(app(), "pw"));
    EXPECT_FALSE(unlockMatches(app(), "pw"));
    EXPECT_TRUE(reentryMatches(app(), " np "));
    EXPECT_TRUE(unlockMatches(app(), "np"));
    EXPECT_FALSE(unlockMatches(app(), "np "));
    EXPECT_EQ(changePassword(db, app().yfm, "pw", "x", "x"), PasswordChange::OldWrong);
    EXPECT_EQ(changePassword(db, app().yfm, "np", "x", "x"), PasswordChange::Ok);
    EXPECT_TRUE(unlockMatches(app(), "x"));

    // A logged-in user whose row has gone (or doubled) unlocks nothing.
    db.exec("delete from yfb where yfm='bob'");
    EXPECT_FALSE(unlockMatches(app(), "x"));
    EXPECT_FALSE(reentryMatches(app(), "x"));
}

// A database brought forward from an older version keeps passwords as typed.
TEST_F(Users, PasswordKeptAsTypedIsAcceptedOnceThenStoredHashed) {
    Database& db = prog.db();
    db.exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt,sfgl) values('old','abc 1','老师','普通用户','启用',1)");
    db.exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt) values('blank','','老师','普通用户','启用')");
    const auto stored = [&](const char* name) {
        return db.scalar("select yfmm from yfb where yfm=?", {QString::fromUtf8(name)}).toString();
    };

    // Compared exactly as typed; a failed try changes nothing.
    EXPECT_EQ(login(app(), "old", "abc 1 ", QDate(2015, 3, 7)), LoginResult::WrongPassword);
    EXPECT_EQ(login(app(), "old", "abc", QDate(2015, 3, 7)), LoginResult::WrongPassword);
    EXPECT_EQ(stored("old"), "abc 1");

    ASSERT_EQ(login(app(), "old", "abc 1", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_EQ(app().yfqx, QStringList{"收费管理"});
    const QString hashed = stored("old");
    EXPECT_TRUE(isPasswordHash(hashed));
    // The text as typed is gone (a hex digest may well hold "abc" by chance).
    EXPECT_FALSE(hashed.contains("abc 1"));
    EXPECT_TRUE(verifyPassword("abc 1", hashed));
    EXPECT_TRUE(unlockMatches(app(), "abc 1"));
    EXPECT_EQ(login(app(), "old", "abc 1", QDate(2015, 3, 7)), LoginResult::Ok);  // and again, by its hash
    EXPECT_EQ(login(app(), "old", "abc", QDate(2015, 3, 7)), LoginResult::WrongPassword);

    // An empty password kept as typed works the same way.
    ASSERT_EQ(login(app(), "blank", "", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_TRUE(isPasswordHash(stored("blank")));
    EXPECT_EQ(login(app(), "blank", "x", QDate(2015, 3, 7)), LoginResult::WrongPassword);
}

TEST_F(Users, UserWithoutANameIsRefused) {
    Database& db = prog.db();
    const int before = db.scalar("select count(*) from yfb").toInt();
    for (const char* name : {"", " ", "\t  "}) {
        SCOPED_TRACE(name);
        UserRecord rec;
        rec.yfm = QString::fromUtf8(name);
        EXPECT_EQ(saveUser(db, rec, "pw"), SaveUserResult::EmptyName);
    }
    EXPECT_EQ(saveUserMessage(SaveUserResult::EmptyName), "用户名不能为空！");
    // Nor can an existing user lose the name.
    auto bob = loadUser(db, "bob");
    ASSERT_TRUE(bob);
    bob->yfm = "  ";
    EXPECT_EQ(saveUser(db, *bob, ""), SaveUserResult::EmptyName);
    EXPECT_EQ(db.scalar("select count(*) from yfb").toInt(), before);
    EXPECT_TRUE(db.exists("select 1 from yfb where yfm='bob'"));
    EXPECT_FALSE(db.exists("select 1 from yfb where trim(coalesce(yfm,''))=''"));
}

TEST_F(Users, OrdinaryAdministratorDoesNotSeeSuperAdministrators) {
    QStringList names;
    for (const UserListRow& r : listUsers(prog.db(), "普通管理员")) names << r.yfm;
    EXPECT_EQ(names, (QStringList{"bob", "dup", "dup", "off", "mgr"}));
    names.clear();
    for (const UserListRow& r : listUsers(prog.db(), "超级管理员")) names << r.yfm;
    EXPECT_EQ(names, (QStringList{"admin", "bob", "dup", "dup", "off", "mgr", "boss"}));
    const UserListRow bob = listUsers(prog.db(), "普通用户").at(0);
    EXPECT_EQ(bob.yfjs, "老师");
    EXPECT_EQ(bob.yflb, "普通用户");
    EXPECT_EQ(bob.yfzt, "启用");
    EXPECT_EQ(bob.yfcjsj, "2015-03-01 08:00:00");
}

TEST_F(Users, DeleteRules) {
    Database& db = prog.db();
    EXPECT_EQ(deleteUser(db, "admin", "mgr"), DeleteResult::IsSuperAdmin);
    EXPECT_EQ(deleteMessage(DeleteResult::IsSuperAdmin), "超级管理员不能被删除。");
    EXPECT_EQ(deleteUser(db, "boss", "boss"), DeleteResult::IsSuperAdmin);
    EXPECT_EQ(deleteUser(db, "mgr", "mgr"), DeleteResult::IsCurrentUser);
    EXPECT_EQ(deleteMessage(DeleteResult::IsCurrentUser), "该帐户是当前用户不能被删除。");
    EXPECT_EQ(db.scalar("select count(*) from yfb").toInt(), 7);
    EXPECT_EQ(deleteUser(db, "bob", "mgr"), DeleteResult::Deleted);
    EXPECT_EQ(deleteUser(db, "bob", "mgr"), DeleteResult::NotFound);
    EXPECT_EQ(db.scalar("select count(*) from yfb where yfm='bob'").toInt(), 0);
    EXPECT_EQ(db.scalar("select count(*) from yfb").toInt(), 6);
}

TEST_F(Users, PasswordChangeThenOldPasswordNoLongerWorks) {
    Database& db = prog.db();
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_EQ(changePassword(db, app().yfm, "PW", "new", "new"), PasswordChange::OldWrong);
    EXPECT_EQ(passwordChangeMessage(PasswordChange::OldWrong), "旧密码验证错误。");
    EXPECT_EQ(changePassword(db, app().yfm, "pw", "new", "neW"), PasswordChange::Mismatch);
    EXPECT_EQ(passwordChangeMessage(PasswordChange::Mismatch), "两次输入的新密码不一致。");
    EXPECT_EQ(passwordChangeCaption(PasswordChange::Mismatch), "信息提示");
    EXPECT_TRUE(unlockMatches(app(), "pw"));
    EXPECT_EQ(changePassword(db, app().yfm, "pw", "new", "new"), PasswordChange::Ok);
    EXPECT_EQ(passwordChangeMessage(PasswordChange::Ok), "密码修改成功！");
    EXPECT_EQ(passwordChangeCaption(PasswordChange::Ok), "操作提示");
    EXPECT_FALSE(unlockMatches(app(), "pw"));
    EXPECT_TRUE(unlockMatches(app(), "new"));
    EXPECT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::WrongPassword);
    EXPECT_EQ(login(app(), "bob", "new", QDate(2015, 3, 7)), LoginResult::Ok);
    // An empty new password is accepted.
    EXPECT_EQ(changePassword(db, app().yfm, "new", "", ""), PasswordChange::Ok);
    EXPECT_EQ(login(app(), "bob", "", QDate(2015, 3, 7)), LoginResult::Ok);
}

TEST_F(Users, PasswordChangeOfANameFoundTwiceChangesNothing) {
    Database& db = prog.db();
    ASSERT_EQ(login(app(), "bob", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    app().yfm = "dup";  // as if a second "dup" appeared after login
    const QString before = test::joinedColumn(db, "select yfmm from yfb where yfm='dup' order by id");
    // The stored password of a name found twice is no one's: the old one cannot match.
    EXPECT_EQ(changePassword(db, app().yfm, "pw", "x", "x"), PasswordChange::OldWrong);
    EXPECT_EQ(passwordChangeMessage(PasswordChange::Failed), "密码修改失败！");
    EXPECT_EQ(test::joinedColumn(db, "select yfmm from yfb where yfm='dup' order by id"), before);
}

TEST_F(Users, SavingUsers) {
    Database& db = prog.db();
    UserRecord rec;
    rec.yfm = "carol";
    rec.yfjs = "出纳";
    rec.flags[0] = true;   // sfgl
    rec.flags[12] = true;  // issf
    EXPECT_EQ(saveUser(db, rec, ""), SaveUserResult::NeedPassword);
    EXPECT_EQ(saveUserMessage(SaveUserResult::NeedPassword), "请输入用户密码！");
    EXPECT_FALSE(db.exists("select 1 from yfb where yfm='carol'"));
    ASSERT_EQ(saveUser(db, rec, "c1"), SaveUserResult::Saved);
    EXPECT_EQ(saveUserMessage(SaveUserResult::Saved), "保存成功！");
    EXPECT_EQ(rec.yfcjsj, "2015-03-07 09:05:02");
    ASSERT_EQ(login(app(), "carol", "c1", QDate(2015, 3, 7)), LoginResult::Ok);
    EXPECT_EQ(app().yfqx, (QStringList{"收费管理", "本月不收费"}));

    // Changing without a new password keeps the stored one.
    auto loaded = loadUser(db, "carol");
    ASSERT_TRUE(loaded);
    loaded->yfzt = "禁用";
    ASSERT_EQ(saveUser(db, *loaded, ""), SaveUserResult::Saved);
    EXPECT_EQ(login(app(), "carol", "c1", QDate(2015, 3, 7)), LoginResult::Disabled);
    loaded->yfzt = "启用";
    ASSERT_EQ(saveUser(db, *loaded, "c2"), SaveUserResult::Saved);
    EXPECT_EQ(login(app(), "carol", "c1", QDate(2015, 3, 7)), LoginResult::WrongPassword);
    EXPECT_EQ(login(app(), "carol", "c2", QDate(2015, 3, 7)), LoginResult::Ok);

    // A name another user has is refused, new or renamed.
    UserRecord twin;
    twin.yfm = "carol";
    EXPECT_EQ(saveUser(db, twin, "x"), SaveUserResult::DuplicateName);
    loaded->yfm = "bob";
    EXPECT_EQ(saveUser(db, *loaded, ""), SaveUserResult::DuplicateName);
    EXPECT_EQ(db.scalar("select count(*) from yfb where yfm in ('carol','bob')").toInt(), 2);

    // A super administrator is stored with every flag set.
    auto boss = loadUser(db, "boss");
    ASSERT_TRUE(boss);
    ASSERT_EQ(saveUser(db, *boss, ""), SaveUserResult::Saved);
    EXPECT_EQ(db.scalar("select sfgl+yegl+zhtj+jczl+yfgl+csh+sjgl+cwgl+qyxx+wpgl+gdzc+dsf+issf from yfb where yfm='boss'")
                  .toInt(),
              13);
}

}  // namespace

TEST(NewPasswordRules, TheRulesOfAPasswordThatReplacesAGivenOne) {
    const struct { const char *old, *a, *b; NewPassword r; } cases[] = {
        {"qorvk", "abc12", "abc12", NewPassword::TooShort},
        {"qorvk", "", "", NewPassword::TooShort},
        {"given-1", "given-1", "given-1", NewPassword::SameAsOld},
        {"given-1", "qorvk1", "qorvk1", NewPassword::Ok},
        {"given-1", "abcdef", "abcdeF", NewPassword::Mismatch},
        {"qorvk", "abcdef", "abcdef", NewPassword::Ok},
        {"qorvk", "你好幼儿园们", "你好幼儿园们", NewPassword::Ok},  // six characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkNewPassword(QString::fromUtf8(c.old), QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.r) << c.a;
    // A password of six characters or more that is the built-in one cannot exist: it has five.
    EXPECT_LT(builtInAdminPassword().size(), kMinPasswordLength);
}

// Hashes made by older versions (60 000 iterations) still let their users in,
// and are renewed with the current count at that login; new hashes carry at
// least 600 000 iterations in their stored form.
TEST_F(Users, OlderHashesAreAcceptedAndRenewedAtTheNextLogin) {
    EXPECT_GE(passwordIterations(), 600000);
    const QStringList fresh = hashOnce(QStringLiteral("pw")).split('$');
    ASSERT_EQ(fresh.size(), 4);
    EXPECT_EQ(fresh[1].toInt(), passwordIterations());
    EXPECT_FALSE(passwordNeedsRehash(hashOnce(QStringLiteral("pw"))));

    // The stored form of an older version, made here as it made it.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QByteArray hash(32, '\0');
    const QByteArray pw("老口令");
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(pw.constData(), pw.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                                salt.size(), 60000, EVP_sha256(), hash.size(), reinterpret_cast<unsigned char*>(hash.data())),
              1);
    const QString old = QStringLiteral("pbkdf2-sha256$60000$%1$%2").arg(QString::fromLatin1(salt.toHex()),
                                                                       QString::fromLatin1(hash.toHex()));
    EXPECT_TRUE(passwordNeedsRehash(old));
    Database& db = prog.db();
    db.exec("update yfb set yfmm=? where yfm='bob'", {old});

    EXPECT_EQ(checkLogin(db, "bob", "wrong"), LoginResult::WrongPassword);
    EXPECT_EQ(db.scalar("select yfmm from yfb where yfm='bob'").toString(), old);  // a failed login renews nothing

    EXPECT_EQ(checkLogin(db, "bob", QStringLiteral("老口令")), LoginResult::Ok);
    const QString renewed = db.scalar("select yfmm from yfb where yfm='bob'").toString();
    EXPECT_NE(renewed, old);
    EXPECT_EQ(renewed.split('$').value(1).toInt(), passwordIterations());
    EXPECT_TRUE(verifyPassword(QStringLiteral("老口令"), renewed));
    EXPECT_EQ(checkLogin(db, "bob", QStringLiteral("老口令")), LoginResult::Ok);
}
