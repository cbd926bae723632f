#include "db/folderlock.h"
#include "common/groupfolder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace xm {

FolderBusy::FolderBusy(const QString& programFolder)
    : FileError(QStringLiteral("程序正在使用这份数据（%1），请先关闭它。")
                    .arg(QDir::toNativeSeparators(QDir(programFolder).absolutePath()))) {}

FolderLock::FolderLock(const QString& programFolder) {
    folder_ = QDir(programFolder).absolutePath();
    if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

QString FolderLock::lockFile() const { return folder_ + QStringLiteral("data/.lock"); }

bool FolderLock::openFile() {
    if (fd_ >= 0) return true;
    makePrivateFolder(folder_ + QStringLiteral("data"));
    fd_ = ::open(QFile::encodeName(lockFile()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Every user of the office-wide folder locks it alike.
    if (fd_ >= 0) shareWithFolderGroup(fd_, folder_ + QStringLiteral("data"));
    if (fd_ < 0) fd_ = ::open(QFile::encodeName(lockFile()).constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool FolderLock::tryLock(int operation) {
    for (;;) {
        if (::flock(fd_, operation | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void FolderLock::holdShared(int waitMs) {
    if (mode_ == Mode::Shared) return;
    if (!openFile())
        throw FileError(QStringLiteral("无法建立文件“%1”").arg(QDir::toNativeSeparators(lockFile())));
    QElapsedTimer waited;
    waited.start();
    int pause = 5;
    // (Turning an exclusive lock into a shared one gives it up for a moment.)
    while (!tryLock(LOCK_SH)) {
        mode_ = Mode::None;
        if (waited.elapsed() >= waitMs) throw FolderBusy(folder_);
        QThread::msleep(pause);
        pause = std::min(pause * 2, 100);
    }
    mode_ = Mode::Shared;
}

bool FolderLock::tryExclusive() {
    if (mode_ == Mode::Exclusive) return true;
    if (!openFile()) return false;
    if (tryLock(LOCK_EX)) {
        mode_ = Mode::Exclusive;
        return true;
    }
    // A failed conversion may have given the shared lock up: it is taken again.
    if (mode_ == Mode::Shared) {
        mode_ = Mode::None;
        try {
            holdShared();
        } catch (const FileError&) {
        }
    }
    return false;
}

void FolderLock::release() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    mode_ = Mode::None;
}

ExclusiveUse::ExclusiveUse(FolderLock& lock) : lock_(lock), before_(lock.mode()) {
    if (!lock_.tryExclusive()) throw FolderBusy(lock_.programFolder());
}

ExclusiveUse::~ExclusiveUse() {
    switch (before_) {
    case FolderLock::Mode::Exclusive: break;
    case FolderLock::Mode::Shared:
        try {
            lock_.holdShared();
        } catch (const FileError&) {
        }
        break;
    case FolderLock::Mode::None: lock_.release(); break;
    }
}

}  // namespace xm
