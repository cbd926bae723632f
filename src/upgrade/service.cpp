#include "upgrade/service.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "common/config.h"
#include "common/inifile.h"
#include "common/scramble.h"
#include "upgrade/httpfetch.h"
#include "upgrade/upgrade.h"
#include "common/groupfolder.h"

namespace xm {

namespace {
QString passphraseOf(const QString& dir) {
    return scramblePassphrase(IniFile(resolvePathCI(dir, QStringLiteral("config/Config.ini"))));
}

QString unscrambled(const IniFile& ini, const QString& key, const QString& passphrase) {
    const QString stored = cfg::upgradeServerStored(ini, key).trimmed();
    if (stored.isEmpty()) return {};
    try {
        return Dlah(stored, passphrase).trimmed();
    } catch (const ScrambleError&) {
        return {};
    }
}
}  // namespace

UpdateService loadUpdateService(const QString& programDir) {
    const QString dir = programFolderOf(programDir);
    UpdateService s;
    s.baseUrl = kDefaultUpdateAddress;
    const QString file = resolvePathCI(dir, QStringLiteral("config/server_client.ini"));
    if (!QFileInfo::exists(file)) return s;
    const IniFile ini(file);
    const QString pass = passphraseOf(dir);
    const QString name = unscrambled(ini, QStringLiteral("server_name"), pass);
    const QString port = unscrambled(ini, QStringLiteral("MsgPort"), pass);
    if (name.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        s.baseUrl = name;
    } else if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        QString host = name;
        QString portText = port;
        if (host.count(QLatin1Char(':')) == 1) {  // "host:port"
            portText = host.section(QLatin1Char(':'), 1);
            host = host.section(QLatin1Char(':'), 0, 0);
        } else if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) {
            host = QLatin1Char('[') + host + QLatin1Char(']');  // an IPv6 address
        }
        bool ok = false;
        const int p = portText.toInt(&ok);
        s.baseUrl = QStringLiteral("https://") + host + (ok && p > 0 && p < 65536 ? QStringLiteral(":%1").arg(p) : QString()) +
                    QLatin1Char('/');
    }
    if (!s.baseUrl.endsWith(QLatin1Char('/'))) s.baseUrl += QLatin1Char('/');
    const QString ca = unscrambled(ini, QStringLiteral("cafile"), pass);
    if (!ca.isEmpty()) s.caFile = QDir::isAbsolutePath(ca) ? ca : dir + ca;
    return s;
}

void saveUpdateService(const QString& programDir, const QString& serverName, const QString& port,
                       const QString& caFile) {
    const QString dir = programFolderOf(programDir);
    makeFolders(dir + QStringLiteral("config"));
    IniFile ini(resolvePathCI(dir, QStringLiteral("config/server_client.ini")));
    const QString pass = passphraseOf(dir);
    auto put = [&](const QString& key, const QString& value) {
        if (value.isEmpty())
            ini.deleteKey(QStringLiteral("server"), key);
        else
            ini.writeString(QStringLiteral("server"), key, Elah(value, pass));
    };
    put(QStringLiteral("server_name"), serverName);
    put(QStringLiteral("MsgPort"), port);
    put(QStringLiteral("cafile"), caFile);
}

IniText::IniText(const QByteArray& bytes) {
    QString text = IniFile::decode(bytes);
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            sections_[section];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isNull()) continue;
        const QString key = line.left(eq).trimmed().toLower();
        auto& keys = sections_[section];
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
}

bool IniText::hasSection(const QString& section) const { return sections_.contains(section.toLower()); }

bool IniText::has(const QString& section, const QString& key) const {
    const auto it = sections_.constFind(section.toLower());
    return it != sections_.cend() && it->contains(key.toLower());
}

QString IniText::value(const QString& section, const QString& key, const QString& def) const {
    const auto it = sections_.constFind(section.toLower());
    if (it == sections_.cend()) return def;
    return it->value(key.toLower(), def);
}

VersionProbe probeVersion(const UpdateService& service, const std::function<bool()>& cancelled) {
    VersionProbe p;
    FetchOptions o;
    o.caFile = service.caFile;
    o.connectTimeoutSeconds = 10;
    o.maxBytes = 64 * 1024;
    if (cancelled) o.progress = [cancelled](qint64, qint64) { return !cancelled(); };
    QByteArray body;
    const FetchResult r = httpGet(joinUrl(service.baseUrl, kUpdateDescriptionFile), &body, o);
    p.connected = r.connected;
    if (!r.ok) return p;
    const IniText ini(body);
    if (!ini.has(QStringLiteral("ver"), QStringLiteral("vernumber"))) return p;
    p.read = true;
    p.vernumber = ini.value(QStringLiteral("ver"), QStringLiteral("vernumber"), QStringLiteral("0"));
    return p;
}

}  // namespace xm
