#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "common/scramble.h"
#include "services/settings.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

}  // namespace

TEST(Settings, DefaultsOfAMissingFile) {
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("config/Config.ini")));
    EXPECT_EQ(cfg::dwmc(ini), QString());
    EXPECT_EQ(cfg::dwdz(ini), QString());
    EXPECT_EQ(cfg::dwlxdh(ini), QString());
    EXPECT_EQ(cfg::skr(ini), QString());
    EXPECT_EQ(cfg::emailPop(ini), QString());
    EXPECT_EQ(cfg::emailPort(ini), QStringLiteral("25"));
    EXPECT_EQ(cfg::printXp(ini), QString());
    EXPECT_EQ(cfg::printZs(ini), 1);
    EXPECT_EQ(cfg::printZs(ini, cfg::kPrintZsDialogDefault), 10);
    EXPECT_TRUE(cfg::printFx(ini));
    EXPECT_EQ(cfg::printW(ini), 0);
    EXPECT_EQ(cfg::byValues(ini), QStringLiteral("女"));
    EXPECT_TRUE(cfg::kqfs(ini));
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(cfg::qqts(ini, m), 21);
        EXPECT_EQ(cfg::qqts(ini, m, cfg::kQqtsDialogDefault), 24);
    }
    EXPECT_TRUE(cfg::sfms(ini));
    EXPECT_EQ(cfg::byfType(ini), 1);
    EXPECT_EQ(cfg::byfValues1(ini) + cfg::byfValues2(ini) + cfg::byfByfbl(ini) + cfg::byfValues3(ini) + cfg::byfJe1(ini), 0);
    EXPECT_EQ(cfg::skinName(ini), QStringLiteral("AlterMetro (internal)"));
    EXPECT_EQ(cfg::bakpath(ini, QStringLiteral("/opt/xm/")), QStringLiteral("/opt/xm/bakpath/"));
    EXPECT_FALSE(cfg::autbak(ini));
    EXPECT_EQ(cfg::lastUsername(ini), QString());
    EXPECT_EQ(cfg::lssfmb(ini), QString());
    EXPECT_EQ(cfg::gridColumnWidth(ini, QStringLiteral("grid_qfmx"), 3, 64), 64);
    EXPECT_EQ(cfg::dbPassword(ini), QStringLiteral("wqte"));
    EXPECT_EQ(cfg::cryptPassphrase(ini), QStringLiteral("kpdnvrsu"));
    EXPECT_FALSE(QFile::exists(ini.fileName()));  // reading creates nothing
}

TEST(Settings, WritesRoundTripAndKeysIgnoreCase) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config/Config.ini"));
    {
        IniFile ini(file);
        cfg::setDwmc(ini, QStringLiteral("欣苗幼儿园"));
        cfg::setPrintZs(ini, 3);
        cfg::setPrintFx(ini, false);
        cfg::setKqfs(ini, false);
        cfg::setQqts(ini, 2, 18);
        cfg::setSfms(ini, false);
        cfg::setByfType(ini, 4);
        cfg::setAutbak(ini, true);
        cfg::setGridColumnWidth(ini, QStringLiteral("grid_sftj_list"), 2, 120);
    }
    const QByteArray bytes = test::readAll(file);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("BindDomain=\xE6\xAC\xA3"));  // UTF-8
    EXPECT_TRUE(bytes.contains("print_fx=0"));
    EXPECT_TRUE(bytes.contains("autbak=1"));
    const IniFile ini(file);
    EXPECT_EQ(cfg::dwmc(ini), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(ini.readString(QStringLiteral("REGISTRATION"), QStringLiteral("binddomain")), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(cfg::printZs(ini), 3);
    EXPECT_FALSE(cfg::printFx(ini));
    EXPECT_FALSE(cfg::kqfs(ini));
    EXPECT_EQ(cfg::qqts(ini, 2), 18);
    EXPECT_EQ(cfg::qqts(ini, 3), 21);
    EXPECT_FALSE(cfg::sfms(ini));
    EXPECT_EQ(cfg::byfType(ini), 4);
    EXPECT_TRUE(cfg::autbak(ini));
    EXPECT_EQ(cfg::gridColumnWidth(ini, QStringLiteral("grid_sftj_list"), 2, 64), 120);
}

TEST(Settings, ByfRuleCoding) {
    struct Case { int type; bool r1, r2, r3; };
    const Case cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true},
                          {4, true, true, false}, {5, false, true, true}};
    for (const Case& c : cases) {
        const cfg::ByfRules r = cfg::byfRules(c.type);
        EXPECT_EQ(r.rule1, c.r1) << c.type;
        EXPECT_EQ(r.rule2, c.r2) << c.type;
        EXPECT_EQ(r.rule3, c.r3) << c.type;
        EXPECT_EQ(cfg::byfTypeOf(c.r1, c.r2, c.r3), c.type);
    }
    EXPECT_EQ(cfg::byfTypeOf(false, false, false), 1);
    EXPECT_EQ(cfg::byfTypeOf(true, true, true), 4);
    EXPECT_EQ(cfg::paperFormats(true), QStringList({"POS-58", "POS-76"}));
    EXPECT_EQ(cfg::paperFormats(false).size(), 5);
}

TEST(Settings, LoadcsFillsTheProcessWideValues) {
    test::TempProgram prog;
    Session& a = app();
    IniFile& ini = a.settings();
    loadcs(a);
    EXPECT_EQ(a.dwmc, QString());
    EXPECT_EQ(a.yylb, QStringLiteral("女"));
    EXPECT_TRUE(a.kqlb);
    EXPECT_EQ(a.statusText[3], QStringLiteral("收费模式【正常收费】  考勤模式【全勤】"));

    cfg::setDwmc(ini, QStringLiteral("欣苗幼儿园"));
    cfg::setDwdz(ini, QStringLiteral("幸福路1号"));
    cfg::setDwlxdh(ini, QStringLiteral("010-12345678"));
    cfg::setPrintXp(ini, QStringLiteral("POS58"));
    cfg::setByValues(ini, QStringLiteral("男"));
    cfg::setKqfs(ini, false);
    cfg::setSfms(ini, false);
    cfg::setEmailUsername(ini, QStringLiteral("  园长信箱@163.com "));
    cfg::setEmailUserpaw(ini, QStringLiteral("secret"));
    EXPECT_EQ(cfg::emailUsernameStored(ini), Elah(QStringLiteral("园长信箱@163.com"), QStringLiteral("kpdnvrsu")));
    EXPECT_NE(ini.readString(QStringLiteral("email"), QStringLiteral("userpaw")), QStringLiteral("secret"));
    loadcs(a);
    EXPECT_EQ(a.dwmc, QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(a.dwdz, QStringLiteral("幸福路1号"));
    EXPECT_EQ(a.dwlxdh, QStringLiteral("010-12345678"));
    EXPECT_EQ(a.printname, QStringLiteral("POS58"));
    EXPECT_EQ(a.yylb, QStringLiteral("男"));
    EXPECT_FALSE(a.kqlb);
    EXPECT_EQ(a.emailzf, QStringLiteral("园长信箱@163.com"));
    EXPECT_EQ(a.emailzfpaw, QStringLiteral("secret"));
    EXPECT_EQ(a.statusText[3], QStringLiteral("收费模式【开学收费】  考勤模式【缺勤】"));

    // An empty field is not written: the stored account stays.
    const QString stored = cfg::emailUsernameStored(ini);
    cfg::setEmailUsername(ini, QStringLiteral("   "));
    EXPECT_EQ(cfg::emailUsernameStored(ini), stored);

    // An empty stored value, or one that does not unscramble, leaves the loaded value.
    ini.writeString(QStringLiteral("email"), QStringLiteral("username"), QStringLiteral("  "));
    ini.writeString(QStringLiteral("email"), QStringLiteral("userpaw"), QStringLiteral("ZZ"));
    loadcs(a);
    EXPECT_EQ(a.emailzf, QStringLiteral("园长信箱@163.com"));
    EXPECT_EQ(a.emailzfpaw, QStringLiteral("secret"));
}

TEST(Settings, TheDatabaseCopyWinsOverTheFileAtTheNextStart) {
    test::TempProgram prog;
    const QString file = app().settings().fileName();
    // Written through the settings: kept in the database, not in the file.
    cfg::setDwmc(app().settings(), QStringLiteral("欣苗幼儿园"));
    cfg::setQqts(app().settings(), 5, 19);
    EXPECT_FALSE(test::readAll(file).contains("BindDomain"));
    EXPECT_FALSE(test::readAll(file).contains("[qqts]"));
    EXPECT_EQ(app().database().scalar(QStringLiteral("select count(*) from backconfig")).toInt(), 1);
    backconfig(app().database(), app().path);  // nothing left in the file to save
    EXPECT_EQ(app().database().scalar(QStringLiteral("select count(*) from backconfig")).toInt(), 1);
    prog.close();
    prog.open();
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(cfg::qqts(app().settings(), 5), 19);

    // Written into the file by hand afterwards: the kindergarten's settings
    // are the copy's, a key the copy lacks joins it, and the file keeps only
    // the PC's own settings again.
    const QByteArray own = test::readAll(file);
    test::writeAll(file, own + "[Registration]\r\nBindDomain=后来改的名字\r\nskr=后来加的收款人\r\n");
    prog.close();
    prog.open();
    EXPECT_EQ(test::readAll(file), own);  // byte for byte
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(cfg::skr(app().settings()), QStringLiteral("后来加的收款人"));
    EXPECT_EQ(cfg::qqts(app().settings(), 5), 19);
    cfg::setAutbak(app().settings(), true);
    EXPECT_TRUE(test::readAll(file).contains("autbak=1"));
    prog.close();
    prog.open();
    EXPECT_TRUE(cfg::autbak(app().settings()));
}

// What one PC keeps for itself, as a server seat that once saved its settings
// wrote into the copy: where its data live, the database key and what
// unscrambles it, printers, paper, roll, drawer, folders, look, voice, widths.
const QByteArray kOfAnotherPc =
    "[server]\r\nbackend=postgresql\r\nhost=/run/elsewhere\r\ndbname=another_kindergarten\r\nuser=seat9\r\n"
    "[db]\r\npassword=ANOTHERKEY\r\nscrambled=0\r\npending=XYZ\r\n[crypt]\r\npassphrase=other\r\n"
    "[print]\r\nprint_xp=别人的小票机\r\nprint_qt=别人的打印机\r\nprint_fx=0\r\nprint_w=4\r\nprint_zs=3\r\n"
    "escpos_kind=1\r\nescpos_addr=10.0.0.9:9100\r\nescpos_roll=58\r\ncash_drawer=1\r\n"
    "[bakdb]\r\nbakpath=/media/other/\r\nautbak=1\r\n[skin]\r\nname=Other\r\n[by]\r\nvalues=男\r\n"
    "[user]\r\nusername=seat9\r\n[lssfmb]\r\nvalue=other.ini\r\n[setup]\r\ndone=1\r\n"
    "[grid_qfmx]\r\n0=300\r\n[sfmxgrid]\r\n2=250\r\n";
// What the kindergarten shares.
const QByteArray kOfTheKindergarten =
    "[Registration]\r\nBindDomain=阳光幼儿园\r\nskr=王会计\r\n[email]\r\npop=smtp.kids.example\r\n"
    "[qqts]\r\nkqfs=0\r\n5=19\r\n[sfms]\r\nvalues=0\r\n[byf]\r\ntype=5\r\nje1=30\r\n";

QByteArray copyIn(Database& db) {
    const auto row = db.queryOne(QStringLiteral("select fini from backconfig"));
    return row ? row->blob(QStringLiteral("fini")) : QByteArray();
}

TEST(Settings, TheCopyInTheDatabaseHoldsOnlyTheKindergartensSettings) {
    test::TempProgram prog;
    const QString file = app().settings().fileName();
    // On a server run the file already holds this seat's own [server].
    test::writeAll(file, test::readAll(file) + kOfAnotherPc + kOfTheKindergarten);
    app().settings().reload();
    backconfig(app().database(), app().path);
    app().settings().reload();
    // The file keeps the PC's own settings only.
    for (const QString& s : IniFile(file).sections())
        for (const QString& k : IniFile(file).keys(s)) EXPECT_FALSE(isSharedSetting(s, k)) << qPrintable(s) << "/" << qPrintable(k);
    EXPECT_TRUE(test::readAll(file).contains("print_xp="));
    IniFile copy{QString()};
    copy.parse(copyIn(app().database()));
    QStringList sections = copy.sections();
    sections.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sections, QStringList({"byf", "email", "print", "qqts", "Registration", "sfms"}));
    EXPECT_EQ(copy.keys(QStringLiteral("print")), QStringList{"print_zs"});
    for (const QString& s : copy.sections())
        for (const QString& k : copy.keys(s)) {
            EXPECT_TRUE(isSharedSetting(s, k)) << qPrintable(s) << "/" << qPrintable(k);
            EXPECT_EQ(copy.readString(s, k), app().settings().readString(s, k)) << qPrintable(s) << "/" << qPrintable(k);
        }
    EXPECT_EQ(copy.keys(QStringLiteral("qqts")), QStringList({"kqfs", "5"}));
    EXPECT_FALSE(copyIn(app().database()).contains("ANOTHERKEY"));
    // Names are matched ignoring letter case, as the file's.
    EXPECT_TRUE(isSharedSetting(QStringLiteral("REGISTRATION"), QStringLiteral("bInDdOmAiN")));
    EXPECT_TRUE(isSharedSetting(QStringLiteral("Print"), QStringLiteral("PRINT_ZS")));
    EXPECT_FALSE(isSharedSetting(QStringLiteral("Server"), QStringLiteral("Backend")));
    EXPECT_FALSE(isSharedSetting(QStringLiteral("DB"), QStringLiteral("Password")));
}

TEST(Settings, AnOlderCopyHoldingAnotherPcsSettingsNeverOverwritesThisPcs) {
    test::TempProgram prog;
    const QString file = app().settings().fileName();
    const QByteArray before = test::readAll(file);  // a server seat's [server] on a server run
    {
        IniFile own(file);
        IniFile::Batch batch(own);
        own.writeString(QStringLiteral("print"), QStringLiteral("print_xp"), QStringLiteral("本机小票机"));
        own.writeString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), QStringLiteral("/home/office/backups/"));
        own.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("本机的旧名字"));
        own.writeString(QStringLiteral("Registration"), QStringLiteral("tel"), QStringLiteral("不在副本里的电话"));
        batch.commit();
    }
    const IniFile mine(file);
    app().database().exec(QStringLiteral("insert into backconfig(fini) values(?)"), {kOfAnotherPc + kOfTheKindergarten});
    for (int round = 0; round < 2; ++round) {  // taken once; the second time nothing changes
        SCOPED_TRACE(round);
        readconfig(app().database(), app().path);
        const IniFile now(file);
        // This PC's own settings are as they were, every one of them.
        for (const QString& s : now.sections())
            for (const QString& k : now.keys(s))
                if (!isSharedSetting(s, k))
                    EXPECT_EQ(now.readString(s, k), mine.readString(s, k)) << qPrintable(s) << "/" << qPrintable(k);
        for (const QString& s : mine.sections())
            for (const QString& k : mine.keys(s))
                if (!isSharedSetting(s, k)) EXPECT_TRUE(now.valueExists(s, k)) << qPrintable(s) << "/" << qPrintable(k);
        EXPECT_EQ(now.sectionExists(QStringLiteral("server")), before.contains("[server]"));
        EXPECT_NE(now.readString(QStringLiteral("server"), QStringLiteral("dbname")), QStringLiteral("another_kindergarten"));
        EXPECT_NE(now.readString(QStringLiteral("db"), QStringLiteral("password")), QStringLiteral("ANOTHERKEY"));
        EXPECT_FALSE(now.valueExists(QStringLiteral("db"), QStringLiteral("pending")));
        EXPECT_EQ(cfg::cryptPassphrase(now), cfg::cryptPassphrase(mine));
        EXPECT_EQ(cfg::printXp(now), QStringLiteral("本机小票机"));
        EXPECT_EQ(cfg::escposRoll(now), 0);
        EXPECT_FALSE(cfg::cashDrawer(now));
        EXPECT_EQ(cfg::bakpathStored(now), QStringLiteral("/home/office/backups/"));
        EXPECT_EQ(cfg::lastUsername(now), mine.readString(QStringLiteral("user"), QStringLiteral("username")));
        // The kindergarten's settings are no longer in the file.
        for (const QString& s : now.sections())
            for (const QString& k : now.keys(s)) EXPECT_FALSE(isSharedSetting(s, k)) << qPrintable(s) << "/" << qPrintable(k);
    }
    // The copy holds only the kindergarten's settings.
    EXPECT_FALSE(copyIn(app().database()).contains("another_kindergarten"));
    // The program opens its own data with its own key afterwards, and reads
    // the kindergarten's settings from the copy; the telephone the copy
    // lacked was taken from this PC's file.
    prog.close();
    prog.open();
    EXPECT_EQ(app().db->isServer(), before.contains("[server]"));
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("阳光幼儿园"));
    EXPECT_EQ(cfg::skr(app().settings()), QStringLiteral("王会计"));
    EXPECT_EQ(cfg::dwlxdh(app().settings()), QStringLiteral("不在副本里的电话"));
    EXPECT_EQ(cfg::printZs(app().settings()), 3);
    EXPECT_EQ(cfg::byfType(app().settings()), 5);
    EXPECT_FALSE(cfg::kqfs(app().settings()));
    EXPECT_EQ(cfg::printXp(app().settings()), QStringLiteral("本机小票机"));
}

TEST(Settings, BothSpellingsReachOneFile) {
    test::TempProgram prog(false);
    // A folder and file written in lower case by an older restore.
    QDir(prog.path()).rename(QStringLiteral("config"), QStringLiteral("Config"));
    test::writeAll(prog.file("Config/config.ini"), "[Registration]\r\nBindDomain=小太阳幼儿园\r\n");
    prog.open();
    EXPECT_EQ(app().settings().fileName(), prog.file("Config/config.ini"));
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("小太阳幼儿园"));
    EXPECT_FALSE(test::readAll(prog.file("Config/config.ini")).contains("BindDomain"));  // moved into the database
    cfg::setDwmc(app().settings(), QStringLiteral("改过"));
    prog.close();
    prog.open();
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("改过"));
    const QStringList entries = QDir(prog.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_FALSE(entries.contains(QStringLiteral("config")));
    EXPECT_EQ(QDir(prog.file("Config")).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name),
              QStringList({"config.ini", "hzpy.ini"}));
}

TEST(Settings, ReadconfigWithoutACopyChangesNothing) {
    test::TempProgram prog;
    test::writeAll(app().settings().fileName(), "[by]\r\nvalues=男\r\n");
    readconfig(app().database(), app().path);
    EXPECT_EQ(test::readAll(app().settings().fileName()), QByteArray("[by]\r\nvalues=男\r\n"));
    app().database().exec(QStringLiteral("insert into backconfig(fini) values(null)"));
    readconfig(app().database(), app().path);
    EXPECT_EQ(test::readAll(app().settings().fileName()), QByteArray("[by]\r\nvalues=男\r\n"));
}

// Notepad's "Unicode" (UTF-16 LE) and "Unicode big endian" files carry a
// byte-order mark: read as such, written back as UTF-8 with nothing lost.
TEST(Settings, Utf16FilesWithAByteOrderMarkAreReadAndWrittenBackAsUtf8) {
    const QString text = QStringLiteral("[Registration]\r\nBindDomain=小太阳幼儿园\r\n[db]\r\npassword=秘密wqte\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    for (const Case& c : {Case{"UTF-16 LE", le}, Case{"UTF-16 BE", be}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config/Config.ini"));
        test::writeAll(file, c.bytes);
        IniFile ini(file);
        EXPECT_TRUE(ini.readable());
        EXPECT_EQ(cfg::dwmc(ini), QStringLiteral("小太阳幼儿园"));
        EXPECT_EQ(ini.readString(QStringLiteral("db"), QStringLiteral("password")), QStringLiteral("秘密wqte"));
        ini.writeString(QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("admin"));
        const QByteArray after = test::readAll(file);
        EXPECT_FALSE(after.startsWith("\xFF\xFE") || after.startsWith("\xFE\xFF") || after.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(after.contains(QStringLiteral("BindDomain=小太阳幼儿园").toUtf8()));
        EXPECT_TRUE(after.contains(QStringLiteral("password=秘密wqte").toUtf8()));
        EXPECT_EQ(IniFile(file).readString(QStringLiteral("user"), QStringLiteral("username")), QStringLiteral("admin"));
    }
}

// A file that is there but cannot be read as text (UTF-16 without a mark)
// is never replaced: writing a key fails and the file stays byte for byte.
TEST(Settings, AFileThatCannotBeReadIsNeverWrittenOver) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config/Config.ini"));
    QByteArray bytes;
    for (QChar c : QStringLiteral("[db]\r\npassword=wqte\r\n")) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    test::writeAll(file, bytes);
    IniFile ini(file);
    EXPECT_FALSE(ini.readable());
    EXPECT_THROW(ini.writeString(QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("admin")), FileError);
    {
        IniFile::Batch batch(ini);
        cfg::setDwmc(ini, QStringLiteral("新名字"));
        EXPECT_THROW(batch.commit(), FileError);
    }
    EXPECT_EQ(test::readAll(file), bytes);
}

// Keys found again later in the file replace the earlier value; sections and
// keys match ignoring case; many thousands of keys read back in order.
TEST(Settings, ManyKeysReadBackInOrderTheLastValueWinning) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Config.ini"));
    QByteArray content = "[grid]\r\n";
    for (int i = 0; i < 20000; ++i) content += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    content += "[GRID]\r\nK5=five\r\n";
    test::writeAll(file, content);
    const IniFile ini(file);
    const QStringList keys = ini.keys(QStringLiteral("Grid"));
    ASSERT_EQ(keys.size(), 20000);
    EXPECT_EQ(keys.first(), QStringLiteral("k0"));
    EXPECT_EQ(keys.last(), QStringLiteral("k19999"));
    EXPECT_EQ(ini.readString(QStringLiteral("grid"), QStringLiteral("k5")), QStringLiteral("five"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("grid"), QStringLiteral("K19999")), 19999);
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("grid")});
}
