#pragma once
#include <QString>

namespace xm {

class Session;

// Start-up of a data folder without any window: sets the session's data folder
// (making it, and its data/, when missing; common/folders.h), opens the database (creating the initial database when missing) with the key
// from the settings file, runs the migration, restores the settings file from
// its database copy and opens it. Throws DbError when the database cannot be
// opened; the caller shows "打开文件失败！".
void openProgram(Session& session, const QString& folder);

// Closes the database and the settings file of the session.
void closeProgram(Session& session);

// Keeps memory the program frees for its next use instead of handing it back
// to the system at once: a list of ten thousand children allocates some tens
// of megabytes, and taking them back from the system page by page costs more
// than filling the list (a page fault is slow, above all on a virtual
// machine). Called first thing by the window program.
void keepFreedMemory();

}  // namespace xm
