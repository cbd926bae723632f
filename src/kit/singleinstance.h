#pragma once
// The lock that keeps one running copy of the window program per program
// folder and user.
#include <QString>
#include <memory>

class QLockFile;

namespace xm {

// One running copy per program folder and user: a lock file in the
// temporary folder named after the program, the user and the program folder
// (its canonical path), so that two kindergartens' folders can be open at
// once and one folder only once. Without a folder, one copy per user. A lock
// left by a copy that died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& programName, const QString& programFolder = {});
    ~SingleInstance();
    // True when this process now holds the lock (no other copy runs).
    bool acquire();
    // Gives the lock up (before a new copy of the program is started).
    void release();
    bool held() const;
    QString lockFileName() const { return file_; }

private:
    QString file_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace xm
