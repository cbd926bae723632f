#include "app/restart.h"

#include <QCoreApplication>
#include <QProcess>

#include "app/appstart.h"
#include "common/appstate.h"

namespace xm {

namespace {
SingleInstance* g_instance = nullptr;
RestartActions g_actions;
}  // namespace

void setRunningInstance(SingleInstance* instance) { g_instance = instance; }
SingleInstance* runningInstance() { return g_instance; }
void setRestartActions(RestartActions actions) { g_actions = std::move(actions); }

bool restartProgram(const QString& program, const QStringList& args) {
    const QString exe = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    AppState& a = app();
    QString dbFile, key;
    if (a.db && a.db->isOpen()) {
        dbFile = a.db->fileName();
        key = a.db->key();
        a.db->close();
    }
    if (g_instance) g_instance->release();
    const bool started = g_actions.start ? g_actions.start(exe, args) : QProcess::startDetached(exe, args);
    if (!started) {
        if (g_instance) g_instance->acquire();
        if (!dbFile.isEmpty()) a.db->open(dbFile, key, false);
        return false;
    }
    if (g_actions.quit) g_actions.quit();
    else QCoreApplication::quit();
    return true;
}

}  // namespace xm
