#pragma once
// Users of the program (table yfb): login check, the permission list of a
// user, the user list, deleting and saving users, password change. No widgets:
// the dialogs in users/ui gather the input and show the messages.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "db/database.h"

namespace xm {

class Session;

inline const QString kSuperAdmin = QStringLiteral("超级管理员");

// The yfb flag column of each permission, in the order of permissionNames().
const QStringList& permissionColumns();

enum class LoginResult { Ok, NoSuchUser, Disabled, WrongPassword };

// The message shown for a failed login (caption "信息提示！"); empty for Ok.
QString loginMessage(LoginResult r);

// Checks name and password against yfb. The user must exist exactly once and
// be "启用"; the typed password is compared exactly (no trimming) with the
// stored hash. A password an older version stored as typed is compared as
// typed and, on a match, replaced by its hash. On Ok, row (when given)
// receives the user's row.
LoginResult checkLogin(Database& db, const QString& name, const QString& password, Row* row = nullptr);

// The permission names a user row holds: every name for a super administrator,
// otherwise the names whose flag is set, in the fixed order.
QStringList permissionsOf(const Row& user);

// Login: checkLogin, then on Ok sets the logged-in user of the session (yfm,
// yflb, yfjs, yfqx), the working fee date, and remembers the name in the
// settings (user/username). The typed password is not kept.
LoginResult login(Session& session, const QString& name, const QString& password, const QDate& feeDate);

// Whether typed is the password stored as `stored` (a hash, or the text an
// older version kept as typed).
bool storedPasswordMatches(const QString& typed, const QString& stored);
// Whether typed (exactly) is the session's signed-in user's stored password.
bool currentPasswordMatches(const Session& session, const QString& typed);
// Password re-entry: the typed text, trimmed, is the signed-in user's password.
bool reentryMatches(const Session& session, const QString& typed);
// Unlocking the screen: the typed text (not trimmed) is the signed-in user's password.
bool unlockMatches(const Session& session, const QString& typed);

// One line of the user list.
struct UserListRow {
    QString yfm, yfjs, yflb, yfzt, yfcjsj;
};
// The users a viewer of category viewerCategory may see: every user for a
// super administrator, otherwise every user except super administrators.
QVector<UserListRow> listUsers(Database& db, const QString& viewerCategory);
// The names offered by the login dialog: every user, in the order stored.
QStringList loginNames(Database& db);

enum class DeleteResult { Deleted, IsSuperAdmin, IsCurrentUser, NotFound };
QString deleteMessage(DeleteResult r);  // caption "操作提示"; empty for Deleted
// Deletes user name unless it is a super administrator or currentUser.
DeleteResult deleteUser(Database& db, const QString& name, const QString& currentUser);

enum class PasswordChange { Ok, OldWrong, Mismatch, Failed };
QString passwordChangeMessage(PasswordChange r);
QString passwordChangeCaption(PasswordChange r);
// Changes user's password: the old one must be the stored password, the two
// new ones must agree (an empty new password is accepted). Stores the hash of
// the new one.
PasswordChange changePassword(Database& db, const QString& user, const QString& oldPassword,
                              const QString& newPassword, const QString& repeated);

// A user as edited in the user dialog.
struct UserRecord {
    std::optional<qint64> rowid;  // empty for a new user
    QString yfm, yfjs, yflb = QStringLiteral("普通用户"), yfzt = QStringLiteral("启用");
    QString yfcjsj;              // creation time as stored
    QString passwordHash;        // stored hash (kept when no new password is typed)
    QVector<bool> flags = QVector<bool>(13, false);  // in permissionColumns() order
};

// The row of user name (the first one when the name exists twice).
std::optional<UserRecord> loadUser(Database& db, const QString& name);

enum class SaveUserResult { Saved, NeedPassword, DuplicateName, EmptyName };
QString saveUserMessage(SaveUserResult r);
// Stores rec: inserts a new user (creation time now) or updates the row.
// newPassword empty keeps the stored password of an existing user; a new user
// needs one. A super administrator keeps every flag set. An empty (or blank)
// name and a name another user already has are refused.
SaveUserResult saveUser(Database& db, UserRecord& rec, const QString& newPassword);

}  // namespace xm
