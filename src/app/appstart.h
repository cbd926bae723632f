#pragma once
// Pieces of the program start that the entry point runs in order.
#include <QString>
#include <memory>

#include "kit/singleinstance.h"

namespace xm {

class Session;

// Opens the program folder (database, migration, settings). On failure shows
// "打开文件失败！" (caption "错误") when the database cannot be opened, or the
// database's own message when it opens but cannot be brought up to date, and
// returns false.
// A server that cannot be reached or used (DbError::kNoServer, kNeedsOwner)
// is told in the question whether to open 数据库连接 (Tfrm_dbconnect, run
// through the session's modal runner): stored settings are tried again, a
// No or a cancel returns false.
bool openProgramOrReport(Session& session, const QString& folder);
// One try of the above; the server's failures are thrown, not shown.
bool openProgramOnce(Session& session, const QString& folder);

// Installs the message boxes of the GUI as the session's messenger.
void installGuiServices(Session& session);

// Loads Qt's own Chinese translations (qtbase_zh_CN: the file, print and
// colour dialogs, the standard buttons) from Qt's translation folder, or from
// the translations/ folder of the program folder when the program brings its
// own. True when they were found. Done once, at the start of the GUI.
bool installQtTranslations();

}  // namespace xm
