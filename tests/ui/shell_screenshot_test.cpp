// Picture of the main window after login, for the README. Runs only when
// XM_SCREENSHOT_DIR names the folder to write main-window.png (and login.png,
// user-management.png) into, e.g.
//   XM_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x800x24'
//       build/tests/tests_ui_shell --gtest_filter='Screenshot.*'
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/frm_main.h"
#include "kit/looks.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "support/testsupport.h"
#include "users/ui/frm_log.h"
#include "users/users.h"
#include "kit/navigation.h"

using namespace xm;

TEST(Screenshot, MainWindowAfterLogin) {
    const QString dir = qEnvironmentVariable("XM_SCREENSHOT_DIR");
    // Without the variable the test is skipped, so ordinary test runs write no files.
    if (dir.isEmpty()) GTEST_SKIP() << "XM_SCREENSHOT_DIR not set";
    test::ensureApp();
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    applyLook(kDefaultLook);
    app().settings().writeString("Registration", "BindDomain", "欣苗幼儿园");
    {
        // The login dialog lives only inside this block, so it is destroyed before the login below
        // and before the main window is built.
        Tfrm_log d(prog.session());
        d.cbName->setEditText("admin");
        d.show();
        // Ten rounds of event processing let layout and painting finish before the widget is
        // grabbed; fewer may capture a half-drawn window.
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        QDir().mkpath(dir);
        ASSERT_TRUE(d.grab().save(QDir(dir).filePath("login.png")));
    }
    // The login has to succeed before Tfrm_main is constructed; it uses the session's current
    // date.
    ASSERT_EQ(login(app(), "admin", "qorvk", prog.session().today()), LoginResult::Ok);
    Tfrm_main w(prog.session());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The available screen area is used when it is valid and at least 1024 wide; otherwise, e.g.
    // on a screen reporting an empty area, a fixed 1280x800 rectangle at the origin is used.
    w.setGeometry(screen.isValid() && screen.width() >= 1024 ? screen : QRect(0, 0, 1280, 800));
    w.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const QPixmap shot = w.grab();
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(QDir(dir).filePath("main-window.png")));
    // The screen is opened by name, and the main window, not a separate widget, is grabbed
    // afterwards.
    openScreen("showyfgl");
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ASSERT_TRUE(w.grab().save(QDir(dir).filePath("user-management.png")));
}
