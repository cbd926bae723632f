#pragma once
// Writing files so that a full disk or an interrupted write never leaves a
// short file in place of a good one. Every write goes straight to the file
// (no buffer whose failure could go unnoticed), every write is checked, the
// new file is flushed to the disk (fsync) under a temporary name beside the
// destination and only then renamed over it. A failure removes the temporary
// file and leaves the destination exactly as it was.
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

namespace xm {

// A file could not be written completely. what() is UTF-8 Chinese text for
// the user, naming the file and the reason (e.g. the disk is full).
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Checks a complete new file before it replaces the destination; throws
// FileError (or returns normally when the file is good).
using FileCheck = std::function<void(const QString& tempFile)>;

struct SafeCopyOptions {
    FileCheck check;           // run on the complete temporary copy before the rename
    bool replace = true;       // false: an existing destination is never replaced
    bool keepTimes = true;     // the copy gets the source's modification time and permissions
};

// Writes data as the whole new content of file. Throws FileError.
void writeFileSafely(const QString& file, const QByteArray& data);

// Copies source to dest. Throws FileError; the message names what failed.
void copyFileSafely(const QString& source, const QString& dest, const SafeCopyOptions& options = {});

// The prefix of the temporary names used beside a destination: dest + this
// + six random characters. Leftovers of an interrupted write carry it.
inline QString safeTempMarker() { return QStringLiteral(".~xm-"); }
// Removes leftover temporary files of interrupted writes in folder whose
// names are baseName + the marker + six characters (baseName may hold "*"
// for any text: "*.bak"). A file that a writer (of any process) still holds
// is left alone. Returns how many were removed.
int removeSafeWriteLeftovers(const QString& folder, const QString& baseName);

// The pieces, for writers that produce the new file themselves (the database
// engine writing a compacted copy): an empty new file beside dest with a
// temporary name (TempBeside); flushing a file to the disk; renaming a
// complete file over dest (or, without replace, only when dest does not
// exist). Throw FileError.
//
// A TempBeside keeps its file open, and so marked as being written (an
// exclusive flock), for its whole life: a clean-up of leftovers in the same
// folder by another copy of the program leaves it alone. It ends by being
// moved into place (moveTo), or else the file, and the engine's journal beside
// it, is removed.
class TempBeside {
public:
    explicit TempBeside(const QString& dest);
    ~TempBeside();
    TempBeside(TempBeside&& other) noexcept;
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;
    TempBeside& operator=(TempBeside&&) = delete;
    // The temporary file's name (empty once moved into place or removed).
    const QString& name() const { return name_; }
    // Flushes the file to the disk.
    void sync();
    // Gives the file the permission bits mode.
    void setMode(unsigned mode);
    // Renames the complete file over dest (see moveIntoPlace); the mark ends
    // with it.
    void moveTo(const QString& dest, bool replace = true);
    // Removes the file now (and the engine's journal beside it).
    void remove();

private:
    void closeFile();
    QString name_;
    int fd_ = -1;
};
inline TempBeside createTempBeside(const QString& dest) { return TempBeside(dest); }
void syncFile(const QString& file);
void moveIntoPlace(const QString& temp, const QString& dest, bool replace = true);

// Fault injection for tests: after `bytes` more bytes have been written by
// this module, a write comes up short as on a full disk. Negative: off.
void setWriteFaultAfter(qint64 bytes);

}  // namespace xm
