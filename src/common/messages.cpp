#include "common/messages.h"

#include <cstdio>

namespace xm {

namespace {

class StderrMessenger : public Messenger {
public:
    void show(const QString& text, const QString& caption, MsgIcon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool ask(const QString& text, const QString& caption, MsgIcon) override {
        std::fprintf(stderr, "%s: %s (No)\n", qPrintable(caption), qPrintable(text));
        return false;
    }
};

StderrMessenger g_default;
Messenger* g_current = nullptr;

}  // namespace

Messenger& messenger() { return g_current ? *g_current : g_default; }

void setMessenger(Messenger* m) { g_current = m; }

ScriptedMessenger::ScriptedMessenger() : previous_(g_current) { setMessenger(this); }

ScriptedMessenger::~ScriptedMessenger() {
    if (g_current == this) setMessenger(previous_);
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

QStringList ScriptedMessenger::texts() const {
    QStringList r;
    for (const auto& m : shown_) r << m.text;
    return r;
}

}  // namespace xm
