#pragma once
// Where the program finds its own files and where it keeps the
// kindergarten's data.
//
// The resource folder holds what the program brings along and only reads:
// the report templates (prt/), the pictures (image/), the pinyin table
// (config/hzpy.ini), the sound clips (sounds/), translations/ and the manual
// (manual/). An installed program finds them in <folder of the
// executable>/../share/xinmiao/ (the helper xinmiao-cli-full, in
// <prefix>/lib/xinmiao/, in <prefix>/share/xinmiao/); a program folder (the
// build tree's build/bin/, an installation copied over) holds them beside the
// programs.
//
// The data folder holds what the office makes: data/ (the database),
// config/Config.ini, backups, and the templates and pictures it changed
// (its own prt/ and image/, used before the shipped ones). In this order:
//   1. the folder given (xinmiao-cli --home DIR, or the environment's XM_HOME);
//   2. the resource folder when it holds data already (data/yey.db or
//      config/Config.ini: a program folder copied over, as it always was);
//   3. the office-wide folder /var/lib/xinmiao, when the office chose it for
//      every user of the computer (it holds the mark xinmiao.office, written
//      by the set-up assistant) and this user may write it;
//   4. the user's own $XDG_DATA_HOME/xinmiao (~/.local/share/xinmiao).
// Nothing is written into the resource folder unless it is the data folder.
#include <QString>

namespace xm {

struct ProgramFolders {
    enum class Kind {
        Given,          // --home or XM_HOME
        ProgramFolder,  // the resource folder holds the data (one program folder)
        Office,         // the office-wide folder
        User,           // the user's own folder
    };

    QString data;       // ending in '/'
    QString resources;  // ending in '/'
    Kind kind = Kind::Given;

    ProgramFolders() = default;
    // One folder holding both the program's files and the data (a program
    // folder of the old layout, a test's folder).
    ProgramFolders(const QString& folder);  // NOLINT: a folder is a program folder
    ProgramFolders(const QString& dataFolder, const QString& resourceFolder);

    // The file rel (e.g. "prt/xp58.fr3") of the program's own files: the data
    // folder's copy when the office put one there (a changed template or
    // picture), otherwise the shipped one. Letter case in rel is not minded.
    QString resourceFile(const QString& rel) const;
};

// The resource folder of a program whose executable lies in exeDir.
QString resourceFolderOf(const QString& exeDir);
// The resource folder of the running program.
QString resourceFolder();

// Whether the program's files are those of a packaged installation (the
// resource folder holds the mark "packaged"): the system's package manager
// upgrades it, never the program itself.
bool packagedInstallation(const QString& resourceFolder);

// The office-wide data folder, ending in '/': /var/lib/xinmiao (made by the
// package for the group xinmiao), or the folder the environment's
// XM_OFFICE_DIR names.
QString officeFolder();
// The mark of the office's choice, in the office-wide folder.
inline QString officeMark() { return QStringLiteral("xinmiao.office"); }
// The office chose the folder and this user may write it.
bool officeFolderChosen(const QString& office);
// The folder is there for the choice: it exists, this user may write it, and
// nobody chose it yet (no mark, no database).
bool officeFolderOffered(const QString& office);

// The user's own data folder, ending in '/'.
QString userDataFolder();

// The folders of a program whose executable lies in exeDir; given: the
// folder named by --home (empty: the environment's XM_HOME, then the order
// above). Looks only; makes nothing.
ProgramFolders findProgramFolders(const QString& exeDir, const QString& given = {});
// The same for the running program.
ProgramFolders programFolders(const QString& given = {});

// Makes the data folder when it is missing, and its data/ for its owner only
// (0700), or for the group in a folder shared by the group (see
// groupfolder.h). Throws FileError when it cannot be made.
void makeDataFolder(const QString& folder);

// Chooses the office-wide folder for every user of the computer: writes the
// mark into it. Throws FileError when it cannot be written, or when it is no
// longer there for the choice.
void chooseOfficeFolder(const QString& office);

}  // namespace xm
