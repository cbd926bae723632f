#pragma once
// A folder shared by a group of users: set-group-ID and readable, writable
// and searchable by its group, as the office-wide data folder
// (/var/lib/xinmiao, root:xinmiao, mode 2770) is. Whatever the program makes
// in such a folder belongs to the group as much as to the user who made it:
// files get mode 0660 and folders 2770, whatever the process's umask (which
// stays as it is). Elsewhere new files and folders get the usual modes.
#include <QString>

namespace xm {

// Whether folder is shared by its group in that way.
bool groupSharedFolder(const QString& folder);

// Gives the open file fd, made in folder, mode 0660 when folder is shared by
// its group; anything else stays as it is.
void shareWithFolderGroup(int fd, const QString& folder);
// The same for a file made by other code (the folder is the file's own).
void shareWithFolderGroup(const QString& file);

// Makes folder and whichever of its parents are missing (true when it is a
// folder afterwards). A level made inside a folder shared by its group gets
// mode 2770; elsewhere the usual mode.
bool makeFolders(const QString& folder);
// Makes the last level of folder only (its parent must be there).
bool makeFolder(const QString& folder);
// Makes the last level of folder for its owner only (0700), or 2770 inside a
// folder shared by its group; missing parents as makeFolders. A folder
// already there is left as it is.
bool makePrivateFolder(const QString& folder);

}  // namespace xm
