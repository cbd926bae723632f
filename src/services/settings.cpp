#include "services/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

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

// The copy's bytes; empty when there is none.
QByteArray storedCopy(Database& db) {
    const auto row = db.queryOne(QStringLiteral("select fini from backconfig"));
    if (!row || row->isNull(QStringLiteral("fini"))) return {};
    return row->blob(QStringLiteral("fini"));
}

// Makes the copy this transaction's alone until it ends, before it is read
// to be changed: another seat moving or saving its settings at the same
// moment waits here and then reads what this one stored. The file's write
// transaction holds the whole file already.
void lockCopy(Database& db) {
    const QString lock = db.dialect().counterLock();
    if (!lock.isEmpty()) db.scalar(lock, {QStringLiteral("backconfig"), QStringLiteral("shared")});
}

void storeCopy(Database& db, const QByteArray& bytes) {
    Transaction tx(db);
    db.exec(QStringLiteral("delete from backconfig"));
    db.exec(QStringLiteral("INSERT INTO backconfig(fini) VALUES (?)"), {bytes});
    tx.commit();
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

namespace {

QString iniFileOf(const QString& programFolder) {
    return resolvePathCI(programFolder, QStringLiteral("config/Config.ini"));
}

// How a shared setting is named to the clerk.
QString settingCaption(const QString& section, const QString& key) {
    const QString s = section.toCaseFolded(), k = key.toCaseFolded();
    struct Name { const char* section; const char* key; const char* caption; };
    static const Name names[] = {
        {"registration", "binddomain", "幼儿园名称"}, {"registration", "address", "幼儿园地址"},
        {"registration", "tel", "联系电话"},         {"registration", "skr", "收款人"},
        {"email", "pop", "邮件服务器"},              {"email", "port", "邮件服务器端口"},
        {"email", "username", "邮箱账号"},           {"email", "userpaw", "邮箱密码"},
        {"qqts", "kqfs", "考勤方式"},                {"sfms", "values", "收费模式"},
        {"sfms", "ksyf", "开始收费月份"},            {"sfms", "fkfs", "收款方式"},
        {"byf", "type", "保育费计算规则"},           {"byf", "values1", "保育费规则一的天数"},
        {"byf", "values2", "保育费规则二的天数"},    {"byf", "values3", "保育费规则三的天数"},
        {"byf", "byfbl", "保育费退费比例"},          {"byf", "je1", "保育费规则金额"},
        {"print", "print_zs", "收据打印份数"},
    };
    for (const Name& n : names)
        if (s == QLatin1String(n.section) && k == QLatin1String(n.key)) return QString::fromUtf8(n.caption);
    bool month = false;
    const int m = key.toInt(&month);
    if (s == QLatin1String("qqts") && month && m >= 1 && m <= 12) return QStringLiteral("%1月全勤天数").arg(m);
    return QStringLiteral("[%1] %2").arg(section, key);
}

// Whether the value is shown to the clerk (the mail account is stored scrambled).
bool valueShown(const QString& section) { return section.toCaseFolded() != QLatin1String("email"); }

// The copy with the keys named in changed ("section\nkey") as ours says
// them (gone when ours lacks them), every other key as current says it.
QByteArray mergedCopy(const IniFile& current, const IniFile& ours, const QStringList& changed) {
    const auto isChanged = [&](const QString& s, const QString& k) {
        for (const QString& c : changed) {
            const qsizetype nl = c.indexOf(QLatin1Char('\n'));
            if (c.left(nl).compare(s, Qt::CaseInsensitive) == 0 && c.mid(nl + 1).compare(k, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    SettingsText out;
    for (const QString& s : current.sections()) {
        out.section(s);
        for (const QString& k : current.keys(s)) {
            if (!isChanged(s, k)) out.key(k, current.readString(s, k));
            else if (ours.valueExists(s, k)) out.key(k, ours.readString(s, k));
        }
        for (const QString& k : ours.keys(s))
            if (isChanged(s, k) && !current.valueExists(s, k)) out.key(k, ours.readString(s, k));
    }
    for (const QString& s : ours.sections()) {
        if (current.sectionExists(s)) continue;
        out.section(s);
        for (const QString& k : ours.keys(s))
            if (isChanged(s, k)) out.key(k, ours.readString(s, k));
    }
    return sharedSettings(out.bytes());
}

// Moves the shared settings of the settings file into the database's copy:
// fileWins decides a key both hold; a key only the file holds joins the copy.
// The file keeps only the PC's own settings afterwards. Returns the keys whose
// value in the file differed from the one kept, as lines for the clerk.
QStringList moveFileSettings(Database& db, const QString& programFolder, bool fileWins) {
    const QString file = iniFileOf(programFolder);
    const IniFile current(file);
    // A file that is there but cannot be read holds this PC's own settings
    // (the key among them): it is never written over.
    if (!current.readable() || !QFileInfo::exists(file)) return {};
    const IniFile fileShared = parsedSettings(sharedSettings(current.toBytes()));
    if (fileShared.sections().isEmpty()) return {};
    QStringList told;
    {
        Transaction tx(db);
        lockCopy(db);
        const IniFile copy = parsedSettings(storedCopy(db));
        QStringList changed;
        for (const QString& s : fileShared.sections())
            for (const QString& k : fileShared.keys(s)) {
                const QString mine = fileShared.readString(s, k);
                if (!copy.valueExists(s, k) || fileWins) {
                    if (copy.readString(s, k) != mine || !copy.valueExists(s, k)) changed << s + QLatin1Char('\n') + k;
                    continue;
                }
                const QString kept = copy.readString(s, k);
                if (kept == mine) continue;
                const QString caption = settingCaption(s, k);
                told << (valueShown(s) ? QStringLiteral("%1：本机原为“%2”，现为“%3”").arg(caption, mine, kept)
                                       : QStringLiteral("%1：已改为本园统一的设置").arg(caption));
            }
        if (!changed.isEmpty()) storeCopy(db, mergedCopy(copy, fileShared, changed));
        tx.commit();
    }
    // The file keeps only what belongs to this PC.
    IniFile own(file);
    own.keepSharedIn({[](const QString& s, const QString& k) { return isSharedSetting(s, k); }, {}, {}});
    own.save();
    return told;
}

}  // namespace

QStringList moveSharedSettingsIntoDatabase(Database& db, const QString& programFolder) {
    return moveFileSettings(db, programFolder, false);
}

void readconfig(Database& db, const QString& programFolder) { moveSharedSettingsIntoDatabase(db, programFolder); }

void backconfig(Database& db, const QString& programFolder) { moveFileSettings(db, programFolder, true); }

QString sharedSettingsNotice(const QStringList& differences) {
    if (differences.isEmpty()) return {};
    return QStringLiteral("本园的收费规则、幼儿园名称等设置现在保存在数据库中，各台电脑都相同。"
                          "本机设置文件中的以下设置与本园统一的设置不同，今后本机使用本园统一的设置：\n") +
           differences.join(QLatin1Char('\n'));
}

void keepSharedSettingsInDatabase(Session& s) {
    if (!s.ini || !s.db) return;
    Session* session = &s;
    s.ini->keepSharedIn(
        {[](const QString& section, const QString& key) { return isSharedSetting(section, key); },
         [session]() -> QByteArray {
             if (!session->db || !session->db->isOpen()) return {};
             return storedCopy(*session->db);
         },
         [session](const QByteArray& text, const QStringList& changed) {
             if (!session->db || !session->db->isOpen())
                 throw FileError(QStringLiteral("数据库没有打开，本园的设置没有保存。"));
             Database& db = *session->db;
             Transaction tx(db);
             lockCopy(db);
             storeCopy(db, mergedCopy(parsedSettings(storedCopy(db)), parsedSettings(text), changed));
             tx.commit();
         }});
    // Another seat's change of the settings is read at once.
    if (!s.property("xm.sharedSettingsFollowed").toBool()) {
        s.setProperty("xm.sharedSettingsFollowed", true);
        QObject::connect(&s, &Session::settingsChanged, &s, [session] {
            if (session->ini && session->db && session->db->isOpen()) {
                try {
                    session->ini->reloadShared();
                } catch (const std::exception&) {
                }
            }
        });
    }
}

void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QByteArray& currentShared) {
    Database db;
    db.open(dbFile, key, false);
    if (!db.hasTable(QStringLiteral("backconfig"))) return;
    const QByteArray copy = storedCopy(db);
    // The copy's shared settings, then the current shared ones it lacks.
    const IniFile restored = parsedSettings(copy);
    const IniFile current = parsedSettings(currentShared);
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
