// The installation's own database key: its form, its keeping in the settings
// file, changing it (also killed half-way), backups and restores under it, and
// the recovery sheet (the key as text and as a QR code that a decoder reads).
#include <QCryptographicHash>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/scramble.h"
#include "services/settings.h"
#include "services/startup.h"
#include "db/database.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/schema.h"
#include "management/firststart.h"
#include "management/recoverysheet.h"
#include "support/testsupport.h"
#include "support/printing.h"

using namespace xm;

namespace {

// Path of the command-line program that every test drives; test::binDir() is assumed to hold the
// built executable.
QString cli() { return QDir(test::binDir()).filePath(QStringLiteral("xinmiao-cli")); }

// Settings file of a program folder, found by resolvePathCI from the home folder, so a
// case-differing on-disk path is still found.
QString iniOf(const QString& home) { return resolvePathCI(home, QStringLiteral("config/Config.ini")); }

// A program folder made by the command line, with children, fee items and
// payment lines enough that a key change takes a moment.
void fillProgram(const QString& home, int children) {
    // init creates the folder, settings and database first; the fill below then opens that
    // database with whatever key the fresh settings name, normally the default one.
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home, QStringLiteral("init")}), 0);
    Database db;
    // The final false is passed through as given; the key comes from the settings rather than
    // being written in, so the helper keeps working if init ever stores another key.
    db.open(QDir(home).filePath(QStringLiteral("data/yey.db")), databaseKey(IniFile(iniOf(home))), false);
    // All rows go in one transaction, committed at the end; an assertion failure before commit
    // leaves nothing half-written.
    Transaction tx(db);
    test::addFeeItem(db, QStringLiteral("01"), QStringLiteral("保育费"), Money::fromYuan(800));
    for (int i = 0; i < children; ++i) {
        test::ChildRow c;
        // Pupil numbers are zero-padded to four digits, e.g. i = 7 gives "20240007", so they stay
        // unique and sort in order up to 9999 children.
        c.xh = QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0'));
        c.xm = QStringLiteral("幼儿%1").arg(i);
        c.sfgl = QStringLiteral("01");
        test::addChild(db, c);
        // One payment line per child, tied to it by xh, so after a key change both yeda and jflsb
        // must still count exactly the number of children.
        db.exec(QStringLiteral("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)"),
                {QStringLiteral("20240900%1").arg(i), QStringLiteral("保育费"), 8000000, QStringLiteral("01"), c.xh,
                 QStringLiteral("2024"), QStringLiteral("9")});
    }
    tx.commit();
}

// Row count of one table, opened read-only with the given key; used after a key change to prove
// the data survived.
qint64 countIn(const QString& file, const QString& key, const QString& table) {
    Database db;
    db.openReadOnly(file, key);
    return db.scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
}

QString runRekey(const QString& home) {
    QString out, err;
    // On a non-zero exit the failure is recorded with stderr, but the trimmed stdout is still
    // returned, which is the new key in its grouped form.
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), home, QStringLiteral("rekey")}, &out, &err), 0) << err.toStdString();
    return out.trimmed();
}

}  // namespace

// ---------------------------------------------------------------- the key's form

TEST(DatabaseKey, AGeneratedKeyIsLongRandomAndFreeOfLookAlikes) {
    // Two keys in a row must differ; equal keys would point to a non-random generator.
    const QString a = generateDatabaseKey(), b = generateDatabaseKey();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), kDatabaseKeyLength);
    // 31 characters, 28 of them: more than 128 bits.
    EXPECT_GT(kDatabaseKeyLength * std::log2(double(databaseKeyAlphabet().size())), 128.0);
    for (QChar c : QStringLiteral("01OIL")) EXPECT_FALSE(databaseKeyAlphabet().contains(c)) << c.toLatin1();
    // The grouped form is seven groups of four, 28 characters, from a pattern of 8 digits plus 8 +
    // 4 + 11 letters, 31 in all; 28 × log2 31 ≈ 138.7 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([2-9A-HJKMNP-Z]{4}-){6}[2-9A-HJKMNP-Z]{4}$"))
                    .match(groupedDatabaseKey(a))
                    .hasMatch())
        << groupedDatabaseKey(a).toStdString();
}

TEST(DatabaseKey, ATypedKeyIsReadAsTheSheetShowsIt) {
    const QString key = generateDatabaseKey();
    const QString grouped = groupedDatabaseKey(key);
    QString fullWidth;
    // Each ASCII character from 0x21 on shifts by a fixed offset into the full-width block, e.g.
    // '2' (0x32) becomes U+FF12, and the dash becomes U+FF0D, the full-width hyphen-minus.
    for (QChar c : grouped) fullWidth += c == QLatin1Char('-') ? QChar(0xFF0D) : QChar(c.unicode() - 0x21 + 0xFF01);
    // Dashes, spaces, lower case and full-width input must all reduce to the bare key, while a
    // string that is not in the generated form comes back only trimmed, not upper-cased or
    // stripped of its dash.
    const struct { QString typed, expected; } cases[] = {
        {key, key},
        {grouped, key},
        {grouped.toLower(), key},
        {QStringLiteral("  ") + QString(grouped).replace(QLatin1Char('-'), QLatin1Char(' ')) + QStringLiteral(" "), key},
        {QString(grouped).remove(QLatin1Char('-')).toLower(), key},
        {fullWidth, key},  // typed with a Chinese input method in full-width mode
        {QStringLiteral(" wqte "), QStringLiteral("wqte")},  // an older key stays as it is
        {QStringLiteral("abc-def"), QStringLiteral("abc-def")},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeDatabaseKey(c.typed), c.expected) << c.typed.toStdString();
}

TEST(DatabaseKey, AnOwnKeyIsKeptScrambledTheDefaultStaysAsItWas) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Config.ini"));
    {
        IniFile ini(file);
        // A settings file that does not yet exist yields the default key.
        EXPECT_EQ(storedDatabaseKey(ini), QStringLiteral("wqte"));
        const QString key = generateDatabaseKey();
        storeDatabaseKey(ini, key);
        // The raw file must not contain the key in plain text.
        EXPECT_FALSE(test::readAll(file).contains(key.toLatin1()));
        EXPECT_EQ(storedDatabaseKey(IniFile(file)), key);
        // Applying Dlah with scramblePassphrase of the same settings to the stored value gives the
        // plain key back.
        EXPECT_EQ(Dlah(ini.readString(QStringLiteral("db"), QStringLiteral("password")), scramblePassphrase(ini)), key);
        storeDatabaseKey(ini, QStringLiteral("wqte"));
    }
    // The block has closed ini, so the raw file is read afterwards; storing the default again
    // writes it unscrambled.
    EXPECT_TRUE(test::readAll(file).contains("password=wqte"));
    EXPECT_EQ(storedDatabaseKey(IniFile(file)), QStringLiteral("wqte"));
}

// ---------------------------------------------------------------- changing the key

TEST(DatabaseKey, RekeyGivesTheFileANewKeyAndLosesNothing) {
    QTemporaryDir home;
    fillProgram(home.path(), 50);
    const QString db = home.filePath(QStringLiteral("data/yey.db"));
    const QString grouped = runRekey(home.path());
    const QString key = normalizeDatabaseKey(grouped);
    // The printed grouped key must normalize to a generated key; otherwise the checks below would
    // run with a wrong key.
    ASSERT_TRUE(isGeneratedDatabaseKey(key)) << grouped.toStdString();
    // The old default key must no longer open the file, and the new one must.
    EXPECT_FALSE(isDatabaseOfOurs(db, QStringLiteral("wqte")));
    EXPECT_TRUE(isDatabaseOfOurs(db, key));
    EXPECT_EQ(countIn(db, key, QStringLiteral("yeda")), 50);
    EXPECT_EQ(countIn(db, key, QStringLiteral("jflsb")), 50);
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(home.path()))), key);
    // As with any own key, the settings file never holds it in plain text.
    EXPECT_FALSE(test::readAll(iniOf(home.path())).contains(key.toLatin1()));
    // Started again (the settings restored from the database's copy): the same key.
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("init")}), 0);
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(home.path()))), key);
    // Only the database is left in data: no temporary copy from the change stays behind.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files), QStringList{QStringLiteral("yey.db")});
}

TEST(DatabaseKey, ARekeyKilledAtAnyMomentLeavesAFileThatOpensAndLosesNothing) {
    // A whole change takes about a second and a half here; the delays spread over it.
    for (int delay : {0, 50, 150, 300, 500, 700, 900, 1100, 1300, 1600}) {
        SCOPED_TRACE(delay);
        QTemporaryDir home;
        // 3000 children make the change slow enough for the kill to land within it.
        fillProgram(home.path(), 3000);
        const QString db = home.filePath(QStringLiteral("data/yey.db"));
        QProcess p;
        p.start(cli(), {QStringLiteral("--home"), home.path(), QStringLiteral("rekey")});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(delay);
        // QProcess::kill sends SIGKILL on Unix, so the command line has no chance to tidy up.
        p.kill();  // SIGKILL
        p.waitForFinished();
        const QString printed = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // The file opens with the old key or the new one, whichever the settings or the interrupted change name.
        const IniFile ini(iniOf(home.path()));
        // Every key that could be the file's: the default, the one in the settings, a pending one
        // and the one printed before the kill.
        QStringList candidates{QStringLiteral("wqte"), storedDatabaseKey(ini)};
        if (!pendingDatabaseKey(ini).isEmpty()) candidates << pendingDatabaseKey(ini);
        if (!printed.isEmpty()) candidates << normalizeDatabaseKey(printed);
        QString opens;
        for (const QString& k : candidates)
            if (isDatabaseOfOurs(db, k)) opens = k;
        ASSERT_FALSE(opens.isEmpty());
        // Whatever opens it is either the untouched default or a key in the generated form, never
        // a half-written value.
        EXPECT_TRUE(opens == QStringLiteral("wqte") || isGeneratedDatabaseKey(opens));
        // The next start opens it with its key and everything is there.
        QString err;
        ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("init")}, nullptr, &err), 0)
            << err.toStdString();
        const QString key = storedDatabaseKey(IniFile(iniOf(home.path())));
        // The next start must have settled the settings on exactly the key that opens the file,
        // clearing any pending state.
        EXPECT_EQ(key, opens);
        EXPECT_EQ(countIn(db, key, QStringLiteral("yeda")), 3000);
        EXPECT_EQ(countIn(db, key, QStringLiteral("jflsb")), 3000);
        // Data files other than yey.db left by the kill must be gone after the next start.
        EXPECT_EQ(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files), QStringList{QStringLiteral("yey.db")});
    }
}

TEST(DatabaseKey, AChangeInterruptedAfterTheRenameIsFinishedAtTheNextStart) {
    // The moment between the new file taking the old one's place and the
    // settings naming its key: the settings still name the old key and
    // record the new one as pending.
    QTemporaryDir home;
    fillProgram(home.path(), 10);
    const QString db = home.filePath(QStringLiteral("data/yey.db"));
    // The settings bytes before the change, put back below to undo what rekeyDatabaseFile wrote to
    // them.
    const QByteArray settingsBefore = test::readAll(iniOf(home.path()));
    const QString key = generateDatabaseKey();
    {
        IniFile ini(iniOf(home.path()));
        // The file is now under the new key while the settings still name the default.
        rekeyDatabaseFile(db, QStringLiteral("wqte"), key, ini);
    }
    {
        QFile f(iniOf(home.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settingsBefore);
    }
    {
        IniFile ini(iniOf(home.path()));
        // Only the pending entry is recorded, as at the moment right after the rename.
        storePendingDatabaseKey(ini, key);
    }
    // openProgram tries the pending key, finds it opens the file and makes it the stored one.
    ASSERT_NO_THROW(openProgram(app(), home.path()));
    EXPECT_EQ(app().database().key(), key);
    EXPECT_EQ(app().database().scalar(QStringLiteral("select count(*) from yeda")).toInt(), 10);
    closeProgram(app());
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(home.path()))), key);
    EXPECT_TRUE(pendingDatabaseKey(IniFile(iniOf(home.path()))).isEmpty());

    // Killed before the rename: the pending key does not open the file and is dropped.
    {
        IniFile ini(iniOf(home.path()));
        // A generated pending key that was never applied to the file.
        storePendingDatabaseKey(ini, generateDatabaseKey());
    }
    ASSERT_NO_THROW(openProgram(app(), home.path()));
    // The start keeps the stored key and drops the pending one that does not open the file.
    EXPECT_EQ(app().database().key(), key);
    closeProgram(app());
    EXPECT_TRUE(pendingDatabaseKey(IniFile(iniOf(home.path()))).isEmpty());
}

TEST(DatabaseKey, AFailedRekeyLeavesFileAndSettingsAsTheyWere) {
    QTemporaryDir home;
    fillProgram(home.path(), 5);
    const QString db = home.filePath(QStringLiteral("data/yey.db"));
    // Byte copies of the database and settings to compare after the failed change.
    const QByteArray before = test::readAll(db), settings = test::readAll(iniOf(home.path()));
    IniFile ini(iniOf(home.path()));
    // The old key given is not the file's.
    EXPECT_THROW(rekeyDatabaseFile(db, QStringLiteral("nicht"), generateDatabaseKey(), ini), FileError);
    EXPECT_EQ(test::readAll(db), before);
    EXPECT_EQ(test::readAll(iniOf(home.path())), settings);
    // No temporary file is left beside the database.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files), QStringList{QStringLiteral("yey.db")});
}

// ---------------------------------------------------------------- backups

TEST(DatabaseKey, ABackupCarriesTheOwnKeyAndRestoresOnlyWithIt) {
    QTemporaryDir home, elsewhere, out;
    fillProgram(home.path(), 20);
    // The backup is made after the change, so it must be under the own key.
    const QString key = normalizeDatabaseKey(runRekey(home.path()));
    const QString backup = out.filePath(QStringLiteral("usb.bak"));
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("backup"), backup}, nullptr, &err), 0)
        << err.toStdString();
    EXPECT_FALSE(isDatabaseOfOurs(backup, QStringLiteral("wqte")));
    EXPECT_TRUE(isDatabaseOfOurs(backup, key));

    // A new PC: a fresh program folder with the default key.
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), elsewhere.path(), QStringLiteral("init")}), 0);
    const QString live = elsewhere.filePath(QStringLiteral("data/yey.db"));
    const QByteArray liveBefore = test::readAll(live), settingsBefore = test::readAll(iniOf(elsewhere.path()));
    // Without the key, and with a wrong one: refused, the live database and the settings unchanged.
    EXPECT_EQ(test::runCli({QStringLiteral("--home"), elsewhere.path(), QStringLiteral("restore"), backup}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("--key"))) << err.toStdString();
    // Both the default key and a fresh key in grouped form are wrong for this backup.
    for (const QString& wrong : {QStringLiteral("wqte"), groupedDatabaseKey(generateDatabaseKey())}) {
        EXPECT_EQ(test::runCli({QStringLiteral("--home"), elsewhere.path(), QStringLiteral("restore"), backup,
                                QStringLiteral("--key"), wrong},
                               nullptr, &err),
                  1);
        EXPECT_TRUE(err.contains(QStringLiteral("密钥不对"))) << err.toStdString();
        // Each refusal leaves the live database and the settings byte for byte as they were.
        EXPECT_EQ(test::readAll(live), liveBefore);
        EXPECT_EQ(test::readAll(iniOf(elsewhere.path())), settingsBefore);
    }
    // The key from the sheet, typed in lower case with its dashes.
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), elsewhere.path(), QStringLiteral("restore"), backup,
                            QStringLiteral("--key"), groupedDatabaseKey(key).toLower()},
                           nullptr, &err),
              0)
        << err.toStdString();
    // After the restore the new installation stores the backup's key.
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(elsewhere.path()))), key);
    EXPECT_EQ(countIn(live, key, QStringLiteral("yeda")), 20);
    // And it keeps working with that key.
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), elsewhere.path(), QStringLiteral("init")}), 0);
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(elsewhere.path()))), key);
}

TEST(DatabaseKey, AnOlderBackupUnderTheDefaultKeyRestoresOnARekeyedInstallation) {
    QTemporaryDir home, out;
    fillProgram(home.path(), 7);
    const QString old = out.filePath(QStringLiteral("old.bak"));
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("backup"), old}), 0);
    // The installation's key changes after the old backup was written.
    runRekey(home.path());
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("restore"), old, QStringLiteral("--key"),
                            QStringLiteral("wqte")},
                           nullptr, &err),
              0)
        << err.toStdString();
    // Restoring the older backup brings its key back into the settings, so the stored key is the
    // default again.
    EXPECT_EQ(storedDatabaseKey(IniFile(iniOf(home.path()))), QStringLiteral("wqte"));
    EXPECT_EQ(countIn(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), QStringLiteral("yeda")), 7);
}

// ---------------------------------------------------------------- the recovery sheet

TEST(RecoverySheet, ThePdfHoldsTheKeyAsTextAndAsAQrCode) {
    // The check needs pdftoppm to render the page and zbarimg to read the QR code; without either
    // the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) or pdftoppm (poppler-utils) is not installed";
    QTemporaryDir home, out;
    fillProgram(home.path(), 1);
    {
        IniFile ini(iniOf(home.path()));
        // The name on the sheet comes from the settings.
        cfg::setDwmc(ini, QStringLiteral("阳光幼儿园"));
        Database db;
        // The file still has the default key here, before the change at 307.
        db.open(home.filePath(QStringLiteral("data/yey.db")), QStringLiteral("wqte"), false);
        // backconfig copies the settings into the database, so the name is kept there as well.
        backconfig(db, home.path() + QLatin1Char('/'));
    }
    const QString grouped = runRekey(home.path());
    const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
    QString err;
    ASSERT_EQ(test::runCli({QStringLiteral("--home"), home.path(), QStringLiteral("recovery-sheet"), QStringLiteral("--pdf"), pdf},
                           nullptr, &err),
              0)
        << err.toStdString();
    const QString text = test::pdfText(pdf);
    // The PDF text must contain the key exactly as the change printed it, in groups.
    EXPECT_TRUE(text.contains(grouped)) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("阳光幼儿园"))) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, QStringLiteral("数据库密钥恢复单"))) << text.toStdString();
    QProcess render;
    // With -singlefile pdftoppm writes only the first page, as page.png without a page number,
    // which zbarimg reads below.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                              QStringLiteral("-singlefile"), pdf, out.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0);
    QProcess zbar;
    // With --raw zbarimg prints only the decoded data, and -q suppresses its status lines.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), out.filePath(QStringLiteral("page.png"))});
    ASSERT_TRUE(zbar.waitForFinished(60000));
    // The decoded QR code must equal the grouped key.
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), grouped);
    // The sheet's key, normalized, is the key the settings hold.
    EXPECT_EQ(normalizeDatabaseKey(grouped), storedDatabaseKey(IniFile(iniOf(home.path()))));
}

TEST(RecoverySheet, WritingItIntoAFolderThatIsNotThereChangesNothing) {
    test::ensureApp();  // text is laid out with the system's fonts
    QTemporaryDir out;
    const RecoverySheet sheet{QStringLiteral("阳光幼儿园"), QDate(2026, 9, 1), generateDatabaseKey()};
    // The missing folder is not created; writing throws FileError.
    EXPECT_THROW(writeRecoverySheetPdf(sheet, out.filePath(QStringLiteral("no/such/folder/sheet.pdf"))), FileError);
    // The output folder stays empty: no partial PDF or temporary file is left behind.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}
