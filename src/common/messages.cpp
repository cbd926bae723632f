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

}  // namespace

Messenger& stderrMessenger() {
    static StderrMessenger m;
    return m;
}

}  // namespace xm
