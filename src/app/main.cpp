// Program entry: one copy per data folder, start-up, login, main window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include "common/config.h"
#include "common/folders.h"
#include "kit/singleinstance.h"
#include "app/application.h"
#include "app/appstart.h"
#include "kit/restart.h"
#include "app/frm_main.h"
#include "kit/looks.h"
#include "app/wiring.h"
#include "services/session.h"
#include "common/messages.h"
#include "services/startup.h"
#include "kit/navigation.h"
#include "management/firststart.h"
#include "users/ui/frm_log.h"

int main(int argc, char** argv) {
    xm::keepFreedMemory();
    // Failures inside slots reach the user as messages (XmApplication::notify).
    xm::XmApplication qapp(argc, argv);
    // The program ends through its exit sequence, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    xm::Session& session = xm::app();
    xm::installGuiServices(session);
    qapp.reportFailuresTo(&session);
    xm::installOutsideServices(session);  // printers, drawer, sound, mail, camera, password re-entry
    xm::wireProgram(session);  // every screen and dialog
    xm::installQtTranslations();  // the file, print and printer dialogs in Chinese
    xm::applyLook(xm::kDefaultLook);  // a font for Chinese before the first message

    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QApplication::setApplicationName(title);
    // The program's own files, and the data folder: XM_HOME, the program
    // folder that holds data already, the office-wide folder, the user's own
    // (common/folders.h).
    const xm::ProgramFolders folders = xm::programFolders();
    xm::setResourceFolder(session, folders.resources);
    // One window per data folder: another kindergarten's folder may be open beside it.
    auto single = std::make_unique<xm::SingleInstance>(title, folders.data);
    if (!single->acquire()) {
        xm::showMessage(session.messenger(), QStringLiteral("软件已运行了，请不要重复打开软件。"), QStringLiteral("提示"),
                        xm::MsgIcon::Information);
        return 0;
    }
    xm::setRunningInstance(single.get());

    // Data folder, database and migration, grade and class for new pupils,
    // settings restored from the database copy and opened.
    if (!xm::openProgramOrReport(session, folders.data)) return 1;
    xm::Session& a = session;
    a.softtitle = QStringLiteral("欣苗幼儿园收费管理软件（高级版） V1.1");
    xm::applyLook(xm::cfg::skinName(a.settings()));

    // XM_EXIT_AT_LOGIN=1, for checks of an installed program: a window that
    // waits for the clerk is closed as soon as it shows, so the set-up
    // assistant is passed and the program ends (exit 0) at the login window.
    const bool exitAtLogin = qEnvironmentVariableIsSet("XM_EXIT_AT_LOGIN");
    const auto closeWhenShown = [exitAtLogin] {
        if (exitAtLogin)
            QTimer::singleShot(0, [] {
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
            });
    };

    // A new kindergarten's first start: the set-up assistant before the login.
    if (xm::firststart::shouldOffer(a.database(), a.settings())) {
        closeWhenShown();
        xm::runDialog(QStringLiteral("szxd"), nullptr);
        // The assistant may have put the data into the office-wide folder:
        // this copy is the one of that folder from now on.
        if (QDir(session.path) != QDir(folders.data)) {
            auto moved = std::make_unique<xm::SingleInstance>(title, session.path);
            if (moved->acquire()) {
                single->release();
                single = std::move(moved);
                xm::setRunningInstance(single.get());
            }
        }
    }

    {
        xm::Tfrm_log login(session);
        closeWhenShown();
        if (login.exec() != QDialog::Accepted) {
            xm::closeProgram(session);
            return 0;
        }
    }

    int rc = 0;
    {
        xm::Tfrm_main w(session);
        // Maximised; without a window manager that would honour it, the window
        // still covers the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
        w.showMaximized();
        rc = qapp.exec();
    }
    xm::closeProgram(session);
    return rc;
}
