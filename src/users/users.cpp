/*
 * Holds the user rules behind the login and user screens, working directly on table yfb. It checks
 * and records a login, checks the current user's password again, and lists, loads, saves and
 * deletes users and changes a password. Passwords are stored as hashes from hashPassword. A stored
 * value that is not a hash is compared as plain text, and after a successful login checkLogin
 * replaces it, or an older hash, with a new hash. Each *Message function maps a result to the text
 * the screens show, and returns an empty text for results that need none.
 */
#include "users/users.h"

#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "common/passwordhash.h"
#include "users/permissions.h"

namespace xm {

// The order matters: loadUser, saveUser and permissionsOf match flags and names to these columns
// by position.
const QStringList& permissionColumns() {
    static const QStringList cols = {
        QStringLiteral("sfgl"), QStringLiteral("yegl"), QStringLiteral("zhtj"), QStringLiteral("jczl"),
        QStringLiteral("yfgl"), QStringLiteral("csh"),  QStringLiteral("sjgl"), QStringLiteral("cwgl"),
        QStringLiteral("qyxx"), QStringLiteral("wpgl"), QStringLiteral("gdzc"), QStringLiteral("dsf"),
        QStringLiteral("issf")};
    return cols;
}

QString loginMessage(LoginResult r) {
    switch (r) {
    case LoginResult::NoSuchUser: return QStringLiteral("查无此用户！");
    case LoginResult::Disabled: return QStringLiteral("用户已被禁用！");
    case LoginResult::WrongPassword: return QStringLiteral("密码不正确！");
    case LoginResult::Ok: break;
    }
    return {};
}

LoginResult checkLogin(Database& db, const QString& name, const QString& password, Row* row) {
    // The row id is aliased to xm_rowid so the rehash update below can address this exact row.
    const QVector<Row> rows = db.query(QStringLiteral("select id as xm_rowid, * from yfb where yfm=?"), {name});
    // A name found twice is as unknown as a name not found.
    if (rows.size() != 1) return LoginResult::NoSuchUser;
    const Row& r = rows.front();
    // Any state other than 启用, including an empty one, counts as disabled. It is checked before
    // the password, so a disabled user gets 用户已被禁用 even with a wrong password.
    if (r.text(QStringLiteral("yfzt")) != QStringLiteral("启用")) return LoginResult::Disabled;
    const QString stored = r.text(QStringLiteral("yfmm"));
    if (!storedPasswordMatches(password, stored)) return LoginResult::WrongPassword;
    if (passwordNeedsRehash(stored)) {
        // A password kept as typed by an older version, or hashed with fewer
        // iterations than new hashes get: from now on only a new hash is stored.
        // Should the file refuse the write, the login still holds and the next one tries again.
        try {
            FailureGuard guard(db);
            db.exec(QStringLiteral("update yfb set yfmm=? where id=?"),
                    {hashPassword(password), qlonglong(r.integer(QStringLiteral("xm_rowid")))});
            guard.release();
        } catch (const DbError&) {
        }
    }
    // row is filled only on success, so on any refusal the caller's row is left untouched.
    if (row) *row = r;
    return LoginResult::Ok;
}

namespace {
// The stored password of user, when the name is there exactly once.
std::optional<QString> storedPasswordOf(Database& db, const QString& user) {
    // An empty name, as when no one is logged in, never yields a stored password.
    if (user.isEmpty()) return std::nullopt;
    const QVector<Row> rows = db.query(QStringLiteral("select yfmm from yfb where yfm=?"), {user});
    if (rows.size() != 1) return std::nullopt;
    return rows.front().text(QStringLiteral("yfmm"));
}
}  // namespace

bool storedPasswordMatches(const QString& typed, const QString& stored) {
    if (isPasswordHash(stored)) return verifyPassword(typed, stored);
    // Kept as typed by an older version: compared exactly as typed.
    return typed == stored;
}

bool currentPasswordMatches(const Session& s, const QString& typed) {
    if (!s.db) return false;
    const std::optional<QString> stored = storedPasswordOf(*s.db, s.yfm);
    return stored && storedPasswordMatches(typed, *stored);
}

QStringList permissionsOf(const Row& user) {
    // A super administrator gets every permission name whatever the flag columns say. Anyone else
    // gets, in list order, the names whose column is true.
    if (user.text(QStringLiteral("yflb")) == kSuperAdmin) return permissionNames();
    QStringList held;
    const QStringList& names = permissionNames();
    const QStringList& cols = permissionColumns();
    for (int i = 0; i < names.size(); ++i)
        if (user.boolean(cols[i])) held << names[i];
    return held;
}

LoginResult login(Session& a, const QString& name, const QString& password, const QDate& feeDate) {
    Row row;
    const LoginResult r = checkLogin(a.database(), name, password, &row);
    if (r != LoginResult::Ok) return r;
    // Session fields are set only after the check has passed, and the fee date becomes midnight of
    // that day.
    a.public_datetime = QDateTime(feeDate, QTime(0, 0, 0));
    a.yfm = name;
    a.yflb = row.text(QStringLiteral("yflb"));
    a.yfjs = row.text(QStringLiteral("yfjs"));
    a.yfqx = permissionsOf(row);
    // Remembering the name for the next login is a convenience: a settings
    // file that cannot be written (full disk) does not stop the login.
    if (a.ini) {
        try {
            a.settings().writeString(QStringLiteral("user"), QStringLiteral("username"), name);
        } catch (const std::exception& e) {
            showMessage(a.messenger(), QStringLiteral("无法保存设置文件，下次登录时不会预填用户名。\n%1").arg(QString::fromUtf8(e.what())),
                        QStringLiteral("警告"), MsgIcon::Warning);
        }
    }
    return r;
}

bool reentryMatches(const Session& s, const QString& typed) { return currentPasswordMatches(s, typed.trimmed()); }

// Unlike reentryMatches, the text is not trimmed, so "abc " fails against a stored "abc".
bool unlockMatches(const Session& s, const QString& typed) { return currentPasswordMatches(s, typed); }

QStringList loginNames(Database& db) {
    QStringList names;
    // Names come in ascending id order, and duplicates are included.
    for (const Row& r : db.query(QStringLiteral("select yfm from yfb order by id")))
        names << r.text(QStringLiteral("yfm"));
    return names;
}

QVector<UserListRow> listUsers(Database& db, const QString& viewerCategory) {
    QString sql = QStringLiteral(
        "select yfm as 用户名,yfjs as 用户角色,yflb as 用户类别,yfzt as 用户状态,yfcjsj as 用户创建时间 from yfb");
    Params params;
    // Anyone but a super administrator sees no super administrator rows.
    if (viewerCategory != kSuperAdmin) {
        sql += QStringLiteral(" where yflb<>?");
        params << kSuperAdmin;
    }
    QVector<UserListRow> out;
    for (const Row& r : db.query(sql, params))
        out.push_back({r.text(QStringLiteral("用户名")), r.text(QStringLiteral("用户角色")),
                       r.text(QStringLiteral("用户类别")), r.text(QStringLiteral("用户状态")),
                       r.text(QStringLiteral("用户创建时间"))});
    return out;
}

QString deleteMessage(DeleteResult r) {
    switch (r) {
    case DeleteResult::IsSuperAdmin: return QStringLiteral("超级管理员不能被删除。");
    case DeleteResult::IsCurrentUser: return QStringLiteral("该帐户是当前用户不能被删除。");
    case DeleteResult::NotFound:
    case DeleteResult::Deleted: break;
    }
    return {};
}

DeleteResult deleteUser(Database& db, const QString& name, const QString& currentUser) {
    const QVector<Row> rows = db.query(QStringLiteral("select yflb from yfb where yfm=?"), {name});
    // Every row with that name is checked, so a duplicate that is a super administrator blocks the
    // delete too. This check comes before the current-user check.
    if (rows.isEmpty()) return DeleteResult::NotFound;
    for (const Row& r : rows)
        if (r.text(QStringLiteral("yflb")) == kSuperAdmin) return DeleteResult::IsSuperAdmin;
    if (name == currentUser) return DeleteResult::IsCurrentUser;
    db.exec(QStringLiteral("delete from yfb where yfm=?"), {name});
    return DeleteResult::Deleted;
}

QString passwordChangeMessage(PasswordChange r) {
    switch (r) {
    case PasswordChange::Ok: return QStringLiteral("密码修改成功！");
    case PasswordChange::OldWrong: return QStringLiteral("旧密码验证错误。");
    case PasswordChange::Mismatch: return QStringLiteral("两次输入的新密码不一致。");
    case PasswordChange::Failed: return QStringLiteral("密码修改失败！");
    }
    return {};
}

QString passwordChangeCaption(PasswordChange r) {
    return (r == PasswordChange::OldWrong || r == PasswordChange::Mismatch) ? QStringLiteral("信息提示")
                                                                            : QStringLiteral("操作提示");
}

PasswordChange changePassword(Database& db, const QString& user, const QString& oldPassword,
                              const QString& newPassword, const QString& repeated) {
    const std::optional<QString> stored = storedPasswordOf(db, user);
    // A wrong old password is reported even when the two new ones also differ. An unknown or
    // duplicated user name also counts as a wrong old password.
    if (!stored || !storedPasswordMatches(oldPassword, *stored)) return PasswordChange::OldWrong;
    if (newPassword != repeated) return PasswordChange::Mismatch;
    // Only a change of exactly one row counts; anything else is undone.
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("update yfb set yfmm=? where yfm=?"), {hashPassword(newPassword), user});
    if (n != 1) return PasswordChange::Failed;
    tx.commit();
    return PasswordChange::Ok;
}

std::optional<UserRecord> loadUser(Database& db, const QString& name) {
    const auto r = db.queryOne(QStringLiteral("select id as xm_rowid, * from yfb where yfm=? order by id"), {name});
    if (!r) return std::nullopt;
    UserRecord u;
    u.rowid = r->integer(QStringLiteral("xm_rowid"));
    u.yfm = r->text(QStringLiteral("yfm"));
    u.yfjs = r->text(QStringLiteral("yfjs"));
    u.yflb = r->text(QStringLiteral("yflb"));
    u.yfzt = r->text(QStringLiteral("yfzt"));
    u.yfcjsj = r->text(QStringLiteral("yfcjsj"));
    u.passwordHash = r->text(QStringLiteral("yfmm"));
    const QStringList& cols = permissionColumns();
    for (int i = 0; i < cols.size(); ++i) u.flags[i] = r->boolean(cols[i]);
    return u;
}

QString saveUserMessage(SaveUserResult r) {
    switch (r) {
    case SaveUserResult::Saved: return QStringLiteral("保存成功！");
    case SaveUserResult::NeedPassword: return QStringLiteral("请输入用户密码！");
    case SaveUserResult::DuplicateName: return QStringLiteral("用户名已存在！");
    case SaveUserResult::EmptyName: return QStringLiteral("用户名不能为空！");
    }
    return {};
}

SaveUserResult saveUser(Database& db, UserRecord& rec, const QString& newPassword) {
    // A user without a name could be neither picked at login nor edited or deleted.
    if (rec.yfm.trimmed().isEmpty()) return SaveUserResult::EmptyName;
    // rowid is empty only for a record that was never stored, so only a new user must be given a
    // password.
    if (!rec.rowid && newPassword.isEmpty()) return SaveUserResult::NeedPassword;
    // A second user of the same name could never log in again.
    const qint64 self = rec.rowid.value_or(-1);
    if (db.exists(QStringLiteral("select 1 from yfb where yfm=? and id<>?"), {rec.yfm, self}))
        return SaveUserResult::DuplicateName;
    // The flags are forced on before the values are built, so a super administrator always stores
    // every permission.
    if (rec.yflb == kSuperAdmin) rec.flags.fill(true);
    // An empty new password keeps the hash loaded with the record; for a new record this cannot
    // happen, because NeedPassword has already returned.
    const QString hash = newPassword.isEmpty() ? rec.passwordHash : hashPassword(newPassword);
    const QStringList& cols = permissionColumns();
    Params values{rec.yfm, hash, rec.yfjs, rec.yflb, rec.yfzt};
    // Flags go in as 1 or 0 right after the five fixed fields, in the same order as the column
    // lists below.
    for (bool f : rec.flags) values << (f ? 1 : 0);
    if (!rec.rowid) {
        rec.yfcjsj = dbDateTime(db.clock().now());
        values << rec.yfcjsj;
        QStringList marks;
        // There is one placeholder per value: with 13 flags that is 5 + 13 + 1 = 19, matching yfm
        // to yfzt, the flag columns and yfcjsj.
        for (int i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
        db.exec(QStringLiteral("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt,") + cols.join(QLatin1Char(',')) +
                    QStringLiteral(",yfcjsj) values(") + marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                values);
        // The new id is kept, so a later save of the same record updates it instead of inserting
        // another.
        rec.rowid = db.lastInsertId();
    } else {
        QString set = QStringLiteral("yfm=?,yfmm=?,yfjs=?,yflb=?,yfzt=?");
        for (const QString& c : cols) set += QLatin1Char(',') + c + QStringLiteral("=?");
        // The id goes last, where it fills the where clause after the five fields and the flags.
        values << *rec.rowid;
        db.exec(QStringLiteral("update yfb set ") + set + QStringLiteral(" where id=?"), values);
    }
    // rec now holds the stored hash, so saving again with an empty password keeps it.
    rec.passwordHash = hash;
    return SaveUserResult::Saved;
}

}  // namespace xm
