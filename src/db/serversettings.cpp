#include "db/serversettings.h"

#include "common/inifile.h"
#include "common/scramble.h"
#include "db/database.h"

namespace xm {

namespace {
const QString kSection = QStringLiteral("server");
}

QString ServerSettings::describe() const {
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(dbname);
}

QString ServerSettings::effectiveSslmode() const {
    if (!sslmode.trimmed().isEmpty()) return sslmode.trimmed();
    const QString h = host.trimmed();
    if (h.isEmpty() || h.startsWith(QLatin1Char('/')) || h == QLatin1String("127.0.0.1")) return QStringLiteral("disable");
    return QStringLiteral("verify-full");
}

namespace {
// backend=postgresql; throws for a name that is neither engine.
bool serverChosen(const IniFile& ini) {
    const QString backend = ini.readString(kSection, QStringLiteral("backend"), QStringLiteral("file")).trimmed().toLower();
    if (backend.isEmpty() || backend == QLatin1String("file")) return false;
    if (backend != QLatin1String("postgresql"))
        throw DbError(QStringLiteral("设置文件 config/Config.ini 中 [server] 一节的 backend 只能是 file 或 postgresql（现在是“%1”）").arg(backend));
    return true;
}
}  // namespace

ServerSettings readServerSettings(const IniFile& ini) {
    if (!serverChosen(ini)) return {};
    return readServerTarget(ini);
}

ServerSettings readServerTarget(const IniFile& ini) {
    ServerSettings s;
    s.enabled = serverChosen(ini);
    s.host = ini.readString(kSection, QStringLiteral("host")).trimmed();
    s.port = ini.readInteger(kSection, QStringLiteral("port"), 5432);
    s.dbname = ini.readString(kSection, QStringLiteral("dbname")).trimmed();
    s.user = ini.readString(kSection, QStringLiteral("user")).trimmed();
    s.sslmode = ini.readString(kSection, QStringLiteral("sslmode")).trimmed();
    s.sslrootcert = ini.readString(kSection, QStringLiteral("sslrootcert")).trimmed();
    const QString stored = ini.readString(kSection, QStringLiteral("password")).trimmed();
    if (!stored.isEmpty()) {
        try {
            s.password = Dlah(stored, scramblePassphrase(ini));
        } catch (const ScrambleError&) {
            throw DbError(QStringLiteral("设置文件 config/Config.ini 中 [server] 一节的 password 不是本软件保存的密码，请在系统设置中重新输入"));
        }
    }
    return s;
}

void writeServerSettings(IniFile& ini, const ServerSettings& s) {
    ini.writeString(kSection, QStringLiteral("backend"), s.enabled ? QStringLiteral("postgresql") : QStringLiteral("file"));
    ini.writeString(kSection, QStringLiteral("host"), s.host);
    ini.writeInteger(kSection, QStringLiteral("port"), s.port);
    ini.writeString(kSection, QStringLiteral("dbname"), s.dbname);
    ini.writeString(kSection, QStringLiteral("user"), s.user);
    ini.writeString(kSection, QStringLiteral("password"), s.password.isEmpty() ? QString() : Elah(s.password, scramblePassphrase(ini)));
    if (!s.sslmode.isEmpty()) ini.writeString(kSection, QStringLiteral("sslmode"), s.sslmode);
    if (!s.sslrootcert.isEmpty() || ini.valueExists(kSection, QStringLiteral("sslrootcert")))
        ini.writeString(kSection, QStringLiteral("sslrootcert"), s.sslrootcert);
}

}  // namespace xm
