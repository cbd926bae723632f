#pragma once
// Passwords nobody may keep using: the built-in administrator password and a
// password an administrator has just given a user (yfb.yfmmcz). Logging in
// with one of them asks for a new password before the main window opens.
#include <QString>

namespace xm {

class Database;

// The password the initial database gives the user "admin".
inline QString builtInAdminPassword() { return QStringLiteral("qorvk"); }
constexpr int kMinPasswordLength = 6;

// Whether user name, who just logged in with typed, must choose a new
// password first.
bool passwordChangeRequired(Database& db, const QString& name, const QString& typed);

enum class NewPassword { Ok, TooShort, SameAsOld, BuiltIn, Mismatch, Failed };
// The message for a refused new password (caption "信息提示"); empty for Ok.
QString newPasswordMessage(NewPassword r);
// The rules: at least six characters, not the old one, not the built-in
// password, typed twice alike.
NewPassword checkNewPassword(const QString& oldPassword, const QString& newPassword, const QString& repeated);
// Checks and stores the new password of user name (its hash) and clears the
// user's reset flag, in one transaction.
NewPassword setNewPassword(Database& db, const QString& name, const QString& oldPassword, const QString& newPassword,
                           const QString& repeated);

// After an administrator (editor) stored a password for user name: unless
// the user is the editor, the user must change it at the next login.
void markPasswordGiven(Database& db, const QString& name, const QString& editor);

}  // namespace xm
