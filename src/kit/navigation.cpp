#include "kit/navigation.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

#include "services/session.h"
#include "users/permissions.h"

namespace xm {

namespace {

struct ScreenEntry {
    ScreenFactory create;
    Access access;
};
struct DialogEntry {
    DialogRunner run;
    Access access;
};

// The wiring and the open instances of the running program.
struct Wired {
    std::map<QString, ScreenEntry> screens;
    std::map<QString, DialogEntry> dialogs;
    std::map<QString, QPointer<QWidget>> instances;
    ScreenHost* host = nullptr;
};

Wired& wired() {
    static Wired w;
    return w;
}

bool allowed(const Access& a, QWidget* parent) {
    if (!a.permission.isEmpty() && !checkPermission(a.permission)) return false;
    if (a.passwordAgain && !reenterPassword(parent)) return false;
    return true;
}

}  // namespace

void registerScreen(const QString& key, ScreenFactory factory, std::optional<Access> access) {
    ScreenEntry& e = wired().screens[key];
    e.create = std::move(factory);
    if (access) e.access = *access;
}

void registerDialog(const QString& key, DialogRunner run, std::optional<Access> access) {
    DialogEntry& e = wired().dialogs[key];
    e.run = std::move(run);
    if (access) e.access = *access;
}

void clearWiring() {
    Wired& w = wired();
    for (auto& [key, instance] : w.instances)
        if (instance) delete instance.data();
    w.instances.clear();
    w.screens.clear();
    w.dialogs.clear();
}

bool hasScreen(const QString& key) {
    auto it = wired().screens.find(key);
    return it != wired().screens.end() && it->second.create;
}

bool hasDialog(const QString& key) {
    auto it = wired().dialogs.find(key);
    return it != wired().dialogs.end() && it->second.run;
}

bool isWired(const QString& key) { return hasScreen(key) || hasDialog(key); }

Access accessOf(const QString& key) {
    if (auto it = wired().screens.find(key); it != wired().screens.end()) return it->second.access;
    if (auto it = wired().dialogs.find(key); it != wired().dialogs.end()) return it->second.access;
    return {};
}

QStringList wiredScreens() {
    QStringList r;
    for (const auto& [key, e] : wired().screens)
        if (e.create) r << key;
    return r;
}

QStringList wiredDialogs() {
    QStringList r;
    for (const auto& [key, e] : wired().dialogs)
        if (e.run) r << key;
    return r;
}

QWidget* existingScreen(const QString& key) {
    auto it = wired().instances.find(key);
    return it == wired().instances.end() ? nullptr : it->second.data();
}

QString keyOfScreen(const QWidget* screen) {
    if (!screen) return {};
    for (const auto& [key, instance] : wired().instances)
        if (instance.data() == screen) return key;
    return {};
}

QWidget* openScreen(const QString& key) {
    QWidget* w = existingScreen(key);
    if (!w) {
        if (!hasScreen(key)) return nullptr;
        w = wired().screens[key].create();
        if (!w) return nullptr;
        wired().instances[key] = w;
    }
    if (ScreenHost* host = wired().host) {
        host->embed(w);
        host->markNavigation(key);
    } else {
        w->show();
        w->raise();
    }
    return w;
}

bool runDialog(const QString& key, QWidget* parent) {
    if (!hasDialog(key)) return false;
    // Copied: the dialog may rewire while it runs.
    const DialogRunner run = wired().dialogs[key].run;
    return run(parent);
}

bool navigate(const QString& key, QWidget* parent) {
    if (hasScreen(key)) {
        if (!allowed(wired().screens[key].access, parent)) return false;
        QWidget* before = existingScreen(key);
        QWidget* w = openScreen(key);
        if (w && w == before)
            if (auto* back = dynamic_cast<ReturningScreen*>(w)) back->broughtBack();
        return w != nullptr;
    }
    if (hasDialog(key)) {
        if (!allowed(wired().dialogs[key].access, parent)) return false;
        return runDialog(key, parent);
    }
    return false;
}

namespace {
QVariantMap& subjectNow() {
    static QVariantMap s;
    return s;
}
}  // namespace

bool navigate(const QString& key, QWidget* parent, const QVariantMap& subject) {
    const QVariantMap before = subjectNow();
    subjectNow() = subject;
    const bool done = navigate(key, parent);
    subjectNow() = before;
    return done;
}

QVariantMap navigationSubject() { return subjectNow(); }

void destroyScreen(const QString& key) {
    auto it = wired().instances.find(key);
    if (it == wired().instances.end()) return;
    if (it->second) delete it->second.data();
    wired().instances.erase(it);
}

void closeScreen(QWidget* screen) {
    if (!screen) return;
    for (const auto& [key, instance] : wired().instances) {
        if (instance.data() != screen) continue;
        const QString k = key;
        QPointer<QWidget> which(screen);
        screen->hide();
        // Destroyed after the click that closes it has been handled.
        QTimer::singleShot(0, [k, which] {
            if (which && existingScreen(k) == which) destroyScreen(k);
        });
        return;
    }
    screen->close();
}

QString currentUser() { return app().yfm; }

bool userMay(const QString& permission) { return permission.isEmpty() || getyfqx(permission); }

void setScreenHost(ScreenHost* host) { wired().host = host; }

}  // namespace xm
