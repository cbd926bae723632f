#include "app/navigation.h"

#include <QPointer>
#include <QWidget>
#include <map>

namespace xm {

namespace {
std::map<QString, ScreenFactory>& factories() {
    static std::map<QString, ScreenFactory> f;
    return f;
}
std::map<QString, QPointer<QWidget>>& instances() {
    static std::map<QString, QPointer<QWidget>> i;
    return i;
}
ScreenHost* g_host = nullptr;
}  // namespace

void registerScreen(const QString& key, ScreenFactory factory) { factories()[key] = std::move(factory); }

bool hasScreen(const QString& key) { return factories().count(key) > 0; }

QWidget* existingScreen(const QString& key) {
    auto it = instances().find(key);
    return it == instances().end() ? nullptr : it->second.data();
}

QWidget* openScreen(const QString& key) {
    QWidget* w = existingScreen(key);
    if (!w) {
        auto f = factories().find(key);
        if (f == factories().end()) return nullptr;
        w = f->second();
        if (!w) return nullptr;
        instances()[key] = w;
    }
    if (g_host)
        g_host->embed(w);
    else {
        w->show();
        w->raise();
    }
    return w;
}

void destroyScreen(const QString& key) {
    auto it = instances().find(key);
    if (it == instances().end()) return;
    if (it->second) delete it->second.data();
    instances().erase(it);
}

void setScreenHost(ScreenHost* host) { g_host = host; }

}  // namespace xm
