#pragma once
// Data management (数据管理): the groups of data that can be cleared, clearing
// them, and the removable drives a backup can be copied to.
#include <QString>
#include <QStringList>
#include <QVector>

namespace xm {

class FolderLock;

class Database;

struct ClearGroup {
    QString caption;         // the check box
    QString what;            // what goes, for the confirmation question
    QStringList statements;  // run in this order, each on its own
};

// The ten groups in the order their statements run.
const QVector<ClearGroup>& clearGroups();

// The question asked before clearing the ticked groups (indexes into
// clearGroups()), naming what will be removed.
QString clearQuestion(const QVector<int>& ticked);

// Runs the statements of the ticked groups in the order of clearGroups(),
// each on its own (no transaction). Stops at the first failing statement and
// throws its DbError; what ran before stays done. Cleared payments are kept
// in the log of deleted payments under clearedBy (the signed-in user).
// Throws SeatBusy (db/seatlock.h), with nothing cleared, when another seat
// is settling or clearing data.
void clearData(Database& db, const QVector<int>& ticked, const QString& clearedBy = QString());
// The same holding the program folder exclusively (db/folderlock.h): refused
// at once with FolderBusy, nothing cleared, while another program has the
// folder's data open.
void clearData(FolderLock& folder, Database& db, const QVector<int>& ticked, const QString& clearedBy);

// After a restore: the settings saved in the restored database (its
// backconfig table, made by the schema's own statement when an older file
// lacks it) replace the settings file of the program folder.
void takeRestoredSettings(Database& db, const QString& programFolder);

// A mounted volume as the system lists it.
struct Volume {
    QString rootPath;  // where it is mounted
    QString device;    // e.g. /dev/sdb1
    QString label;     // volume name, may be empty
    bool ready = true;
    bool readOnly = false;
};

// A removable drive a backup can go to.
struct RemovableDrive {
    QString root;   // the folder the backup is written into
    QString entry;  // as listed: root, then the label in parentheses when there is one
};

// The mounted volumes now (QStorageInfo).
QVector<Volume> mountedVolumes();
// Whether the block device (e.g. /dev/sdb1, a partition or a whole disk) is
// removable according to sysRoot/class/block (the removable flag of the disk,
// or a disk attached through USB).
bool isRemovableDevice(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));
// The writable, ready volumes among volumes whose device is removable.
QVector<RemovableDrive> removableDrives(const QVector<Volume>& volumes, const QString& sysRoot = QStringLiteral("/sys"));
inline QVector<RemovableDrive> removableDrives() { return removableDrives(mountedVolumes()); }

}  // namespace xm
