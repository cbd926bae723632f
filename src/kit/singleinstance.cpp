#include "kit/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <unistd.h>

namespace xm {

namespace {
// The part of the lock file's name that names the program folder.
QString folderPart(const QString& programFolder) {
    if (programFolder.isEmpty()) return {};
    QString canonical = QFileInfo(programFolder).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir(programFolder).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("-") + QString::fromLatin1(hash);
}
}  // namespace

SingleInstance::SingleInstance(const QString& programName, const QString& programFolder)
    : file_(QDir(QDir::tempPath()).filePath(programName + QStringLiteral("-") + QString::number(::getuid()) +
                                            folderPart(programFolder) + QStringLiteral(".lock"))) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(file_);
    // Only a lock whose owner no longer runs is stale, however old it is.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

void SingleInstance::release() {
    if (lock_) lock_->unlock();
    lock_.reset();
}

bool SingleInstance::held() const { return lock_ && lock_->isLocked(); }

}  // namespace xm
