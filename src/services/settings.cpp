#include "services/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "services/session.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "common/scramble.h"
#include "db/database.h"

namespace xm {

void readconfig(Database& db, const QString& programFolder) {
    const auto row = db.queryOne(QStringLiteral("select * from backconfig"));
    if (!row || row->isNull(QStringLiteral("fini"))) return;
    const QByteArray bytes = row->blob(QStringLiteral("fini"));
    if (bytes.isEmpty()) return;
    // "config" and "Config" are the one folder: create it only when neither exists.
    const QString dir = resolvePathCI(programFolder, QStringLiteral("config"));
    if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
    const QString file = resolvePathCI(programFolder, QStringLiteral("config/Config.ini"));
    // Nothing to write when the file already holds the copy (the usual case at
    // every start); otherwise the file is replaced only by the complete copy.
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes) return;
    current.close();
    writeFileSafely(file, bytes);
}

void backconfig(Database& db, const QString& programFolder) {
    QFile f(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    Transaction tx(db);
    db.exec(QStringLiteral("delete from backconfig"));
    db.exec(QStringLiteral("INSERT INTO backconfig(fini) VALUES (?)"), {bytes});
    tx.commit();
}

void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QString& programFolder) {
    Database db;
    db.open(dbFile, key, false);
    if (!db.hasTable(QStringLiteral("backconfig"))) return;
    const auto row = db.queryOne(QStringLiteral("select fini from backconfig"));
    if (!row || row->isNull(QStringLiteral("fini"))) return;
    const QByteArray copy = row->blob(QStringLiteral("fini"));
    if (copy.isEmpty()) return;
    const IniFile current(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    if (!current.readable()) return;
    IniFile merged(current.fileName());
    merged.parse(copy);
    bool added = false;
    {
        IniFile::Batch batch(merged);
        for (const QString& section : current.sections())
            for (const QString& k : current.keys(section))
                if (!merged.valueExists(section, k)) {
                    merged.writeString(section, k, current.readString(section, k));
                    added = true;
                }
        if (!added) return;
        batch.commit();
    }
    Transaction tx(db);
    db.exec(QStringLiteral("delete from backconfig"));
    db.exec(QStringLiteral("INSERT INTO backconfig(fini) VALUES (?)"), {merged.toBytes()});
    tx.commit();
}

namespace {

// The stored mailbox name/password unscrambled into target; an empty stored
// value leaves target unchanged. A value that does not unscramble also leaves
// it unchanged, so a damaged setting cannot stop the program from starting.
void loadScrambled(const IniFile& ini, const QString& stored, QString& target) {
    if (stored.trimmed().isEmpty()) return;
    try {
        target = Dlah(stored, scramblePassphrase(ini));
    } catch (const ScrambleError&) {
    }
}

void writeScrambled(IniFile& ini, const QString& key, const QString& plain) {
    if (plain.trimmed().isEmpty()) return;
    ini.writeString(QStringLiteral("email"), key, Elah(plain, scramblePassphrase(ini)));
}

}  // namespace

namespace cfg {
void setEmailUsername(IniFile& i, const QString& plain) { writeScrambled(i, QStringLiteral("username"), plain); }
void setEmailUserpaw(IniFile& i, const QString& plain) { writeScrambled(i, QStringLiteral("userpaw"), plain); }
}  // namespace cfg

void loadcs(Session& s) {
    IniFile& ini = *s.ini;
    s.dwmc = cfg::dwmc(ini);
    s.dwdz = cfg::dwdz(ini);
    s.dwlxdh = cfg::dwlxdh(ini);
    loadScrambled(ini, cfg::emailUsernameStored(ini), s.emailzf);
    loadScrambled(ini, cfg::emailUserpawStored(ini), s.emailzfpaw);
    s.printname = cfg::printXp(ini);
    s.yylb = cfg::byValues(ini);
    s.kqlb = cfg::kqfs(ini);
    const bool sfms = cfg::sfms(ini);
    s.set_ztlxx(QStringLiteral("收费模式【") + (sfms ? QStringLiteral("正常收费") : QStringLiteral("开学收费")) +
                    QStringLiteral("】  考勤模式【") + (s.kqlb ? QStringLiteral("全勤") : QStringLiteral("缺勤")) +
                    QStringLiteral("】"),
                3);
}

}  // namespace xm
