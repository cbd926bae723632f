#include "kit/restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QFileInfo>
#include <QThread>

#include "kit/singleinstance.h"
#include "services/session.h"

namespace xm {

namespace {
SingleInstance* g_instance = nullptr;
}  // namespace

void setRunningInstance(SingleInstance* instance) { g_instance = instance; }
SingleInstance* runningInstance() { return g_instance; }
bool programEnding(const Session& session) { return session.handedOver; }

void endThisCopy() {
    // Not quit(): that closes the windows first, and the main window
    // would ask "确定要退出系统吗？" with the database already closed.
    // exit() ends the dialogs' loops and the main one without asking.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

bool restartProgram(Session& a, const QString& program, const QStringList& args) {
    const QString exe = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    QString dbFile, key;
    if (a.db && a.db->isOpen()) {
        dbFile = a.db->fileName();
        key = a.db->key();
        a.db->close();
    }
    if (g_instance) g_instance->release();
    const bool started = a.programStarter ? a.programStarter->start(exe, args) : QProcess::startDetached(exe, args);
    if (!started) {
        if (g_instance) g_instance->acquire();
        if (!dbFile.isEmpty()) a.db->open(dbFile, key, false);
        return false;
    }
    a.handedOver = true;
    if (a.programStarter)
        a.programStarter->quit();
    else
        endThisCopy();
    return true;
}


namespace {
// $1 the process to wait for, $2 the program file, $3 the replacement (may be
// empty). Waits up to ten minutes; when the replacement cannot be moved into
// place, the old program is started as it is.
const char* const kHelper =
    "pid=\"$1\"; prog=\"$2\"; new=\"$3\"; n=0\n"
    "while kill -0 \"$pid\" 2>/dev/null; do\n"
    "  n=$((n+1)); [ \"$n\" -gt 6000 ] && exit 1\n"
    "  sleep 0.1\n"
    "done\n"
    "if [ -n \"$new\" ] && [ -f \"$new\" ]; then\n"
    "  chmod 755 \"$new\" 2>/dev/null\n"
    "  mv -f \"$new\" \"$prog\"\n"
    "fi\n"
    "exec \"$prog\"\n";
}  // namespace

bool startAfterExit(const RestartPlan& plan, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const qint64 pid = plan.waitForPid > 0 ? plan.waitForPid : QCoreApplication::applicationPid();
    const QString program = plan.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : plan.programFile;
    const QFileInfo prog(program);
    if (program.isEmpty()) return fail(QStringLiteral("找不到程序文件"));
    if (!plan.replacement.isEmpty()) {
        const QFileInfo rep(plan.replacement);
        if (!rep.isFile()) return fail(QStringLiteral("新程序文件不存在：") + plan.replacement);
        if (rep.absolutePath() != prog.absolutePath())
            return fail(QStringLiteral("新程序文件不在程序文件夹中：") + plan.replacement);
        if (!QFileInfo(prog.absolutePath()).isWritable())
            return fail(QStringLiteral("程序文件夹不可写：") + prog.absolutePath());
    } else if (!prog.isExecutable()) {
        return fail(QStringLiteral("程序文件不可执行：") + program);
    }
    const QString dir = plan.workingDir.isEmpty() ? prog.absolutePath() : plan.workingDir;
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments({QStringLiteral("-c"), QString::fromLatin1(kHelper), QStringLiteral("xinmiao-restart"),
                    QString::number(pid), prog.absoluteFilePath(), plan.replacement});
    p.setWorkingDirectory(dir);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!p.startDetached()) return fail(QStringLiteral("无法启动重启程序：") + p.errorString());
    return true;
}

}  // namespace xm
