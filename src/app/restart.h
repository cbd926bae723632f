#pragma once
// Starting the program again once the running copy has ended, so that the
// single-copy lock does not turn the new copy away. A small helper (/bin/sh)
// waits for the running process to end, optionally moves a new program file
// over the old one, and starts the program file. The caller then ends the
// program in its usual way.
#include <QString>

namespace xm {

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
