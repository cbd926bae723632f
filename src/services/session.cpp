#include "services/session.h"

#include <QDir>

namespace xm {

void setProgramFolder(Session& s, const QString& dir) {
    QString p = QDir(dir).absolutePath();
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    s.path = p;
}

void setResourceFolder(Session& s, const QString& dir) {
    QString p = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    s.resources = p;
}

void setFolders(Session& s, const ProgramFolders& folders) {
    setProgramFolder(s, folders.data);
    setResourceFolder(s, folders.resources);
}

FolderLock& folderLockOf(const Session& s) {
    if (!s.folderLock || s.folderLock->programFolder() != s.path) s.folderLock = std::make_unique<FolderLock>(s.path);
    return *s.folderLock;
}

}  // namespace xm
