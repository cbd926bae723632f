#include "users/passwordchange.h"

#include "db/database.h"
#include "common/passwordhash.h"

namespace xm {

bool passwordChangeRequired(Database& db, const QString& name, const QString& typed) {
    if (typed == builtInAdminPassword()) return true;
    if (!db.hasColumn(QStringLiteral("yfb"), QStringLiteral("yfmmcz"))) return false;
    return db.exists(QStringLiteral("select 1 from yfb where yfm=? and yfmmcz=1"), {name});
}

QString newPasswordMessage(NewPassword r) {
    switch (r) {
    case NewPassword::Ok: return {};
    case NewPassword::TooShort: return QStringLiteral("新密码至少要有%1个字符。").arg(kMinPasswordLength);
    case NewPassword::SameAsOld: return QStringLiteral("新密码不能和原来的密码相同。");
    case NewPassword::BuiltIn: return QStringLiteral("新密码不能是软件的初始密码。");
    case NewPassword::Mismatch: return QStringLiteral("两次输入的新密码不一致，请重新输入。");
    case NewPassword::Failed: return QStringLiteral("密码没有保存成功，请重试。");
    }
    return {};
}

NewPassword checkNewPassword(const QString& oldPassword, const QString& newPassword, const QString& repeated) {
    if (newPassword.size() < kMinPasswordLength) return NewPassword::TooShort;
    if (newPassword == builtInAdminPassword()) return NewPassword::BuiltIn;
    if (newPassword == oldPassword) return NewPassword::SameAsOld;
    if (newPassword != repeated) return NewPassword::Mismatch;
    return NewPassword::Ok;
}

NewPassword setNewPassword(Database& db, const QString& name, const QString& oldPassword, const QString& newPassword,
                           const QString& repeated) {
    const NewPassword r = checkNewPassword(oldPassword, newPassword, repeated);
    if (r != NewPassword::Ok) return r;
    Transaction tx(db);
    const int n = db.exec(QStringLiteral("update yfb set yfmm=? where yfm=?"), {hashPassword(newPassword), name});
    if (n != 1) return NewPassword::Failed;  // rolled back
    if (db.hasColumn(QStringLiteral("yfb"), QStringLiteral("yfmmcz")))
        db.exec(QStringLiteral("update yfb set yfmmcz=0 where yfm=?"), {name});
    tx.commit();
    return NewPassword::Ok;
}

void markPasswordGiven(Database& db, const QString& name, const QString& editor) {
    if (name == editor || !db.hasColumn(QStringLiteral("yfb"), QStringLiteral("yfmmcz"))) return;
    db.exec(QStringLiteral("update yfb set yfmmcz=1 where yfm=?"), {name});
}

}  // namespace xm
