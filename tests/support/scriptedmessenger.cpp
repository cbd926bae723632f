#include "support/scriptedmessenger.h"

#include "services/session.h"

namespace xm {

ScriptedMessenger::ScriptedMessenger(Session& session) : session_(&session), previous_(session.installedMessenger()) {
    session.installMessenger(this);
}

ScriptedMessenger::ScriptedMessenger(std::nullptr_t) {}

ScriptedMessenger::~ScriptedMessenger() {
    if (session_ && session_->installedMessenger() == this) session_->installMessenger(previous_);
}

void ScriptedMessenger::show(const QString& text, const QString& caption, MsgIcon icon) {
    shown_.push_back({text, caption, icon, false, false});
}

bool ScriptedMessenger::ask(const QString& text, const QString& caption, MsgIcon icon) {
    bool a = defaultAnswer_;
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back({text, caption, icon, true, a});
    return a;
}

bool ScriptedMessenger::askYesDefault(const QString& text, const QString& caption, MsgIcon icon) {
    const bool a = ask(text, caption, icon);
    shown_.back().yesDefault = true;
    return a;
}

QStringList ScriptedMessenger::texts() const {
    QStringList r;
    for (const auto& m : shown_) r << m.text;
    return r;
}

}  // namespace xm
