#pragma once
// Starting a new copy of the program and ending this one (after a restore,
// after clearing data, after an upgrade). The single-copy lock is released
// before the new copy starts, so the new copy is not turned away as a second
// one while this copy is still ending.
#include <QString>
#include <QStringList>

namespace xm {

class Session;

class SingleInstance;

// The lock of this running copy (set by the entry point once it holds it).
void setRunningInstance(SingleInstance* instance);
SingleInstance* runningInstance();

// Closes the database, releases the single-copy lock, starts program (the
// running program's own file when empty) with args and ends this copy: every
// event loop ends at once, no window asks whether to leave (its data is gone
// with the database), no exit backup is made. When the new copy cannot be
// started the lock is taken again, the database reopened and false returned
// (nothing ends).
bool restartProgram(Session& session, const QString& program = {}, const QStringList& args = {});

// True once the session's copy has handed over to a new one: it only ends now.
bool programEnding(const Session& session);

// Ends every event loop of this copy without closing its windows first (the
// way a copy that handed over ends when the session has no ProgramStarter).
void endThisCopy();

// ---- Starting the program again after this copy has ended (the upgrade
// replaces the program file in between).

struct RestartPlan {
    qint64 waitForPid = 0;  // the process that must end first (0: this one)
    QString programFile;    // the program to start (empty: this one)
    QString replacement;    // moved over programFile first, when not empty
    QString workingDir;     // empty: the program file's folder
};

// Starts the helper detached. False (with the reason) when it cannot be
// started or the plan cannot work (a missing replacement, a folder that is
// not writable).
bool startAfterExit(const RestartPlan& plan, QString* error = nullptr);

// The usual case: this program, started again after it ends.
inline bool restartAfterExit(QString* error = nullptr) { return startAfterExit(RestartPlan{}, error); }

}  // namespace xm
