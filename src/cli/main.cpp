#include <QCoreApplication>
#ifdef XM_CLI_FULL
#include <QGuiApplication>
#endif
#include <QDir>
#include <cstdio>
#include <map>
#include <memory>

#include "cli/cli.h"
#include "services/seatnews.h"
#include "services/session.h"
#include "services/startup.h"
#include "db/database.h"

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

void Context::open() const {
    try {
        openProgram(*session, home);
    } catch (const DbError& e) {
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
    if (i + 1 >= args.size()) throw UsageError(("missing value after " + name).toStdString());
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

}  // namespace xm::cli

static void usage() {
    std::fprintf(stderr, "usage: xinmiao-cli [--home DIR] COMMAND [ARGS]\ncommands:\n");
    for (const auto& [name, e] : xm::cli::registry())
        std::fprintf(stderr, "  %s\n", e.usage.toUtf8().constData());
}

int main(int argc, char** argv) {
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
    ctx.home = QCoreApplication::applicationDirPath();
    if (!args.isEmpty() && args.first() == QLatin1String("--home")) {
        if (args.size() < 2) { usage(); return 2; }
        ctx.home = QDir(args[1]).absolutePath();
        args = args.mid(2);
    }
    if (args.isEmpty()) { usage(); return 2; }
    const QString command = args.takeFirst();
    const auto it = xm::cli::registry().find(command);
    if (it == xm::cli::registry().end()) { usage(); return 2; }
    ctx.args = args;
    ctx.argv = argv;
    try {
        const int rc = it->second.handler(ctx);
        xm::closeProgram(session);
        return rc;
    } catch (const xm::cli::UsageError& e) {
        std::fprintf(stderr, "%s\nusage: xinmiao-cli %s\n", e.what(), it->second.usage.toUtf8().constData());
        return 2;
    } catch (const xm::DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
