#pragma once
// The program folder's lock, data/.lock: every program that opens the
// folder's database (the window program, each command of xinmiao-cli, on the
// file and on a server) holds it shared for as long as it has the data open;
// the work that replaces or rewrites the data as a whole (restore, a new key,
// clearing data, compaction, moving to a server) holds it exclusively and is
// refused at once, changing nothing, while another program holds it.
//
// The lock is the system's flock on the file: it belongs to the open file
// (two FolderLock objects conflict as two programs do, even in one process)
// and ends with the process, so a program that dies leaves nothing locked.
#include <QString>

#include "common/safefile.h"

namespace xm {

// Another program holds the folder: the work was refused, nothing changed.
class FolderBusy : public FileError {
public:
    explicit FolderBusy(const QString& programFolder);
};

class FolderLock {
public:
    enum class Mode { None, Shared, Exclusive };

    // The lock of programFolder's data/.lock (the folder data/ and the file
    // are made when missing on the first lock); holds nothing yet.
    explicit FolderLock(const QString& programFolder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    Mode mode() const { return mode_; }
    // The program folder (absolute, ending in '/') and the lock file.
    const QString& programFolder() const { return folder_; }
    QString lockFile() const;

    // Takes the lock shared, waiting up to waitMs for a program that holds it
    // exclusively; throws FolderBusy when it is still held then, and
    // FileError when the lock file cannot be made. An exclusive lock held is
    // turned into a shared one.
    void holdShared(int waitMs = 30000);
    // Takes the lock exclusively at once (from none or from shared): false
    // when another program holds it; a shared lock held before is held again.
    bool tryExclusive();
    // Gives the lock up.
    void release();

private:
    bool openFile();
    bool tryLock(int operation);
    QString folder_;
    int fd_ = -1;
    Mode mode_ = Mode::None;
};

// Exclusive use of the folder for one piece of work: takes the lock
// exclusively (upgrading this program's shared lock) or throws FolderBusy at
// once; on destruction the lock is as it was before.
class ExclusiveUse {
public:
    explicit ExclusiveUse(FolderLock& lock);
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

private:
    FolderLock& lock_;
    FolderLock::Mode before_;
};

}  // namespace xm
