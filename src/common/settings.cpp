#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "common/appstate.h"
#include "common/inifile.h"
#include "db/database.h"

namespace xm {

void readconfig(Database& db, const QString& programFolder) {
    const auto row = db.queryOne(QStringLiteral("select * from backconfig"));
    if (!row || row->isNull(QStringLiteral("fini"))) return;
    const QByteArray bytes = row->blob(QStringLiteral("fini"));
    if (bytes.isEmpty()) return;
    QDir().mkpath(QDir(programFolder).filePath(QStringLiteral("config")));
    QSaveFile f(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error("cannot write the settings file");
}

void backconfig(Database& db, const QString& programFolder) {
    QFile f(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    Transaction tx(db);
    db.exec(QStringLiteral("delete from backconfig"));
    db.exec(QStringLiteral("INSERT INTO backconfig(fini) VALUES (:fini)"), {bytes});
    tx.commit();
}

void loadcs(AppState& s) {
    // Completed with the scrambled mail account by the settings module.
    IniFile& ini = *s.ini;
    s.dwmc = ini.readString(QStringLiteral("Registration"), QStringLiteral("BindDomain"));
    s.dwdz = ini.readString(QStringLiteral("Registration"), QStringLiteral("address"));
    s.dwlxdh = ini.readString(QStringLiteral("Registration"), QStringLiteral("tel"));
    s.printname = ini.readString(QStringLiteral("print"), QStringLiteral("print_xp"));
    s.yylb = ini.readString(QStringLiteral("by"), QStringLiteral("values"), QStringLiteral("女"));
    s.kqlb = ini.readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true);
    const bool sfms = ini.readBool(QStringLiteral("sfms"), QStringLiteral("values"), true);
    s.set_ztlxx(QStringLiteral("收费模式【") + (sfms ? QStringLiteral("正常收费") : QStringLiteral("开学收费")) +
                    QStringLiteral("】  考勤模式【") + (s.kqlb ? QStringLiteral("全勤") : QStringLiteral("缺勤")) +
                    QStringLiteral("】"),
                3);
}

}  // namespace xm
