#include "management/dbconnection.h"

#include <QStringList>

#include "db/database.h"

namespace xm {

ConnectionTest testServerConnection(const ServerSettings& s) {
    if (s.host.trimmed().isEmpty()) return {false, QStringLiteral("请填写服务器地址。")};
    if (s.dbname.trimmed().isEmpty()) return {false, QStringLiteral("请填写数据库名称。")};
    if (s.user.trimmed().isEmpty()) return {false, QStringLiteral("请填写用户名。")};
    if (s.port < 1 || s.port > 65535) return {false, QStringLiteral("端口号应在 1 到 65535 之间。")};
    try {
        Database db;
        db.openServer(s);
        const bool ours = db.hasTable(QStringLiteral("yeda")) && db.hasTable(QStringLiteral("jfjl"));
        db.close();
        return {true, ours ? QStringLiteral("连接成功！服务器上的数据库已有本软件的数据。")
                           : QStringLiteral("连接成功！服务器上的数据库还是空的：保存后重新启动软件时建立数据表，"
                                            "原有数据可以用 xinmiao-cli move-to-server 迁入。")};
    } catch (const DbError& e) {
        return {false, QStringLiteral("连接失败：") + e.message()};
    }
}

bool sameServerSettings(const ServerSettings& a, const ServerSettings& b) {
    return a.enabled == b.enabled && a.host == b.host && a.port == b.port && a.dbname == b.dbname && a.user == b.user &&
           a.password == b.password && a.sslmode == b.sslmode && a.sslrootcert == b.sslrootcert;
}

QStringList sslmodeChoices() {
    return {QString(), QStringLiteral("disable"), QStringLiteral("require"), QStringLiteral("verify-ca"),
            QStringLiteral("verify-full")};
}

}  // namespace xm
