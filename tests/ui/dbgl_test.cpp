// 数据管理, the drive chooser, the restart and failures inside slots,
// offscreen on a real program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <QTreeWidget>

#include "app/application.h"
#include "app/frm_main.h"
#include "app/appstart.h"
#include "kit/restart.h"
#include "common/clock.h"
#include "common/config.h"
#include "services/backup.h"
#include "services/head.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "management/firststart.h"
#include "management/recoverysheet.h"
#include "management/ui/sheetprint.h"
#include "management/ui/frm_dbgl.h"
#include "support/testsupport.h"
#include "users/permissions.h"
#include "users/users.h"
#include "support/printing.h"

using namespace xm;

namespace {

// The program's own application object, so that its failure handling is
// the one under test.
void ensureXmApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "xinmiao-test";
    static char* argv[] = {name, nullptr};
    new XmApplication(argc, argv);
}

// Runs use on the modal dialog D once it is open.
template <class D>
void whenShown(std::function<void(D&)> use) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, use] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d && ++*tries < 300) return;
        timer->stop();
        timer->deleteLater();
        if (d) use(*d);
        else ADD_FAILURE() << "the dialog did not open";
    });
    timer->start(10);
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int children(Database& db) { return db.scalar(QStringLiteral("select count(*) from yeda")).toInt(); }

class DbglTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureXmApp();
        prog.session().programStarter = test::programStarter(
            [this](const QString& program, const QStringList&) {
                startedProgram = program;
                // The new copy must get the lock while this one still runs.
                SingleInstance other(lockName);
                newCopyGotTheLock = other.acquire();
                other.release();
                return startWorks;
            },
            [this] { ++quits; });
        ASSERT_TRUE(instance.acquire());
        setRunningInstance(&instance);
        prog.db().exec(QStringLiteral("insert into yeda(xh,xm,isly) values('20240001','在园',0)"));
        prog.db().exec(QStringLiteral("insert into yeda(xh,xm,isly) values('20240002','离园',1)"));
    }
    void TearDown() override {
        setRunningInstance(nullptr);
    }

    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    QString lockName = QStringLiteral("xm-dbgl-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance instance{lockName};
    QString startedProgram;
    bool newCopyGotTheLock = false;
    bool startWorks = true;
    int quits = 0;
};

}  // namespace

TEST_F(DbglTest, OpensWithTheSettingsAndWritesThemBack) {
    cfg::setBakpath(app().settings(), QStringLiteral("/srv/backups/"));
    cfg::setAutbak(app().settings(), true);
    {
        Tfrm_dbgl d(prog.session());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("数据管理"));
        EXPECT_EQ(d.edPath->text(), QStringLiteral("/srv/backups/"));
        EXPECT_TRUE(d.ckAuto->isChecked());
        for (QCheckBox* c : d.ckClear) EXPECT_FALSE(c->isChecked());
        d.ckAuto->click();
        EXPECT_FALSE(IniFile(prog.file("config/Config.ini")).readBool("bakdb", "autbak", true));
        d.edPath->setText(QStringLiteral("/mnt/other/"));
        d.reject();
    }
    EXPECT_EQ(IniFile(prog.file("config/Config.ini")).readString("bakdb", "bakpath"), QStringLiteral("/mnt/other/"));
}

TEST_F(DbglTest, BackupIntoTheChosenFolder) {
    QTemporaryDir dir;
    Tfrm_dbgl d(prog.session());
    d.edPath->clear();
    d.btBackup->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("请选择备份路径。"));
    d.setBackupFolder(dir.path());
    EXPECT_EQ(d.edPath->text(), dir.path() + QLatin1Char('/'));
    prog.session().clock.fix(QDateTime(QDate(2024, 9, 1), QTime(8, 0, 0)));
    d.btBackup->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("数据库备份成功"));
    const QString bak = dir.filePath(QStringLiteral("202491080000.bak"));
    EXPECT_TRUE(isDatabaseOfOurs(bak, QStringLiteral("wqte")));
    d.btBackup->click();  // never over the first one
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("202491080000-2.bak"))));
    EXPECT_EQ(children(prog.db()), 2);  // the connection is back
}

TEST_F(DbglTest, RestoreRefusesAForeignFileAndRestartsAfterAGoodOne) {
    QTemporaryDir dir;
    cfg::setBakpath(app().settings(), dir.path());
    const QString good = Fileback(app());
    ASSERT_FALSE(good.isEmpty());
    prog.db().exec(QStringLiteral("delete from yeda"));

    Tfrm_dbgl d(prog.session());
    d.btRestore->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("请先选择要恢复的数据文件。"));

    const QString foreign = dir.filePath(QStringLiteral("foreign.bak"));
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x11'));
    }
    d.setRestoreFile(foreign);
    d.btRestore->click();
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据恢复失败！"))) << msg.lastText().toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(children(prog.db()), 0);  // open and as it was

    d.setRestoreFile(good);
    d.btRestore->click();
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据恢复成功,即将重启软件。"))) << msg.lastText().toStdString();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(newCopyGotTheLock);
    EXPECT_EQ(startedProgram, QCoreApplication::applicationFilePath());
    Database restored;
    restored.open(prog.file("data/yey.db"), QStringLiteral("wqte"), false);
    EXPECT_EQ(children(restored), 2);
}

TEST_F(DbglTest, ClearingAsksOnceMoreNamingWhatGoes) {
    Tfrm_dbgl d(prog.session());
    d.btClear->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("请选择要清空的数据。"));
    d.ckClear[6]->setChecked(true);  // 删除已离园幼儿档案
    msg.answer(false);
    d.btClear->click();
    ASSERT_TRUE(msg.shown().back().question);
    EXPECT_TRUE(msg.lastText().contains(clearGroups()[6].what));
    EXPECT_EQ(children(prog.db()), 2);
    EXPECT_EQ(quits, 0);

    msg.answer(true);
    d.btClear->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("数据清空成功,即将重启软件。"));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(prog.db().isOpen());  // closed for the new copy
    Database after;
    after.open(prog.file("data/yey.db"), QStringLiteral("wqte"), false);
    EXPECT_EQ(children(after), 1);
    EXPECT_TRUE(newCopyGotTheLock);
}

TEST_F(DbglTest, ARestartThatCannotStartKeepsTheLockAndTheDatabase) {
    startWorks = false;
    EXPECT_FALSE(restartProgram(prog.session()));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(instance.held());
    EXPECT_EQ(children(prog.db()), 2);
}

TEST_F(DbglTest, DriveChooserListsDrivesAsTheyComeAndGoesAndBacksUpOntoOne) {
    QTemporaryDir stick;
    QVector<RemovableDrive> drives;
    Tfrm_selectu chooser(prog.session(), nullptr, [&] { return drives; });
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("请选择U盘"));
    EXPECT_EQ(chooser.list->headerItem()->text(0), QStringLiteral("本机U盘列表"));
    EXPECT_EQ(chooser.list->topLevelItemCount(), 0);
    chooser.btOk->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("请选择U盘"));

    drives = {{stick.path() + QLatin1Char('/'), stick.path() + QStringLiteral(" (KINGSTON)")}};
    chooser.refresh();
    ASSERT_EQ(chooser.list->topLevelItemCount(), 1);
    EXPECT_EQ(chooser.list->topLevelItem(0)->text(0), stick.path() + QStringLiteral(" (KINGSTON)"));
    chooser.list->setCurrentItem(chooser.list->topLevelItem(0));
    prog.session().clock.fix(QDateTime(QDate(2024, 12, 24), QTime(17, 30, 5)));
    chooser.btOk->click();
    EXPECT_EQ(msg.lastText(), QStringLiteral("数据库备份成功"));
    EXPECT_TRUE(isDatabaseOfOurs(QDir(stick.path()).filePath(QStringLiteral("20241224173005.bak")), QStringLiteral("wqte")));

    drives.clear();
    chooser.refresh();
    EXPECT_EQ(chooser.list->topLevelItemCount(), 0);
}

TEST_F(DbglTest, AFailureInsideASlotBecomesAMessage) {
    auto* program = qobject_cast<XmApplication*>(QCoreApplication::instance());
    ASSERT_NE(program, nullptr);
    program->reportFailuresTo(&prog.session());
    QObject target;
    QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("磁盘已满"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&target, [] { throw DbError(QStringLiteral("database is locked")); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(msg.shown().size(), 2);
    EXPECT_TRUE(msg.shown()[0].text.contains(QStringLiteral("磁盘已满")));
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(msg.shown()[1].text.contains(QStringLiteral("database is locked")));
}

TEST_F(DbglTest, LoginGoesOnWhenTheSettingsFileCannotBeWritten) {
    const QByteArray before = [&] {
        QFile f(prog.file("config/Config.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    setWriteFaultAfter(0);
    const LoginResult r = login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2024, 9, 1));
    setWriteFaultAfter(-1);
    EXPECT_EQ(r, LoginResult::Ok);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.lastText().contains(QStringLiteral("无法保存设置文件"))) << msg.lastText().toStdString();
    QFile f(prog.file("config/Config.ini"));
    EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), before);
}

TEST_F(DbglTest, ABackupUnderAnotherKeyAsksForTheKeyFromItsSheet) {
    // A backup of another installation with a key of its own.
    QTemporaryDir dir;
    const QString key = generateDatabaseKey();
    const QString other = dir.filePath(QStringLiteral("other.bak"));
    {
        QFile empty(other);  // the engine writes into an existing file only
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    {
        Database db;
        db.open(prog.file("data/yey.db"), QStringLiteral("wqte"), false);
        db.exec(QStringLiteral("attach database ? as other key ?"), {other, key});
        db.scalar(QStringLiteral("select sqlcipher_export('other')"));
        db.exec(QStringLiteral("detach database other"));
    }
    {
        Database db;
        db.open(other, key, false);
        db.exec(QStringLiteral("insert into yeda(xh,xm,isly) values('20240003','别园',0)"));
    }
    const QString live = prog.file("data/yey.db");
    const QByteArray liveBefore = bytesOf(live), settingsBefore = bytesOf(prog.file("config/Config.ini"));
    Tfrm_dbgl d(prog.session());
    d.setRestoreFile(other);

    // Declined: the file is refused as before.
    msg.answer(false);
    d.btRestore->click();
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据恢复失败！"))) << msg.lastText().toStdString();

    // A wrong key: refused, saying so; the live database and settings unchanged, still open.
    msg.answer(true);
    whenShown<Tfrm_srmy>([](Tfrm_srmy& ask) {
        ask.edKey->setText(groupedDatabaseKey(generateDatabaseKey()));
        ask.btOk->click();
    });
    d.btRestore->click();
    EXPECT_TRUE(msg.lastText().contains(QStringLiteral("密钥不对"))) << msg.lastText().toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(children(prog.db()), 2);
    EXPECT_EQ(bytesOf(live), liveBefore);
    EXPECT_EQ(bytesOf(prog.file("config/Config.ini")), settingsBefore);

    // The right key, typed as the sheet shows it: restored, and the installation uses that key.
    msg.answer(true);
    whenShown<Tfrm_srmy>([&key](Tfrm_srmy& ask) {
        ask.edKey->setText(groupedDatabaseKey(key).toLower());
        ask.btOk->click();
    });
    d.btRestore->click();
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据恢复成功,即将重启软件。"))) << msg.lastText().toStdString();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(storedDatabaseKey(IniFile(prog.file("config/Config.ini"))), key);
    Database restored;
    restored.open(live, key, false);
    EXPECT_EQ(children(restored), 3);
}

TEST_F(DbglTest, ChangingTheKeyThenPrintingTheSheetAfterThePasswordAgain) {
    QTemporaryDir dir;
    ASSERT_EQ(login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2024, 9, 1)), LoginResult::Ok);
    Tfrm_dbgl d(prog.session());
    EXPECT_EQ(d.btRekey->text(), QStringLiteral("更换数据库密钥"));
    msg.answer(false);
    d.btRekey->click();
    EXPECT_EQ(prog.db().key(), QStringLiteral("wqte"));

    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    msg.answer(true);
    whenShown<Tfrm_hfd>([&first](Tfrm_hfd& sheet) { EXPECT_TRUE(sheet.saveTo(first)); });
    d.btRekey->click();
    const QString key = prog.db().key();
    ASSERT_TRUE(isGeneratedDatabaseKey(key));
    EXPECT_FALSE(isDatabaseOfOurs(prog.file("data/yey.db"), QStringLiteral("wqte")));
    EXPECT_EQ(storedDatabaseKey(IniFile(prog.file("config/Config.ini"))), key);
    EXPECT_EQ(children(prog.db()), 2);
    EXPECT_TRUE(test::pdfText(first).contains(groupedDatabaseKey(key)));

    // The sheet again: only after the password once more.
    int asked = 0;
    app().passwordReentry = test::passwordReentry([&asked](QWidget*) { ++asked; return false; });
    d.btSheet->click();
    EXPECT_EQ(asked, 1);
    const QString again = dir.filePath(QStringLiteral("again.pdf"));
    app().passwordReentry = test::passwordReentry([&asked](QWidget*) { ++asked; return true; });
    whenShown<Tfrm_hfd>([&again](Tfrm_hfd& sheet) { EXPECT_TRUE(sheet.saveTo(again)); });
    d.btSheet->click();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(test::pdfText(again).contains(groupedDatabaseKey(key)));
    app().passwordReentry.reset();
}

// After clearing data (or a restore) the new copy takes over: this copy ends
// at once, without asking "确定要退出系统吗？" over a closed database.
TEST_F(DbglTest, TheOldCopyEndsWithoutAskingWhenTheNewOneStarts) {
    prog.session().programStarter = test::programStarter(
        [this](const QString& program, const QStringList&) {
            startedProgram = program;
            return true;
        },
        nullptr);  // this copy ends the way the program ends
    ASSERT_EQ(login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2015, 3, 7)), LoginResult::Ok);
    msg.setDefaultAnswer(false);  // "否", the default of the exit question
    Tfrm_main w(prog.session());
    w.show();
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    failsafe.start(10000);
    QTimer::singleShot(200, [this] {
        Tfrm_dbgl d(prog.session());
        d.ckClear[6]->setChecked(true);  // 删除已离园幼儿档案
        msg.answer(true);
        d.btClear->click();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(startedProgram, QCoreApplication::applicationFilePath());
    EXPECT_FALSE(msg.contains(QStringLiteral("确定要退出系统吗？"))) << msg.texts().join('|').toStdString();
    EXPECT_TRUE(programEnding(prog.session()));
    for (const QString& t : msg.texts()) EXPECT_FALSE(t.contains(QStringLiteral("not open"))) << t.toStdString();
}
