#pragma once
// How screens and dialogs are reached. The program's wiring (src/app/wiring.cpp,
// wireProgram) lists every screen of the content area and every dialog a button
// opens, each under a key with the permission it needs. The main window and the
// screens then reach each other only through the functions below: open a screen
// or dialog by key, close a screen, ask whether a key is wired (a button whose
// screen or dialog is not wired stays disabled).
//
// Screens of the content area are single instances, created on first opening.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

namespace xm {

class Session;

using ScreenFactory = std::function<QWidget*()>;
// Runs a dialog modally over parent; true when it did its work (accepted).
using DialogRunner = std::function<bool(QWidget* parent)>;

// Who may open a screen or dialog.
struct Access {
    QString permission;          // empty: everybody
    bool passwordAgain = false;  // the user types the password again first
};

// ---- Filled by the wiring -----------------------------------------------------

// Gives session a navigation of its own, empty, and makes it the one the
// functions below work on: the former navigation of that session (with its
// open screens) is dropped. The navigation lives as long as the session.
void useNavigationOf(Session& session);
// Makes the navigation session was given (if any) the one in use again.
void resumeNavigationOf(Session& session);

// Adds (or replaces) the screen key. Without access given, the access of an
// entry already wired under key is kept (tests put stand-ins in this way).
void registerScreen(const QString& key, ScreenFactory factory, std::optional<Access> access = std::nullopt);
// Adds (or replaces) the dialog key, same rule for the access.
void registerDialog(const QString& key, DialogRunner run, std::optional<Access> access = std::nullopt);
// Forgets every screen and dialog of the navigation in use (open screens are destroyed).
void clearWiring();

// ---- Used by the main window and the screens ----------------------------------

// Keys of the screens: "showsf" fee collection, "showye" child management,
// "showsr" birthdays, "wpgl" goods, "qyxx" whole-kindergarten overview,
// "zhtj" comprehensive statistics, "clgl" vehicles, "showyfgl" users,
// "showxtcs" basic data, "qfcx" arrears query, "sftj" fee statistics,
// "yjgl" deposits, "lssj" temporary receipts.
// Keys of the dialogs: see wireProgram.
bool hasScreen(const QString& key);
bool hasDialog(const QString& key);
// A screen or a dialog is wired under key.
bool isWired(const QString& key);
// The access wired for key (empty when none or not wired).
Access accessOf(const QString& key);
QStringList wiredScreens();
QStringList wiredDialogs();

// The user asks for key (a navigation item, a button): the permission check
// ("你无权操作！" on refusal) and the password re-entry its access asks for,
// then the screen is shown or the dialog runs. False when refused, not wired, or a dialog did not finish its work.
bool navigate(const QString& key, QWidget* parent = nullptr);
// The same for a screen or dialog about something particular (the child shown,
// a month): subject is what navigationSubject() returns while it is opened.
bool navigate(const QString& key, QWidget* parent, const QVariantMap& subject);
// What the screen or dialog being opened is about; empty outside such an opening.
QVariantMap navigationSubject();

// Creates (once) and shows the screen in the content area (the main window
// marks its navigation item), without any check; nullptr when no screen is
// wired under key.
QWidget* openScreen(const QString& key);
// Runs the dialog without any check; false when not wired or not accepted.
bool runDialog(const QString& key, QWidget* parent);
// The existing instance, or nullptr.
QWidget* existingScreen(const QString& key);
// The key of an open screen instance (empty for any other widget).
QString keyOfScreen(const QWidget* screen);
// Destroys the instance (it is created anew at the next opening).
void destroyScreen(const QString& key);
// A screen closes itself: destroyed once the current event has been handled.
// A widget that is not a wired instance is only closed.
void closeScreen(QWidget* screen);

// The signed-in user's name (of the session wired), and whether the user
// holds a permission (no message).
QString currentUser();
bool userMay(const QString& permission);

// A screen that wants to know when the user brings it back (a second click on
// its navigation item) implements this interface.
class ReturningScreen {
public:
    virtual ~ReturningScreen() = default;
    virtual void broughtBack() = 0;
};

// The page of the clerk's manual about the screen or dialog key ("fee-screen.md"),
// set by the wiring; empty when it has none. F1 opens it while key is in front.
void setManualPage(const QString& key, const QString& page);
QString manualPageOf(const QString& key);
// The keys of the dialogs running now (runDialog), the innermost last.
QStringList runningDialogs();

// Where screens go: set by the main window. Without a host (tests) openScreen
// creates the screen as a top-level widget.
struct ScreenHost {
    virtual ~ScreenHost() = default;
    virtual void embed(QWidget* screen) = 0;  // place into the content area and raise
    // Screen key is shown: the host marks its navigation item for key, if it has one.
    virtual void markNavigation(const QString& key) { (void)key; }
};
void setScreenHost(ScreenHost* host);

}  // namespace xm
