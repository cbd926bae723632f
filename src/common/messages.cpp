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

Messenger* installedMessenger() { return g_current; }

}  // namespace xm
