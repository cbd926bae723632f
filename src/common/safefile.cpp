#include "common/safefile.h"

#include "common/groupfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <memory>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xm {

namespace {

std::atomic<qint64> g_writeFault{-1};

QString reasonOf(int err) {
    switch (err) {
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case EIO: return QStringLiteral("磁盘读写错误");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

[[noreturn]] void failWrite(const QString& file, int err) {
    throw FileError(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(file), reasonOf(err)));
}

// Writes all of data; false with errno set when the file took less.
bool writeAllChecked(int fd, const char* data, qint64 size) {
    while (size > 0) {
        qint64 chunk = size;
        const qint64 fault = g_writeFault.load();
        const bool injected = fault >= 0 && chunk > fault;
        if (injected) chunk = fault;
        if (chunk > 0) {
            const ssize_t n = ::write(fd, data, size_t(chunk));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fault >= 0) g_writeFault.fetch_sub(n);
            data += n;
            size -= n;
            if (n < chunk) continue;  // a partial write: the next call tells why
        }
        if (injected && size > 0) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

void syncFolderOf(const QString& file) {
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync a folder; the file itself is synced
    ::close(fd);
}

int openTempBeside(const QString& dest, QString* name) {
    QByteArray tmpl = QFile::encodeName(dest + safeTempMarker()) + "XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) failWrite(dest, errno);
    // Held while the file is being written: a clean-up of leftovers in the
    // same folder (another copy of the program) leaves it alone. The lock
    // ends with the process, so what a killed writer left can be removed.
    ::flock(fd, LOCK_EX | LOCK_NB);
    *name = QFile::decodeName(tmpl);
    // In a folder its group shares (the office-wide data folder) the group
    // may read and write what is made there.
    shareWithFolderGroup(fd, QFileInfo(*name).absolutePath());
    return fd;
}

// A new, empty, exclusively created file beside dest, removed unless it was
// moved into place.
struct TempFile {
    QString name;
    int fd = -1;
    explicit TempFile(const QString& dest) { fd = openTempBeside(dest, &name); }
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!name.isEmpty()) ::unlink(QFile::encodeName(name).constData());
    }
    // Flushes the content to the disk and closes; throws on failure.
    void finish(const QString& dest) {
        if (::fsync(fd) != 0) failWrite(dest, errno);
        const int rc = ::close(fd);
        fd = -1;
        if (rc != 0) failWrite(dest, errno);
    }
    void renameTo(const QString& dest, bool replace) {
        moveIntoPlace(name, dest, replace);
        name.clear();  // nothing left to remove
    }
};

// The mode of a new file dest: the usual one, or the group's too in a folder
// its group shares (groupfolder.h).
mode_t defaultMode(const QString& dest) {
    if (groupSharedFolder(QFileInfo(dest).absolutePath())) return 0660;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TempBeside::TempBeside(const QString& dest) { fd_ = openTempBeside(dest, &name_); }

TempBeside::TempBeside(TempBeside&& other) noexcept : name_(std::move(other.name_)), fd_(other.fd_) {
    other.name_.clear();
    other.fd_ = -1;
}

TempBeside::~TempBeside() { remove(); }

void TempBeside::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TempBeside::sync() {
    if (fd_ < 0) return;
    if (::fsync(fd_) != 0) failWrite(name_, errno);
}

void TempBeside::setMode(unsigned mode) {
    if (fd_ >= 0) ::fchmod(fd_, mode_t(mode & 07777));
}

void TempBeside::moveTo(const QString& dest, bool replace) {
    moveIntoPlace(name_, dest, replace);
    // The engine's journal of a finished copy, if any, is left over.
    ::unlink(QFile::encodeName(name_ + QStringLiteral("-journal")).constData());
    name_.clear();
    closeFile();
}

void TempBeside::remove() {
    if (!name_.isEmpty()) {
        for (const char* s : {"", "-journal", "-wal", "-shm"})
            ::unlink(QFile::encodeName(name_ + QLatin1String(s)).constData());
        name_.clear();
    }
    // The mark goes last: nobody may take the name while the file is there.
    closeFile();
}

void syncFile(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) failWrite(file, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) failWrite(file, err);
}

void moveIntoPlace(const QString& temp, const QString& dest, bool replace) {
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(dest);
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0) failWrite(dest, errno);
    } else {
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without the no-replace rename (some removable drives).
            if (QFileInfo::exists(dest)) errno = EEXIST;
            else rc = ::rename(from.constData(), to.constData());
        }
        if (rc != 0) {
            if (errno == EEXIST)
                throw FileError(QStringLiteral("文件“%1”已存在，没有覆盖").arg(QDir::toNativeSeparators(dest)));
            failWrite(dest, errno);
        }
    }
    syncFolderOf(dest);
}

void setWriteFaultAfter(qint64 bytes) { g_writeFault.store(bytes < 0 ? -1 : bytes); }

void writeFileSafely(const QString& file, const QByteArray& data) {
    TempFile tmp(file);
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : defaultMode(file);
    ::fchmod(tmp.fd, mode);
    if (!writeAllChecked(tmp.fd, data.constData(), data.size())) failWrite(file, errno);
    tmp.finish(file);
    tmp.renameTo(file, true);
}

void copyFileSafely(const QString& source, const QString& dest, const SafeCopyOptions& options) {
    const QByteArray src = QFile::encodeName(source);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw FileError(QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(source), reasonOf(errno)));
    struct Closer { int fd; ~Closer() { ::close(fd); } } closeIn{in};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError(QStringLiteral("“%1”不是文件").arg(QDir::toNativeSeparators(source)));
    if (!options.replace && QFileInfo::exists(dest))
        throw FileError(QStringLiteral("文件“%1”已存在，没有覆盖").arg(QDir::toNativeSeparators(dest)));

    TempFile tmp(dest);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    static constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(source), reasonOf(errno)));
        }
        if (n == 0) break;
        if (!writeAllChecked(tmp.fd, buf.get(), n)) failWrite(dest, errno);
        copied += n;
    }
    if (copied != st.st_size)
        throw FileError(QStringLiteral("文件“%1”在复制时被改变").arg(QDir::toNativeSeparators(source)));
    if (options.keepTimes) {
        ::fchmod(tmp.fd, st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(tmp.fd, times);
    } else {
        // A file replaced keeps its permissions (a database readable by its
        // owner only stays so); a new file gets the usual ones.
        struct stat old {};
        const bool replacing = options.replace && ::stat(QFile::encodeName(dest).constData(), &old) == 0;
        ::fchmod(tmp.fd, replacing ? (old.st_mode & 07777) : defaultMode(dest));
    }
    if (options.check) {
        // The check reads the new file from memory while it is flushed to the
        // disk; the file gets its name only when both are done.
        int syncError = 0;
        std::thread syncer([&] {
            if (::fsync(tmp.fd) != 0) syncError = errno;
        });
        std::exception_ptr checkFailure;
        try {
            options.check(tmp.name);
        } catch (...) {
            checkFailure = std::current_exception();
        }
        syncer.join();
        if (syncError != 0) failWrite(dest, syncError);
        if (checkFailure) std::rethrow_exception(checkFailure);
    }
    tmp.finish(dest);
    tmp.renameTo(dest, options.replace);
}

int removeSafeWriteLeftovers(const QString& folder, const QString& baseName) {
    QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList({baseName + safeTempMarker() + QStringLiteral("*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    // Only our own pattern: the name, the marker and the six characters after it.
    QString pattern = QRegularExpression::escape(baseName);
    pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    const QRegularExpression ours(QLatin1Char('^') + pattern + QRegularExpression::escape(safeTempMarker()) +
                                  QStringLiteral("[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));
    for (const QString& n : names) {
        if (!ours.match(n).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(n));
        // A file another copy of the program is writing right now is locked.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (idle && ::unlink(path.constData()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace xm
