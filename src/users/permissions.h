#pragma once
// Permission names held by the logged-in user, and the checks screens make.
#include <QString>
#include <QStringList>

class QWidget;

namespace xm {

class Session;

// The thirteen permission names in their fixed order.
const QStringList& permissionNames();
// Whether name is in the signed-in user's permission list (exact comparison).
bool getyfqx(const Session& session, const QString& name);
// getyfqx, and on refusal shows "你无权操作！" (caption "操作提示").
bool checkPermission(const Session& session, const QString& name);

// Asks the signed-in user to type the password again (the session's
// passwordReentry: frm_sfyz in the program, a scripted answer in tests). True
// only when it was typed; false when the session has no way to ask.
bool reenterPassword(Session& session, QWidget* parent = nullptr);

}  // namespace xm
