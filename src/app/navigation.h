#pragma once
// Screens embedded in the main window's content area are single instances,
// created on first opening. Each screen registers a factory under a key with
// XM_REGISTER_SCREEN in its own .cpp; the main window (and other screens)
// open them with openScreen.
#include <QString>
#include <functional>

class QWidget;

namespace xm {

using ScreenFactory = std::function<QWidget*()>;

// Keys of the screens: "showsf" fee collection, "showye" child management,
// "showsr" birthdays, "wpgl" goods, "qyxx" whole-kindergarten overview,
// "zhtj" comprehensive statistics, "clgl" vehicles, "showyfgl" users,
// "showxtcs" basic data, "qfcx" arrears query, "sftj" fee statistics,
// "yjgl" deposits, "lssj" temporary receipts.
void registerScreen(const QString& key, ScreenFactory factory);
bool hasScreen(const QString& key);
// Creates (once) and shows the screen in the content area; nullptr when no
// screen is registered under key or there is no main window.
QWidget* openScreen(const QString& key);
// The existing instance, or nullptr.
QWidget* existingScreen(const QString& key);
// Destroys the instance (it is created anew at the next opening).
void destroyScreen(const QString& key);

// Where screens go: set by the main window. Without a host (tests) openScreen
// creates the screen as a top-level widget.
struct ScreenHost {
    virtual ~ScreenHost() = default;
    virtual void embed(QWidget* screen) = 0;  // place into the content area and raise
};
void setScreenHost(ScreenHost* host);

struct ScreenRegistrar {
    ScreenRegistrar(const char* key, ScreenFactory f) { registerScreen(QString::fromUtf8(key), std::move(f)); }
};

}  // namespace xm

#define XM_SCREEN_CONCAT2(a, b) a##b
#define XM_SCREEN_CONCAT(a, b) XM_SCREEN_CONCAT2(a, b)
#define XM_REGISTER_SCREEN(key, ...) \
    static ::xm::ScreenRegistrar XM_SCREEN_CONCAT(xm_screen_reg_, __LINE__)(key, __VA_ARGS__)
