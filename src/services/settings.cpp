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
#include "common/groupfolder.h"

namespace xm {

namespace {

// The settings text of bytes, read but never written (no file behind it).
IniFile parsedSettings(const QByteArray& bytes) {
    IniFile ini{QString()};
    ini.parse(bytes);
    return ini;
}

// Settings written in the layout of the settings file, section by section in
// the order given; a section without keys is left out.
class SettingsText {
public:
    void section(const QString& name) {
        flush();
        name_ = name;
    }
    void key(const QString& k, const QString& v) { keys_ += k + QLatin1Char('=') + v + QStringLiteral("\r\n"); }
    QByteArray bytes() {
        flush();
        return out_.toUtf8();
    }

private:
    void flush() {
        if (!keys_.isEmpty()) out_ += QLatin1Char('[') + name_ + QStringLiteral("]\r\n") + keys_ + QStringLiteral("\r\n");
        keys_.clear();
    }
    QString name_, keys_, out_;
};

// The settings as a set of folded section, folded key and value: two files
// that say the same compare equal whatever their order and spelling.
QStringList settingsSaid(const IniFile& ini) {
    QStringList out;
    for (const QString& s : ini.sections())
        for (const QString& k : ini.keys(s))
            out << s.toCaseFolded() + QChar(0) + k.toCaseFolded() + QChar(0) + ini.readString(s, k);
    out.sort();
    return out;
}

// The file's settings with the shared ones of copy in their place: the file's
// own settings where they are, a shared key in the file's place when the file
// has it, the copy's other shared keys after them.
QByteArray takeSharedSettings(const IniFile& file, const IniFile& copy) {
    SettingsText out;
    const auto sharedOfCopy = [&](const QString& section, bool onlyNew) {
        for (const QString& k : copy.keys(section))
            if (isSharedSetting(section, k) && (!onlyNew || !file.valueExists(section, k)))
                out.key(k, copy.readString(section, k));
    };
    for (const QString& s : file.sections()) {
        out.section(s);
        for (const QString& k : file.keys(s)) {
            if (!isSharedSetting(s, k))
                out.key(k, file.readString(s, k));
            else if (copy.valueExists(s, k))
                out.key(k, copy.readString(s, k));
        }
        sharedOfCopy(s, true);
    }
    for (const QString& s : copy.sections()) {
        if (file.sectionExists(s)) continue;
        out.section(s);
        sharedOfCopy(s, false);
    }
    return out.bytes();
}

// The copy's bytes; empty when there is none.
QByteArray storedCopy(Database& db) {
    const auto row = db.queryOne(QStringLiteral("select fini from backconfig"));
    if (!row || row->isNull(QStringLiteral("fini"))) return {};
    return row->blob(QStringLiteral("fini"));
}

void storeCopy(Database& db, const QByteArray& bytes) {
    Transaction tx(db);
    db.exec(QStringLiteral("delete from backconfig"));
    db.exec(QStringLiteral("INSERT INTO backconfig(fini) VALUES (?)"), {bytes});
    tx.commit();
}

// Takes the shared settings of copy into the settings file of programFolder.
void takeCopyIntoFile(const QByteArray& copy, const QString& programFolder) {
    // "config" and "Config" are the one folder: create it only when neither exists.
    const QString dir = resolvePathCI(programFolder, QStringLiteral("config"));
    if (!QFileInfo(dir).isDir()) makeFolders(dir);
    const QString file = resolvePathCI(programFolder, QStringLiteral("config/Config.ini"));
    const IniFile current(file);
    // A file that is there but cannot be read holds this PC's own settings
    // (the key among them): it is never written over.
    if (!current.readable()) return;
    const QByteArray merged = takeSharedSettings(current, parsedSettings(copy));
    // Nothing to write when the file already says the same (the usual case
    // at every start); otherwise the file is replaced only by the complete text.
    if (settingsSaid(parsedSettings(merged)) == settingsSaid(current)) return;
    writeFileSafely(file, merged);
}

}  // namespace

bool isSharedSetting(const QString& section, const QString& key) {
    const QString s = section.trimmed().toCaseFolded();
    if (s == QLatin1String("registration") || s == QLatin1String("email") || s == QLatin1String("qqts") ||
        s == QLatin1String("sfms") || s == QLatin1String("byf"))
        return true;
    return s == QLatin1String("print") && key.trimmed().toCaseFolded() == QLatin1String("print_zs");
}

QByteArray sharedSettings(const QByteArray& iniBytes) {
    const IniFile ini = parsedSettings(iniBytes);
    SettingsText out;
    for (const QString& s : ini.sections()) {
        out.section(s);
        for (const QString& k : ini.keys(s))
            if (isSharedSetting(s, k)) out.key(k, ini.readString(s, k));
    }
    return out.bytes();
}

void readconfig(Database& db, const QString& programFolder) {
    const QByteArray copy = storedCopy(db);
    if (copy.isEmpty()) return;
    takeCopyIntoFile(copy, programFolder);
}

void backconfig(Database& db, const QString& programFolder) {
    QFile f(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    storeCopy(db, sharedSettings(bytes));
}

void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QString& programFolder) {
    Database db;
    db.open(dbFile, key, false);
    if (!db.hasTable(QStringLiteral("backconfig"))) return;
    const QByteArray copy = storedCopy(db);
    if (copy.isEmpty()) return;
    const IniFile current(resolvePathCI(programFolder, QStringLiteral("config/Config.ini")));
    if (!current.readable()) return;
    // The copy's shared settings, then the file's shared ones it lacks.
    const IniFile restored = parsedSettings(copy);
    SettingsText text;
    for (const QString& s : restored.sections()) {
        text.section(s);
        for (const QString& k : restored.keys(s)) text.key(k, restored.readString(s, k));
        for (const QString& k : current.keys(s))
            if (!restored.valueExists(s, k)) text.key(k, current.readString(s, k));
    }
    for (const QString& s : current.sections()) {
        if (restored.sectionExists(s)) continue;
        text.section(s);
        for (const QString& k : current.keys(s)) text.key(k, current.readString(s, k));
    }
    const QByteArray kept = sharedSettings(text.bytes());
    if (kept != copy) storeCopy(db, kept);
    takeCopyIntoFile(kept, programFolder);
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
