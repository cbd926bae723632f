#include "common/groupfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace xm {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString parentOf(const QString& path) { return QFileInfo(QDir::cleanPath(QDir(path).absolutePath())).absolutePath(); }

// Makes the last level of folder with mode (less the umask), then, inside a
// folder shared by its group, gives it 2770.
bool makeOne(const QString& folder, mode_t mode) {
    const QString abs = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(abs).isDir()) return true;
    if (::mkdir(encoded(abs).constData(), mode) != 0) return errno == EEXIST && QFileInfo(abs).isDir();
    if (groupSharedFolder(parentOf(abs))) ::chmod(encoded(abs).constData(), 02770);
    return true;
}

}  // namespace

bool groupSharedFolder(const QString& folder) {
    struct stat st {};
    if (folder.isEmpty() || ::stat(encoded(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IRWXG) == S_IRWXG;
}

void shareWithFolderGroup(int fd, const QString& folder) {
    if (fd >= 0 && groupSharedFolder(folder)) ::fchmod(fd, 0660);
}

void shareWithFolderGroup(const QString& file) {
    if (groupSharedFolder(QFileInfo(file).absolutePath())) ::chmod(encoded(file).constData(), 0660);
}

bool makeFolders(const QString& folder) {
    const QString abs = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(abs).isDir()) return true;
    const QString parent = parentOf(abs);
    if (parent != abs && !makeFolders(parent)) return false;
    return makeOne(abs, 0777);
}

bool makeFolder(const QString& folder) { return makeOne(folder, 0777); }

bool makePrivateFolder(const QString& folder) {
    const QString abs = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(abs).isDir()) return true;
    return makeFolders(parentOf(abs)) && makeOne(abs, 0700);
}

}  // namespace xm
