#pragma once
// Permission names held by the logged-in user, and the checks screens make.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace xm {

// The thirteen permission names in their fixed order.
const QStringList& permissionNames();
// Whether name is in the logged-in user's permission list (exact comparison).
bool getyfqx(const QString& name);
// getyfqx, and on refusal shows "你无权操作！" (caption "操作提示").
bool checkPermission(const QString& name);

// Asks the logged-in user to type the password again (frm_sfyz). True only
// when it was typed. The GUI installs the dialog; tests install a scripted
// answer with setPasswordReentry.
bool reenterPassword(QWidget* parent = nullptr);
void setPasswordReentry(std::function<bool(QWidget*)> f);

}  // namespace xm
