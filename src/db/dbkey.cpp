#include "db/dbkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <sodium.h>
#include <stdexcept>

#include "common/config.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "common/scramble.h"
#include "db/database.h"
#include "db/dbfile.h"

namespace xm {

namespace {

const QString kSection = QStringLiteral("db");
const QString kPassword = QStringLiteral("password");
const QString kScrambled = QStringLiteral("scrambled");
const QString kPending = QStringLiteral("pending");

// Opens and reads the file once with key, so that the engine undoes what a
// writer that died left in the journal. False when the key does not open it.
bool opensWith(const QString& file, const QString& key) {
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) return false;
    try {
        Database db;
        db.open(file, key, false);
        db.tableNames();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

QString unscrambleOr(const IniFile& ini, const QString& stored) {
    try {
        return Dlah(stored, scramblePassphrase(ini));
    } catch (const ScrambleError&) {
        return stored;  // does not open the file: the start says so
    }
}

// Row counts of every table, to compare a copy with its source.
QMap<QString, qint64> tableCounts(Database& db) {
    QMap<QString, qint64> out;
    for (const QString& t : db.tableNames()) {
        out[t] = db.scalar(QStringLiteral("select count(*) from \"%1\"").arg(QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\""))))
                     .toLongLong();
    }
    return out;
}

}  // namespace

QString databaseKeyAlphabet() { return QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ"); }

QString generateDatabaseKey() {
    if (sodium_init() < 0) throw std::runtime_error("no random source");
    const QString alphabet = databaseKeyAlphabet();
    QString key;
    for (int i = 0; i < kDatabaseKeyLength; ++i) key += alphabet[int(randombytes_uniform(uint32_t(alphabet.size())))];
    return key;
}

bool isGeneratedDatabaseKey(const QString& key) {
    if (key.size() != kDatabaseKeyLength) return false;
    const QString alphabet = databaseKeyAlphabet();
    for (QChar c : key)
        if (!alphabet.contains(c)) return false;
    return true;
}

QString groupedDatabaseKey(const QString& key) {
    if (!isGeneratedDatabaseKey(key)) return key;
    QStringList groups;
    for (int i = 0; i < key.size(); i += 4) groups << key.mid(i, 4);
    return groups.join(QLatin1Char('-'));
}

QString normalizeDatabaseKey(const QString& typed) {
    // Full-width letters, digits and dashes (typed with a Chinese input
    // method) count as their plain forms.
    QString compact;
    for (QChar c : typed.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace() && c != QLatin1Char('-') && c.category() != QChar::Punctuation_Dash) compact += c.toUpper();
    if (isGeneratedDatabaseKey(compact)) return compact;
    return typed.trimmed();
}

QString storedDatabaseKey(const IniFile& ini) {
    const QString stored = cfg::dbPasswordStored(ini, defaultDatabaseKey()).trimmed();
    if (!cfg::dbPasswordScrambled(ini) || stored.isEmpty()) return stored;
    return unscrambleOr(ini, stored);
}

void storeDatabaseKey(IniFile& ini, const QString& key) {
    if (key == defaultDatabaseKey()) {
        ini.writeString(kSection, kPassword, key);
        ini.deleteKey(kSection, kScrambled);
    } else {
        ini.writeString(kSection, kPassword, Elah(key, scramblePassphrase(ini)));
        ini.writeBool(kSection, kScrambled, true);
    }
    ini.deleteKey(kSection, kPending);
}

QString pendingDatabaseKey(const IniFile& ini) {
    const QString stored = cfg::dbPasswordPending(ini).trimmed();
    return stored.isEmpty() ? QString() : unscrambleOr(ini, stored);
}

void storePendingDatabaseKey(IniFile& ini, const QString& key) {
    if (key.isEmpty())
        ini.deleteKey(kSection, kPending);
    else
        ini.writeString(kSection, kPending, Elah(key, scramblePassphrase(ini)));
}

void settlePendingDatabaseKey(IniFile& ini, const QString& dbFile) {
    const QString pending = pendingDatabaseKey(ini);
    if (pending.isEmpty() && !ini.valueExists(kSection, kPending)) return;
    // The file was renamed into place under the new key but the settings
    // were not told: the new key is the one.
    if (!pending.isEmpty() && pending != storedDatabaseKey(ini) && !opensWith(dbFile, storedDatabaseKey(ini)) &&
        opensWith(dbFile, pending))
        storeDatabaseKey(ini, pending);
    else
        storePendingDatabaseKey(ini, {});
}

void rekeyDatabaseFile(const QString& dbFile, const QString& oldKey, const QString& newKey, IniFile& ini) {
    if (newKey.trimmed().isEmpty()) throw FileError(QStringLiteral("新的数据库密钥不能为空"));
    if (!QFileInfo(dbFile).isFile()) throw FileError(QStringLiteral("数据库文件“%1”不存在").arg(nativePath(dbFile)));
    // The file as it is must be whole under the old key.
    opensWith(dbFile, oldKey);
    verifyDatabaseFile(dbFile, oldKey);
    // Marked as being written until it is in place: another program that
    // starts meanwhile and clears leftovers leaves it alone.
    TempBeside temp(dbFile);
    bool pendingWritten = false;
    try {
        {
            Database src;
            try {
                src.open(dbFile, oldKey, false);
                src.exec(QStringLiteral("attach database ? as xmrekey key ?"), {temp.name(), newKey});
                try {
                    src.scalar(QStringLiteral("select sqlcipher_export('xmrekey')"));
                } catch (...) {
                    try { src.exec(QStringLiteral("detach database xmrekey")); } catch (...) {}
                    throw;
                }
                src.exec(QStringLiteral("detach database xmrekey"));
            } catch (const DbError& e) {
                throw FileError(QStringLiteral("无法更换数据库密钥：%1").arg(e.message()));
            }
            temp.sync();
            verifyDatabaseFile(temp.name(), newKey);
            // Nothing may go missing on the way.
            Database copy;
            try {
                copy.openReadOnly(temp.name(), newKey);
                if (tableCounts(copy) != tableCounts(src))
                    throw FileError(QStringLiteral("新密钥的数据库副本与原数据库的记录数不同，密钥没有更换"));
            } catch (const DbError& e) {
                throw FileError(QStringLiteral("无法检查新密钥的数据库副本：%1").arg(e.message()));
            }
        }
        storePendingDatabaseKey(ini, newKey);
        pendingWritten = true;
        temp.moveTo(dbFile, true);
    } catch (...) {
        temp.remove();
        if (pendingWritten) {
            try { storePendingDatabaseKey(ini, {}); } catch (...) {}
        }
        throw;
    }
    for (const char* s : {"-journal", "-wal", "-shm"}) QFile::remove(dbFile + QLatin1String(s));
    storeDatabaseKey(ini, newKey);
}

bool fileOpensWithKey(const QString& file, const QString& key) {
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) return false;
    try {
        Database db;
        db.openReadOnly(file, key);
        db.tableNames();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

QString wrongBackupKeyMessage() {
    return QStringLiteral("用这个密钥打不开备份文件：密钥不对，或者文件不是本软件的备份。没有还原，当前的数据库没有任何改变。");
}

QString restoreDatabaseFileWithKey(const QString& backup, const QString& dbFile, const QString& currentKey,
                                   const QString& backupKey, IniFile& ini, const QString& keepFolder,
                                   const QString& stamp) {
    if (backupKey.isEmpty() || !fileOpensWithKey(backup, backupKey)) throw FileError(wrongBackupKeyMessage());
    verifyDatabaseFile(backup, backupKey);
    // What a writer that died left in the current file's journal is settled
    // with the file's own key before anything else touches it.
    opensWith(dbFile, currentKey);
    if (backupKey == currentKey) return restoreDatabaseFile(backup, dbFile, currentKey, keepFolder, stamp);
    storePendingDatabaseKey(ini, backupKey);
    QString kept;
    try {
        kept = restoreDatabaseFile(backup, dbFile, backupKey, keepFolder, stamp, currentKey);
    } catch (...) {
        try { storePendingDatabaseKey(ini, {}); } catch (...) {}
        throw;
    }
    storeDatabaseKey(ini, backupKey);
    return kept;
}

}  // namespace xm
