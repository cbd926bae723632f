#pragma once
// The update service: an HTTPS address serving static files, read from
// config/server_client.ini of the program folder.
//
//   update.ini    the update description: [ver] vernumber=…
//   modules.ini   the module list: [modules] count=N, then one section
//                 [moduleI] per file: type (1 templates, 2 pictures,
//                 3 configuration files, 4 the program), version, name (the
//                 file's name on the service, relative to the address) and
//                 signature (Base64 Ed25519 signature, see signature.h)
//   the files themselves
#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>

namespace xm {

inline const QString kUpdateDescriptionFile = QStringLiteral("update.ini");
inline const QString kModuleListFile = QStringLiteral("modules.ini");
// The maker's update address when the program folder names none.
inline const QString kDefaultUpdateAddress = QStringLiteral("https://update.example.com/xinmiao/");

struct UpdateService {
    QString baseUrl;  // https address of the folder, ending in '/'
    QString caFile;   // certificates to trust; empty = the system's store
};

// Reads config/server_client.ini: section server, keys server_name (a host
// name or an https address), MsgPort (the port for a host name), cafile (a
// PEM file, relative names from the program folder). Every value is stored
// scrambled (Elah with the settings' passphrase); a missing or garbled value
// takes the built-in default.
UpdateService loadUpdateService(const QString& programDir);

// Writes config/server_client.ini with the values scrambled (empty values are
// left out).
void saveUpdateService(const QString& programDir, const QString& serverName, const QString& port,
                       const QString& caFile);

// A small INI reader for texts fetched from the service (sections and keys
// ignoring letter case; the first value of a key wins).
class IniText {
public:
    explicit IniText(const QByteArray& bytes);
    bool hasSection(const QString& section) const;
    bool has(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& def = {}) const;

private:
    QMap<QString, QMap<QString, QString>> sections_;
};

// One attempt of the version check: fetch the update description.
struct VersionProbe {
    bool connected = false;  // the service answered
    bool read = false;       // the description was read
    QString vernumber = QStringLiteral("0");
};
VersionProbe probeVersion(const UpdateService& service, const std::function<bool()>& cancelled = {});

}  // namespace xm
