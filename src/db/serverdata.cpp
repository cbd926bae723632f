#include "db/serverdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/database.h"
#include "db/dbfile.h"
#include "db/pgbackend.h"
#include "db/schema.h"
#include "db/tablecopy.h"
#include "common/groupfolder.h"

namespace xm {

namespace {

// A database error while a backup is written, as the backup's failure.
[[noreturn]] void backupFailed(const QString& target, const DbError& e) {
    throw FileError(QStringLiteral("无法写备份文件“%1”：%2").arg(nativePath(target), e.message()));
}

// The tables a seat's first start fills, which an otherwise empty server
// database may hold.
const QStringList& startUpTables() {
    static const QStringList t = {QStringLiteral("mzb"), QStringLiteral("yfb"), QStringLiteral("nj"), QStringLiteral("bj"),
                                  QStringLiteral("bhb"), QStringLiteral("backconfig"), QStringLiteral("xm_schema"),
                                  QStringLiteral("xm_schemamark")};
    return t;
}

}  // namespace

void writeServerBackup(Database& server, const QString& key, const QString& target, bool replace) {
    if (!server.isServer()) throw FileError(QStringLiteral("只有服务器上的数据库这样备份"));
    if (!replace && QFileInfo::exists(target))
        throw FileError(QStringLiteral("文件“%1”已经存在，没有覆盖").arg(nativePath(target)));
    TempBeside temp(target);
    try {
        Database copy;
        copy.open(temp.name(), key, true);
        // The program's own tables, then the server's rows in them.
        createInitialDatabase(copy);
        migrate(copy);
        replaceAllTables(server, copy);
    } catch (const DbError& e) {
        backupFailed(target, e);
    }
    temp.sync();
    verifyDatabaseFile(temp.name(), key);
    temp.moveTo(target, replace);
}

QString backupServerDatabase(Database& server, const QString& key, const QString& folder, const QString& stamp) {
    return backupIntoFolder(folder, stamp, [&](const QString& target) { writeServerBackup(server, key, target, false); });
}

QString restoreServerDatabase(Database& server, const QString& backup, const QString& key, const QString& keepFolder,
                              const QString& stamp) {
    if (!server.isServer()) throw FileError(QStringLiteral("只有服务器上的数据库这样还原"));
    // The same checks as a restore of the file: the key, the integrity, the
    // base tables.
    verifyDatabaseFile(backup, key);
    // A backup of an older version is brought up to date on a scratch copy,
    // never on the backup itself.
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw FileError(QStringLiteral("无法建立临时文件夹，没有还原"));
    const QString copyFile = scratch.filePath(QStringLiteral("restore.db"));
    SafeCopyOptions o;
    o.replace = false;
    copyFileSafely(backup, copyFile, o);
    Database source;
    try {
        source.open(copyFile, key, false);
        migrate(source);
    } catch (const DbError& e) {
        throw FileError(QStringLiteral("备份文件“%1”不能使用：%2").arg(nativePath(backup), e.message()));
    }
    // The data being replaced are kept first, as a backup like any other.
    QString folder = keepFolder;
    if (folder.isEmpty() || (!QDir(folder).exists() && !makeFolder(QDir(folder).absolutePath())))
        throw FileError(QStringLiteral("无法建立备份文件夹“%1”，没有还原").arg(nativePath(keepFolder)));
    QString kept;
    try {
        kept = uniqueBackupName(folder, stamp, QStringLiteral("-还原前"));
        writeServerBackup(server, key, kept, false);
    } catch (const FileError& e) {
        throw FileError(QStringLiteral("无法保存当前数据库的备份，没有还原。%1").arg(e.message()));
    }
    try {
        replaceAllTables(source, server);
    } catch (const DbError& e) {
        throw FileError(QStringLiteral("还原没有完成，服务器上的数据没有改变：%1").arg(e.message()));
    }
    return kept;
}

void compactServerDatabase(Database& server) {
    if (!server.isServer()) throw DbError(QStringLiteral("只有服务器上的数据库这样压缩"), dbcode::Misuse);
    if (server.transactionDepth() > 0)
        throw DbError(QStringLiteral("正在进行其他数据库操作，现在不能压缩数据库"), dbcode::Busy);
    vacuumServer(server);
}

bool serverHoldsData(Database& server, QString* which) {
    const QStringList views = serverViewNames(server);
    for (const QString& t : server.tableNames()) {
        if (views.contains(t, Qt::CaseInsensitive) || startUpTables().contains(t.toLower())) continue;
        if (server.exists(QStringLiteral("select 1 from %1 limit 1").arg(t))) {
            if (which) *which = t;
            return true;
        }
    }
    return false;
}

int64_t moveToServer(Database& file, Database& server) {
    if (file.isServer() || !server.isServer())
        throw DbError(QStringLiteral("只能把数据库文件搬到数据库服务器上"), dbcode::Misuse);
    QString table;
    if (serverHoldsData(server, &table))
        throw DbError(QStringLiteral("服务器上的数据库 %1 不是空的（数据表 %2 中已有数据），没有搬迁。"
                                     "请在服务器上新建一个空数据库，再搬迁。")
                          .arg(server.fileName(), table));
    // The program's tables, as a seat's first start makes them.
    migrate(server);
    const int64_t copied = replaceAllTables(file, server);
    // What the server kept after the commit, compared once more.
    QStringList differences;
    {
        ReadTransaction read(file);
        differences = tableDifferences(file, server, copiedTables(file, server));
    }
    if (!differences.isEmpty())
        throw DbError(QStringLiteral("搬到服务器上的数据与数据库文件不一致：%1").arg(differences.join(QStringLiteral("；"))));
    return copied;
}

}  // namespace xm
