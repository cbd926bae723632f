#include "app/appstart.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QPointer>
#include <QTranslator>
#include <unistd.h>

#include "kit/guimessenger.h"
#include "kit/uiutil.h"
#include "management/ui/frm_dbconnect.h"
#include "services/session.h"
#include "common/folders.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "services/seatnews.h"
#include "services/startup.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/serversettings.h"

namespace xm {

namespace {
// Whether the program folder's database file opens as one of ours, without
// changing it: tells a failing migration from a file that cannot be opened.
bool databaseOpens(const QString& folder) {
    try {
        QString dir = QDir(folder).absolutePath();
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
        const QString key = databaseKey(IniFile(resolvePathCI(dir, QStringLiteral("config/Config.ini"))));
        Database probe;
        probe.open(dir + QStringLiteral("data/yey.db"), key, false);
        return probe.hasTable(QStringLiteral("yeda")) && probe.hasTable(QStringLiteral("jfjl"));
    } catch (...) {
        return false;
    }
}
}  // namespace

namespace {
// A seat that cannot open its server database is told why and offered its
// connection settings; true when they were stored and are to be tried.
bool offerConnectionSettings(Session& session, const QString& why) {
    if (!askQuestion(session.messenger(),
                     why + QStringLiteral("\n\n现在打开“数据库连接”，更改这台电脑的连接设置吗？（选“否”退出软件）"),
                     QStringLiteral("无法使用数据库服务器")))
        return false;
    Tfrm_dbconnect page(session, why);
    return runModal(session, page) == QDialog::Accepted;
}
// Whether the data folder's settings choose a server.
bool serverChosen(const Session& session) {
    try {
        return readServerSettings(IniFile(resolvePathCI(session.path, QStringLiteral("config/Config.ini")))).enabled;
    } catch (const DbError&) {
        return false;
    }
}
}  // namespace

bool openProgramOrReport(Session& session, const QString& folder) {
    for (;;) {
        try {
            return openProgramOnce(session, folder);
        } catch (const DbError& e) {
            closeProgram(session);
            if (!offerConnectionSettings(session, e.message())) return false;
        }
    }
}

bool openProgramOnce(Session& session, const QString& folder) {
    try {
        openProgram(session, folder);
        // On a server, the other seats' changes refresh this seat's open lists.
        shareChangesWithOtherSeats(session);
        // Receipt numbers that keep the database from guarding their
        // uniqueness are named, never changed, so the office can sort them out.
        const QStringList problems = receiptNumberProblems(session.database());
        if (!problems.isEmpty())
            showMessage(session.messenger(), QStringLiteral("收据号检查发现以下问题，相关记录已保留，请核对后处理：\n") +
                            problems.mid(0, 20).join(QLatin1Char('\n')),
                        QStringLiteral("注意"), MsgIcon::Warning);
        return true;
    } catch (const DbError& e) {
        closeProgram(session);
        // The server's connection settings are the seat's to mend.
        if (e.code() & (DbError::kNoServer | DbError::kNeedsOwner)) throw;
        // A database that opens failed later (the migration); an empty key
        // is named as such rather than as a file that cannot be opened; a
        // server's database says what is wrong with it (a newer schema).
        if (e.code() == DbError::kEmptyKey || serverChosen(session) || databaseOpens(folder))
            showMessage(session.messenger(), e.message(), QStringLiteral("错误"), MsgIcon::Error);
        else
            showMessage(session.messenger(), QStringLiteral("打开文件失败！"), QStringLiteral("错误"), MsgIcon::Error);
    } catch (const std::exception& e) {
        closeProgram(session);
        showMessage(session.messenger(), QString::fromLocal8Bit(e.what()), QStringLiteral("错误"), MsgIcon::Error);
    }
    return false;
}

bool installQtTranslations() {
    static QPointer<QTranslator> installed;  // goes with the application object
    if (installed) return true;
    if (!QCoreApplication::instance()) return false;
    auto translator = std::make_unique<QTranslator>();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList folders{resourceFolder() + QStringLiteral("translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QStringLiteral("/usr/share/qt6/translations")};
    for (const QString& folder : folders) {
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            translator->setParent(QCoreApplication::instance());
            installed = translator.release();
            QCoreApplication::installTranslator(installed);
            return true;
        }
    }
    return false;
}

void installGuiServices(Session& session) { session.installMessenger(std::make_unique<GuiMessenger>()); }

}  // namespace xm
