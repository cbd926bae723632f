#include "common/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

#include "common/groupfolder.h"
#include "common/inifile.h"
#include "common/safefile.h"

namespace xm {

namespace {

QString asFolder(const QString& path) {
    if (path.isEmpty()) return {};
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}

bool writable(const QString& folder) {
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// A folder that holds a program's data already.
bool holdsData(const QString& folder) {
    return QFileInfo(resolvePathCI(folder, QStringLiteral("data/yey.db"))).isFile() ||
           QFileInfo(resolvePathCI(folder, QStringLiteral("config/Config.ini"))).isFile();
}

}  // namespace

ProgramFolders::ProgramFolders(const QString& folder) : data(asFolder(folder)), resources(data) {}

ProgramFolders::ProgramFolders(const QString& dataFolder, const QString& resourceFolder)
    : data(asFolder(dataFolder)), resources(asFolder(resourceFolder)) {
    if (resources.isEmpty()) resources = data;
}

QString ProgramFolders::resourceFile(const QString& rel) const {
    const QString own = resolvePathCI(data, rel);
    if (resources == data || resources.isEmpty() || QFileInfo::exists(own)) return own;
    return resolvePathCI(resources, rel);
}

QString resourceFolderOf(const QString& exeDir) {
    const QDir exe(QDir(exeDir).absolutePath());
    QStringList candidates{QStringLiteral("../share/xinmiao")};
    // The helper programs of an installation lie in <prefix>/lib/xinmiao/.
    if (exe.dirName() == QLatin1String("xinmiao")) candidates << QStringLiteral("../../share/xinmiao");
    for (const QString& c : candidates) {
        const QString folder = QDir::cleanPath(exe.absoluteFilePath(c));
        if (QFileInfo(folder + QStringLiteral("/prt")).isDir()) return asFolder(folder);
    }
    return asFolder(exe.absolutePath());
}

QString resourceFolder() {
    return resourceFolderOf(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
}

bool packagedInstallation(const QString& resourceFolder) {
    return QFileInfo(asFolder(resourceFolder) + QStringLiteral("packaged")).isFile();
}

QString officeFolder() {
    const QString chosen = qEnvironmentVariable("XM_OFFICE_DIR");
    return asFolder(chosen.isEmpty() ? QStringLiteral("/var/lib/xinmiao") : chosen);
}

bool officeFolderChosen(const QString& office) {
    return QFileInfo(asFolder(office) + officeMark()).isFile() && writable(office);
}

bool officeFolderOffered(const QString& office) {
    const QString f = asFolder(office);
    return writable(f) && !QFileInfo::exists(f + officeMark()) && !QFileInfo::exists(f + QStringLiteral("data/yey.db"));
}

QString userDataFolder() {
    // The XDG base directory rules: an XDG_DATA_HOME that is not an
    // absolute path is ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return asFolder(xdg + QStringLiteral("/xinmiao"));
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) home = QDir::homePath();
    return asFolder(home + QStringLiteral("/.local/share/xinmiao"));
}

ProgramFolders findProgramFolders(const QString& exeDir, const QString& given) {
    ProgramFolders f;
    f.resources = resourceFolderOf(exeDir);
    const QString home = given.isEmpty() ? qEnvironmentVariable("XM_HOME") : given;
    if (!home.isEmpty()) {
        f.data = asFolder(home);
        f.kind = ProgramFolders::Kind::Given;
    } else if (holdsData(f.resources)) {
        f.data = f.resources;
        f.kind = ProgramFolders::Kind::ProgramFolder;
    } else if (officeFolderChosen(officeFolder())) {
        f.data = officeFolder();
        f.kind = ProgramFolders::Kind::Office;
    } else {
        f.data = userDataFolder();
        f.kind = ProgramFolders::Kind::User;
    }
    return f;
}

ProgramFolders programFolders(const QString& given) {
    return findProgramFolders(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath(),
                              given);
}

void makeDataFolder(const QString& folder) {
    const QString f = asFolder(folder);
    if (!makeFolders(f) || !makePrivateFolder(f + QStringLiteral("data")))
        throw FileError(QStringLiteral("无法建立数据文件夹“%1”").arg(QDir::toNativeSeparators(f + QStringLiteral("data"))));
}

void chooseOfficeFolder(const QString& office) {
    const QString f = asFolder(office);
    if (!officeFolderOffered(f))
        throw FileError(QStringLiteral("文件夹“%1”不能用作本机所有用户共用的数据文件夹（不存在、没有写入权限，或已有数据）")
                            .arg(QDir::toNativeSeparators(f)));
    writeFileSafely(f + officeMark(), QByteArrayLiteral("xinmiao\n"));
}

}  // namespace xm
