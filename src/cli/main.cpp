#include <QCoreApplication>
#ifdef XM_CLI_FULL
#include <QGuiApplication>
#endif
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <memory>

#include "cli/cli.h"
#include "common/folders.h"
#include "common/inifile.h"
#include "services/seatnews.h"
#include "services/session.h"
#include "services/startup.h"
#include "db/database.h"
#include "db/serversettings.h"
#include "upgrade/version.h"

namespace xm::cli {

namespace {
struct Entry { QString usage; Handler handler; };
std::map<QString, Entry>& registry() {
    static std::map<QString, Entry> r;
    return r;
}
}  // namespace

Registrar::Registrar(const char* name, const char* usage, Handler h) {
    registry()[QString::fromUtf8(name)] = {QString::fromUtf8(usage), std::move(h)};
}

namespace {
// Whether folder holds a program's database: the file data/yey.db, or
// settings that name a server (or settings that cannot be read or name an
// empty key, which the opening names as the fault).
bool holdsDatabase(const QString& folder) {
    if (QFileInfo(xm::resolvePathCI(folder, QStringLiteral("data/yey.db"))).isFile()) return true;
    const QString iniFile = xm::resolvePathCI(folder, QStringLiteral("config/Config.ini"));
    if (!QFileInfo(iniFile).isFile()) return false;
    const xm::IniFile ini(iniFile);
    if (!ini.readable()) return true;
    if (ini.valueExists(QStringLiteral("db"), QStringLiteral("password")) &&
        ini.readString(QStringLiteral("db"), QStringLiteral("password")).trimmed().isEmpty())
        return true;
    const QString backend = ini.readString(QStringLiteral("server"), QStringLiteral("backend")).trimmed();
    return !backend.isEmpty() && backend.compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

// Whether the folder's settings choose a server.
bool serverChosen(const QString& folder) {
    try {
        return readServerSettings(IniFile(resolvePathCI(folder, QStringLiteral("config/Config.ini")))).enabled;
    } catch (const DbError&) {
        return false;
    }
}

QString noDatabaseMessage(const QString& folder) {
    return QStringLiteral("文件夹“%1”中没有本软件的数据库，请检查 --home 给出的文件夹；如要在这里新建，请先运行 init 命令")
        .arg(QDir::toNativeSeparators(folder));
}

// The commands that only read the folder's settings or shipped tables and
// never open (or make) its database.
}  // namespace

void Context::open(bool mayCreate) const {
    // A mistyped folder must not become a new empty installation: only init
    // makes one.
    if (homeGiven && !mayCreate && !holdsDatabase(home)) throw Failure(noDatabaseMessage(home));
    try {
        openProgram(*session, home);
    } catch (const DbError& e) {
        // A server that cannot be reached or used says why, in one line.
        if ((e.code() & (DbError::kNoServer | DbError::kNeedsOwner)) || serverChosen(session->path.isEmpty() ? home : session->path))
            throw Failure(e.message().simplified());
        throw Failure(QStringLiteral("打开文件失败！ ") + e.message());
    }
    // A payment or another change made here refreshes the open lists of the
    // seats of a server as their own changes do (nothing on the file).
    shareChangesWithOtherSeats(*session);
}

void Context::print(const QString& line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString Context::option(const QString& name, const QString& def) {
    const int i = args.indexOf(name);
    if (i < 0) return def;
    if (i + 1 >= args.size()) throw UsageError((name + QStringLiteral(" 后面缺少值")).toStdString());
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

}  // namespace xm::cli

// A usage error: one line on standard error, exit 2.
static int usageError(const QString& why) {
    const QByteArray line = (QStringLiteral("用法错误：") + why +
                             QStringLiteral("。用法：xinmiao-cli [--home 文件夹] 命令 [参数]，xinmiao-cli --help 列出全部命令"))
                                .toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    return 2;
}

// --help: every command with its arguments, on standard output.
static int help() {
    std::printf("用法：xinmiao-cli [--home 文件夹] 命令 [参数]\n命令：\n");
    for (const auto& [name, e] : xm::cli::registry()) std::printf("  %s\n", e.usage.toUtf8().constData());
    return 0;
}


int main(int argc, char** argv) {
    // --version: the version number of the program file, before anything starts.
    if (argc == 2 && QByteArray(argv[1]) == "--version") {
        std::printf("xinmiao-cli %s\n", xm::programVersion().toUtf8().constData());
        return 0;
    }
    // Receipts and reports lay text out with the system's fonts, which needs a
    // GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries only the command's own message: Qt's note about a
    // missing XDG_RUNTIME_DIR (usual under cron, CI or su) is dropped.
    static QtMessageHandler qtDefault = nullptr;
    qtDefault = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (t == QtWarningMsg && m.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
        if (qtDefault) qtDefault(t, c, m);
    });
    // Only the commands that draw (receipts) need a GUI application; the rest
    // start without loading a platform plugin and fonts.
    std::unique_ptr<QCoreApplication> qapp;
#ifdef XM_CLI_FULL
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--home") {
            ++i;
            continue;
        }
        if (a == "receipt" || a == "yjreceipt" || a == "notices" || a == "statement" || a == "recovery-sheet")
            qapp.reset(new QGuiApplication(argc, argv));
        break;
    }
#endif
    if (!qapp) qapp.reset(new QCoreApplication(argc, argv));
    QStringList args = QCoreApplication::arguments().mid(1);
    xm::Session session;
    xm::cli::Context ctx;
    ctx.session = &session;
    QString given;
    if (!args.isEmpty() && args.first() == QLatin1String("--home")) {
        if (args.size() < 2) return usageError(QStringLiteral("--home 后面缺少文件夹"));
        given = QDir(args[1]).absolutePath();
        args = args.mid(2);
    }
    // The data folder: --home, XM_HOME, the program folder that holds data
    // already, the office-wide folder, the user's own; the program's own
    // files stay where the program finds them (common/folders.h).
    const xm::ProgramFolders folders = xm::programFolders(given);
    xm::setResourceFolder(session, folders.resources);
    ctx.home = QDir(folders.data).absolutePath();
    ctx.homeGiven = folders.kind == xm::ProgramFolders::Kind::Given;
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) return help();
    if (args.isEmpty()) return usageError(QStringLiteral("没有给出命令"));
    const QString command = args.takeFirst();
    const auto it = xm::cli::registry().find(command);
    if (it == xm::cli::registry().end()) return usageError(QStringLiteral("没有“%1”这个命令").arg(command));

    // Refused before any work, also for the commands that replace or move the
    // data (restore, move-to-server) rather than open it first.
    if (ctx.homeGiven && command != QLatin1String("init") &&
        !xm::cli::holdsDatabase(ctx.home)) {
        std::fprintf(stderr, "%s\n", xm::cli::noDatabaseMessage(ctx.home).toUtf8().constData());
        return 1;
    }
    ctx.args = args;
    ctx.argv = argv;
    try {
        const int rc = it->second.handler(ctx);
        xm::closeProgram(session);
        return rc;
    } catch (const xm::cli::UsageError& e) {
        const QByteArray line = (QStringLiteral("用法错误：") + QString::fromUtf8(e.what()) + QStringLiteral("。用法：xinmiao-cli ") +
                                 it->second.usage)
                                    .toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        return 2;
    } catch (const xm::DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
