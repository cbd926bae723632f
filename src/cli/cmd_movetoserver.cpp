// xinmiao-cli move-to-server: copies the program folder's database file into
// the empty server database that [server] of its settings names, compares
// every table (rows, money sums), and only then switches the settings to the
// server.
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "cli/cli.h"
#include "common/inifile.h"
#include "db/database.h"
#include "db/folderlock.h"
#include "db/serverdata.h"
#include "db/serversettings.h"
#include "services/session.h"

namespace {

int runMoveToServer(xm::cli::Context& ctx) {
    if (!ctx.args.isEmpty()) throw xm::cli::UsageError("move-to-server 不带参数");
    xm::setProgramFolder(ctx.s(), ctx.home);
    const QString iniFile = xm::resolvePathCI(ctx.s().path, QStringLiteral("config/Config.ini"));
    xm::ServerSettings target;
    {
        const xm::IniFile ini(iniFile);
        target = xm::readServerTarget(ini);
    }
    if (target.enabled)
        throw xm::cli::Failure(QStringLiteral("这个程序文件夹的设置已经使用数据库服务器 %1，没有可以搬迁的数据库文件").arg(target.describe()));
    if (target.host.isEmpty() || target.dbname.isEmpty())
        throw xm::cli::Failure(QStringLiteral("请先在 config/Config.ini 的 [server] 一节填写数据库服务器的 host、dbname 和 user（backend 保持 file）"));
    // The file, opened and brought up to date as at any start.
    ctx.open();
    xm::Session& a = ctx.s();
    // The data move as a whole: not while another program has them open.
    std::optional<xm::ExclusiveUse> use;
    try {
        use.emplace(xm::folderLockOf(a));
    } catch (const xm::FileError& e) {
        throw xm::cli::Failure(QStringLiteral("搬迁失败，设置仍使用数据库文件：") + e.message());
    }
    // A start takes the settings copy kept in the file, which may lack the
    // [server] section typed since: the section stays as it was read.
    xm::writeServerSettings(a.settings(), target);
    a.settings().save();
    xm::Database server;
    server.openServer(target);
    int64_t rows = 0;
    try {
        rows = xm::moveToServer(*a.db, server);
    } catch (const xm::DbError& e) {
        throw xm::cli::Failure(QStringLiteral("搬迁失败，设置仍使用数据库文件：") + e.message());
    }
    server.close();
    // Only now the settings name the server (written whole or not at all).
    target.enabled = true;
    xm::IniFile& ini = a.settings();
    xm::writeServerSettings(ini, target);
    try {
        ini.save();
    } catch (const std::exception& e) {
        throw xm::cli::Failure(QStringLiteral("数据已复制到服务器，但设置文件没有保存，设置仍使用数据库文件：") +
                               QString::fromStdString(e.what()));
    }
    a.db->close();
    QJsonObject out;
    out.insert(QStringLiteral("server"), target.describe());
    out.insert(QStringLiteral("rows"), qint64(rows));
    xm::cli::Context::print(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("move-to-server", "move-to-server", runMoveToServer);
