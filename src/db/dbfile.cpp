#include "db/dbfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "db/database.h"
#include "db/tablecopy.h"
#include "common/groupfolder.h"

namespace xm {

QString nativePath(const QString& f) { return QDir::toNativeSeparators(f); }

void removeWithJournals(const QString& file) {
    QFile::remove(file);
    for (const char* s : {"-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(s));
}

namespace {

bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// Lets the engine finish or undo what a process that died while writing the
// file left in its journal, so that the file on its own is whole.
void settleJournal(const QString& dbFile, const QString& key) {
    if (!QFileInfo::exists(dbFile + QStringLiteral("-journal"))) return;
    try {
        Database db;
        db.open(dbFile, key, false);
        db.tableNames();
    } catch (const DbError&) {
    }
}

}  // namespace

const QStringList& baseTables() {
    static const QStringList tables = {QStringLiteral("yeda"), QStringLiteral("jfjl"), QStringLiteral("jflsb"),
                                       QStringLiteral("sfxm"), QStringLiteral("sflx"), QStringLiteral("nj"),
                                       QStringLiteral("bj"),   QStringLiteral("yfb")};
    return tables;
}

namespace {
// Whether the first page of file opens with key: the file began as a
// database of ours with this key, whatever became of the rest of it.
bool firstPageOpens(const QString& file, const QString& key) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray first = in.read(4096);
    if (first.size() < 4096) return false;
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    const QString probe = dir.filePath(QStringLiteral("first-page.db"));
    QFile out(probe);
    if (!out.open(QIODevice::WriteOnly) || out.write(first) != first.size()) return false;
    out.close();
    try {
        Database db;
        db.openReadOnly(probe, key);
        return true;
    } catch (const DbError& e) {
        // The page decrypted with this key; the schema beyond it is missing.
        return e.corrupt();
    }
}
}  // namespace

void verifyDatabaseFile(const QString& file, const QString& key) {
    const QFileInfo info(file);
    if (info.isDir())
        throw FileError(QStringLiteral("“%1”是一个文件夹，不是备份文件，请选择其中的备份文件（.bak）").arg(nativePath(file)));
    if (!info.exists()) throw FileError(QStringLiteral("文件“%1”不存在").arg(nativePath(file)));
    if (!info.isFile()) throw FileError(QStringLiteral("“%1”不是普通文件，不是备份文件").arg(nativePath(file)));
    if (info.size() == 0) throw FileError(QStringLiteral("文件“%1”是空文件，不是本软件的数据库").arg(nativePath(file)));
    Database db;
    try {
        db.openReadOnly(file, key);
    } catch (const DbError& e) {
        if (e.code() == DbError::kEmptyKey) throw FileError(e.message());
        if (e.corrupt() || firstPageOpens(file, key))
            throw FileError(QStringLiteral("数据库文件“%1”不完整或已损坏（文件被截断，可能复制时中断了），不能使用").arg(nativePath(file)));
        throw FileError(QStringLiteral("文件“%1”不是本软件的数据库，或者数据库密码不同").arg(nativePath(file)));
    }
    try {
        const QStringList check = db.dialect().integrityCheck();
        if (check != QStringList{QStringLiteral("ok")})
            throw FileError(QStringLiteral("数据库文件“%1”已损坏（不完整）").arg(nativePath(file)));
        for (const QString& t : baseTables())
            if (!db.hasTable(t))
                throw FileError(QStringLiteral("文件“%1”不是本软件的数据库（缺少数据表 %2）").arg(nativePath(file), t));
    } catch (const DbError& e) {
        throw FileError(QStringLiteral("数据库文件“%1”已损坏（%2）").arg(nativePath(file), e.message()));
    }
}

bool isDatabaseOfOurs(const QString& file, const QString& key, QString* why) {
    try {
        verifyDatabaseFile(file, key);
        return true;
    } catch (const FileError& e) {
        if (why) *why = e.message();
        return false;
    }
}

namespace {

// The tables of a database file (not its views), as the engine copies them.
QStringList ownTables(Database& db) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral(
             "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by name")))
        out << r.text(QStringLiteral("name"));
    return out;
}

// Writes the live file's content at one moment into the empty file temp,
// keyed with key, through the engine: one connection of its own reads the
// file inside one read transaction (while it holds the file no other program
// can commit a change; a program that writes meanwhile waits for it), tallies
// every table (rows, sums of the whole-number columns, the money among them)
// and exports the same state into temp. Returns the tallies of that moment.
QVector<TableTally> exportAtOneMoment(const QString& dbFile, const QString& key, const QString& temp) {
    QVector<TableTally> tallies;
    Database src;
    src.open(dbFile, key, false);
    src.exec(QStringLiteral("attach database ? as xmbak key ?"), {temp, key});
    bool begun = false;
    try {
        src.execScript(QStringLiteral("begin"));
        begun = true;
        for (const QString& t : ownTables(src)) tallies << tallyTable(src, t);
        src.scalar(QStringLiteral("select sqlcipher_export('xmbak')"));
        src.execScript(QStringLiteral("commit"));
        begun = false;
        src.exec(QStringLiteral("detach database xmbak"));
    } catch (...) {
        if (begun) {
            try { src.execScript(QStringLiteral("rollback")); } catch (...) {}
        }
        try { src.exec(QStringLiteral("detach database xmbak")); } catch (...) {}
        throw;
    }
    return tallies;
}

// Throws FileError unless the copy holds what the tallies say.
void compareWithTallies(const QString& copyFile, const QString& key, const QVector<TableTally>& tallies) {
    QStringList differences;
    try {
        Database copy;
        copy.openReadOnly(copyFile, key);
        ReadTransaction read(copy);
        for (const TableTally& t : tallies) {
            if (!copy.hasTable(t.table)) {
                differences << QStringLiteral("缺少数据表 %1").arg(t.table);
                continue;
            }
            const TableTally c = tallyTable(copy, t.table, t.columns);
            if (c.rows != t.rows)
                differences << QStringLiteral("数据表 %1 的行数不同（%2 行，备份中 %3 行）").arg(t.table).arg(t.rows).arg(c.rows);
            else
                for (int i = 0; i < t.columns.size(); ++i)
                    if (c.sums.value(i) != t.sums.value(i))
                        differences << QStringLiteral("数据表 %1 中 %2 列的合计不同（%3，备份中 %4）")
                                           .arg(t.table, t.columns[i], t.sums.value(i), c.sums.value(i));
        }
    } catch (const DbError& e) {
        throw FileError(QStringLiteral("无法检查备份文件：%1").arg(e.message()));
    }
    if (!differences.isEmpty())
        throw FileError(QStringLiteral("备份与数据库不一致，没有保存：%1").arg(differences.join(QStringLiteral("；"))));
}

}  // namespace

void copyDatabaseFile(const QString& dbFile, const QString& key, const QString& target, bool replace) {
    if (sameFile(dbFile, target)) throw FileError(QStringLiteral("备份文件不能是数据库文件本身"));
    if (!QFileInfo(dbFile).isFile()) throw FileError(QStringLiteral("数据库文件“%1”不存在").arg(nativePath(dbFile)));
    if (!replace && QFileInfo::exists(target))
        throw FileError(QStringLiteral("文件“%1”已存在，没有覆盖").arg(nativePath(target)));
    TempBeside temp(target);
    QVector<TableTally> tallies;
    try {
        tallies = exportAtOneMoment(dbFile, key, temp.name());
    } catch (const DbError& e) {
        throw FileError(QStringLiteral("无法备份数据库“%1”：%2").arg(nativePath(dbFile), e.message()));
    }
    // A backup is as private as the database it copies.
    struct stat st {};
    if (::stat(QFile::encodeName(dbFile).constData(), &st) == 0) temp.setMode(st.st_mode & 07777);
    temp.sync();
    verifyDatabaseFile(temp.name(), key);
    compareWithTallies(temp.name(), key, tallies);
    temp.moveTo(target, replace);
}

QString uniqueBackupName(const QString& folder, const QString& stamp, const QString& suffix) {
    const QDir dir(folder);
    QString name = dir.filePath(stamp + suffix + QStringLiteral(".bak"));
    for (int i = 2; QFileInfo::exists(name); ++i) name = dir.filePath(stamp + suffix + QStringLiteral("-%1.bak").arg(i));
    return name;
}

QString backupIntoFolder(const QString& folder, const QString& stamp, const std::function<void(const QString&)>& write) {
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists() && !makeFolder(dir.absolutePath()))  // the last level only
        throw FileError(QStringLiteral("无法建立备份文件夹“%1”").arg(nativePath(dir.absolutePath())));
    // What a backup that was killed half-way left there (a full-size copy
    // under a temporary name) goes first.
    removeSafeWriteLeftovers(dir.absolutePath(), QStringLiteral("*.bak"));
    // Two backups in the same second, or at stamps that read the same
    // (1/11 and 11/1), get different names; a name taken meanwhile is skipped.
    for (int attempt = 0;; ++attempt) {
        const QString target = uniqueBackupName(dir.absolutePath(), stamp);
        try {
            write(target);
            return target;
        } catch (const FileError&) {
            if (attempt < 3 && QFileInfo::exists(target)) continue;
            throw;
        }
    }
}

QString backupDatabaseFile(const QString& dbFile, const QString& key, const QString& folder, const QString& stamp) {
    return backupIntoFolder(folder, stamp, [&](const QString& target) { copyDatabaseFile(dbFile, key, target, false); });
}

QString restoreDatabaseFile(const QString& backup, const QString& dbFile, const QString& key,
                            const QString& keepFolder, const QString& stamp, const QString& currentKey) {
    if (sameFile(backup, dbFile)) throw FileError(QStringLiteral("不能用正在使用的数据库文件本身还原"));
    // A file that is not a whole database of ours changes nothing.
    verifyDatabaseFile(backup, key);
    const QString liveKey = currentKey.isEmpty() ? key : currentKey;
    settleJournal(dbFile, liveKey);

    QString kept;
    SafeCopyOptions o;
    o.keepTimes = false;
    o.check = [&](const QString& copy) {
        verifyDatabaseFile(copy, key);
        // The database being replaced is kept first: a backup of it through
        // the engine, or, when the engine cannot read it (it is damaged and
        // may still hold what the backup lacks), its bytes as they are.
        if (QFileInfo(dbFile).isFile() && QFileInfo(dbFile).size() > 0) {
            QString folder = keepFolder;
            if (folder.isEmpty() || (!QDir(folder).exists() && !makeFolder(QDir(folder).absolutePath())))
                folder = QFileInfo(dbFile).absolutePath();
            const QString target = uniqueBackupName(folder, stamp, QStringLiteral("-还原前"));
            try {
                try {
                    copyDatabaseFile(dbFile, liveKey, target, false);
                } catch (const FileError&) {
                    if (QFileInfo::exists(target)) throw;
                    SafeCopyOptions keep;
                    keep.replace = false;
                    copyFileSafely(dbFile, target, keep);
                }
            } catch (const FileError& e) {
                throw FileError(QStringLiteral("无法保存当前数据库的备份，没有还原。%1").arg(e.message()));
            }
            kept = target;
        }
        // A journal beside the old file must not be applied to the new one.
        for (const char* s : {"-journal", "-wal", "-shm"}) QFile::remove(dbFile + QLatin1String(s));
    };
    copyFileSafely(backup, dbFile, o);
    return kept;
}

void compactDatabaseFile(const QString& dbFile, const QString& key) {
    if (!QFileInfo(dbFile).isFile()) throw FileError(QStringLiteral("数据库文件“%1”不存在").arg(nativePath(dbFile)));
    // Marked as being written until it is in place.
    TempBeside temp(dbFile);
    {
        Database src;
        try {
            src.open(dbFile, key, false);
            src.exportCopy(temp.name());
        } catch (const DbError& e) {
            throw FileError(QStringLiteral("无法压缩数据库“%1”：%2").arg(nativePath(dbFile), e.message()));
        }
    }
    temp.sync();
    verifyDatabaseFile(temp.name(), key);
    temp.moveTo(dbFile, true);
}

int removeDatabaseLeftovers(const QString& dbFile) {
    const QFileInfo info(dbFile);
    return removeSafeWriteLeftovers(info.absolutePath(), info.fileName());
}

}  // namespace xm
