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

}  // namespace

// The wiring and the open instances of one session's program. Owned by the
// session it was made for (Session::wiring): a new session starts with none,
// and its screens go with it.
struct Navigation {
    explicit Navigation(Session* s) : session(s) {}
    ~Navigation();
    Session* session;  // nullptr: nothing wired yet
    std::map<QString, ScreenEntry> screens;
    std::map<QString, DialogEntry> dialogs;
    std::map<QString, QPointer<QWidget>> instances;
    ScreenHost* host = nullptr;
    QVariantMap subject;  // what the screen or dialog being opened is about
    std::map<QString, QString> manualPages;  // key -> page of the manual
    QStringList running;  // dialogs running now, the innermost last
};

namespace {

// The navigation of the session last wired (the running program's).
Navigation* g_navigation = nullptr;

Navigation& wired() {
    static Navigation empty(nullptr);  // nothing wired yet: every question answers "no"
    return g_navigation ? *g_navigation : empty;
}

bool allowed(const Access& a, QWidget* parent) {
    Session* s = wired().session;
    if (!s) return a.permission.isEmpty() && !a.passwordAgain;
    if (!a.permission.isEmpty() && !checkPermission(*s, a.permission)) return false;
    if (a.passwordAgain && !reenterPassword(*s, parent)) return false;
    return true;
}

}  // namespace

Navigation::~Navigation() {
    for (auto& [key, instance] : instances)
        if (instance) delete instance.data();
    if (g_navigation == this) g_navigation = nullptr;
}

void resumeNavigationOf(Session& session) {
    g_navigation = session.wiring ? static_cast<Navigation*>(session.wiring.get()) : nullptr;
}

void useNavigationOf(Session& session) {
    auto nav = std::make_shared<Navigation>(&session);
    Navigation* raw = nav.get();
    session.wiring.reset();  // the former navigation and its screens go first
    session.wiring = std::move(nav);
    g_navigation = raw;
}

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
    Navigation& w = wired();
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
    // Known as running while it runs (F1 opens its page of the manual); the
    // navigation it was started in is the one it leaves.
    Navigation* nav = &wired();
    nav->running << key;
    struct Done {
        Navigation* nav;
        ~Done() {
            if (g_navigation == nav && !nav->running.isEmpty()) nav->running.removeLast();
        }
    } done{nav};
    return run(parent);
}

bool navigate(const QString& key, QWidget* parent) {
    if (hasScreen(key)) {
        if (!allowed(wired().screens[key].access, parent)) return false;
        QWidget* before = existingScreen(key);
        // A screen that was out of sight is told by its showing; one in
        // front already, by this.
        const bool inFront = before && before->isVisible();
        QWidget* w = openScreen(key);
        if (w && w == before && inFront)
            if (auto* back = dynamic_cast<ReturningScreen*>(w)) back->broughtBack();
        return w != nullptr;
    }
    if (hasDialog(key)) {
        if (!allowed(wired().dialogs[key].access, parent)) return false;
        return runDialog(key, parent);
    }
    return false;
}

bool navigate(const QString& key, QWidget* parent, const QVariantMap& subject) {
    const QVariantMap before = wired().subject;
    wired().subject = subject;
    const bool done = navigate(key, parent);
    wired().subject = before;
    return done;
}

QVariantMap navigationSubject() { return wired().subject; }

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

QString currentUser() { return wired().session ? wired().session->yfm : QString(); }

bool userMay(const QString& permission) {
    return permission.isEmpty() || (wired().session && getyfqx(*wired().session, permission));
}

void setManualPage(const QString& key, const QString& page) { wired().manualPages[key] = page; }

QString manualPageOf(const QString& key) {
    const auto it = wired().manualPages.find(key);
    return it == wired().manualPages.end() ? QString() : it->second;
}

QStringList runningDialogs() { return wired().running; }

void setScreenHost(ScreenHost* host) { wired().host = host; }

}  // namespace xm
