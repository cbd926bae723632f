#include "kit/singleinstance.h"

#include <QDir>
#include <QLockFile>
#include <unistd.h>

namespace xm {

SingleInstance::SingleInstance(const QString& programName)
    : file_(QDir(QDir::tempPath()).filePath(programName + QStringLiteral("-") + QString::number(::getuid()) +
                                            QStringLiteral(".lock"))) {}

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
