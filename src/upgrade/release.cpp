#include "upgrade/release.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <stdexcept>

#include "common/safefile.h"
#include "upgrade/service.h"

namespace xm {

QStringList signReleaseFolder(const QString& folder, const QString& version, const SigningKey& key) {
    const QDir root(QDir(folder).absolutePath());
    struct Kind { const char* sub; const char* type; };
    const Kind kinds[] = {{"prt", "1"}, {"image", "2"}, {"config", "3"}, {"bin", "4"}};
    QByteArray list = "[modules]\n";
    QByteArray entries;
    QStringList names;
    for (const Kind& k : kinds) {
        const QString sub = QString::fromLatin1(k.sub);
        QStringList files;
        QDirIterator it(root.filePath(sub), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << root.relativeFilePath(it.next());
        files.sort();
        for (const QString& name : files) {
            QFile f(root.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + name).toStdString());
            const QByteArray content = f.readAll();
            const QString type = QString::fromLatin1(k.type);
            const QByteArray sig = signMessage(key, moduleSignedBytes(type, name, version, content));
            names << name;
            entries += "\n[module" + QByteArray::number(names.size()) + "]\n";
            entries += "type=" + type.toUtf8() + "\n";
            entries += "version=" + version.toUtf8() + "\n";
            entries += "name=" + name.toUtf8() + "\n";
            entries += "signature=" + sig.toBase64() + "\n";
        }
    }
    list += "count=" + QByteArray::number(names.size()) + "\n" + entries;
    writeFileSafely(root.filePath(kModuleListFile), list);
    writeFileSafely(root.filePath(kUpdateDescriptionFile), "[ver]\nvernumber=" + version.toUtf8() + "\n");
    return names;
}

SigningKey readKeyFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read the key file " + fileName).toStdString());
    const QByteArray hex = f.readAll().trimmed();
    const QByteArray seed = QByteArray::fromHex(hex);
    if (hex.size() != 64 || seed.size() != 32) throw std::runtime_error("the key file holds no signing key");
    return signingKeyFromSeed(seed);
}

SigningKey writeNewKeyFile(const QString& fileName) {
    const SigningKey k = newSigningKey();
    if (QFile::exists(fileName)) throw std::runtime_error(("the key file exists already: " + fileName).toStdString());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(("cannot write " + fileName).toStdString());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray hex = k.seed.toHex() + "\n";
    if (f.write(hex) != hex.size() || !f.flush()) throw std::runtime_error(("cannot write " + fileName).toStdString());
    return k;
}

}  // namespace xm
