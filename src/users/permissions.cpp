#include "users/permissions.h"

#include "services/session.h"
#include "common/messages.h"

namespace xm {

const QStringList& permissionNames() {
    static const QStringList names = {
        QStringLiteral("收费管理"), QStringLiteral("幼儿管理"), QStringLiteral("综合统计"), QStringLiteral("基础资料"),
        QStringLiteral("用户管理"), QStringLiteral("系统设置"), QStringLiteral("数据管理"), QStringLiteral("财务管理"),
        QStringLiteral("全园信息"), QStringLiteral("物品管理"), QStringLiteral("固定资产"), QStringLiteral("收费删除"),
        QStringLiteral("本月不收费")};
    return names;
}

bool getyfqx(const Session& s, const QString& name) { return s.yfqx.contains(name); }

bool checkPermission(const Session& s, const QString& name) {
    if (getyfqx(s, name)) return true;
    showMessage(s.messenger(), QStringLiteral("你无权操作！"), QStringLiteral("操作提示"), MsgIcon::Information);
    return false;
}

bool reenterPassword(Session& s, QWidget* parent) {
    return s.passwordReentry ? s.passwordReentry->askAgain(parent) : false;
}

}  // namespace xm
