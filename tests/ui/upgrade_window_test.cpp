// The upgrade window "软件升级" offscreen against a real HTTPS service on
// 127.0.0.1, and the replacement of the program itself end to end on a copy
// of the program folder.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/frm_about.h"
#include "app/frm_main.h"
#include "kit/restart.h"
#include "kit/singleinstance.h"
#include "common/messages.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"
#include "support/upgradeserver.h"
#include "upgrade/ui/frm_upgrade.h"
#include "upgrade/upgrade.h"
#include "upgrade/versioncheck.h"
#include "users/users.h"

using namespace xm;

namespace {

// Processes events until the window's background work has ended.
void settle(Tfrm_upgrade& w) {
    QElapsedTimer t;
    t.start();
    while ((w.busy() || t.elapsed() < 50) && t.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class UpgradeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        test::writeAll(prog.file("prt/sf58.fr3"), "old template");
        test::writeAll(prog.file("image/top.jpg"), "old picture");
        test::writeAll(prog.file("xinmiao"), "old program");
        srv.put("prt/sf58.fr3", "new template");
        srv.put("image/top.jpg", "new picture");
        srv.put("config/extra.ini", "new config");
    }
    UpgradeSetup setup() {
        UpgradeSetup s;
        s.programDir = prog.path();
        s.programFile = prog.file("xinmiao");
        s.version = "1.2";
        s.service = [this] { return UpdateService{srv.url(), srv.certFile()}; };
        s.verifier = SignatureVerifier(srv.key().publicKey);
        s.messenger = &msg;  // the session's messenger, as the program's window has
        s.prepareRestart = [this](const QString& p, QString* err) {
            restartAsked << p;
            if (!restartError.isEmpty()) *err = restartError;
            return restartError.isEmpty();
        };
        s.endProgram = [this] { ++ended; };
        s.restartDelayMs = 0;
        return s;
    }
    test::TempProgram prog;
    test::UpgradeTestServer srv;
    ScriptedMessenger msg{prog.session()};
    QStringList restartAsked;
    QString restartError;
    int ended = 0;
};

TEST_F(UpgradeWindow, ListsTheModulesOfANewerVersionAndInstallsThemOnStart) {
    srv.sign("1.3");
    srv.start();
    Tfrm_upgrade w(setup());
    EXPECT_EQ(w.windowTitle(), "软件升级");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.btStart->text(), "开始");
    EXPECT_EQ(w.btExit->text(), "退出");
    EXPECT_FALSE(w.btCancel->isEnabled());
    w.show();
    w.loadModules();
    settle(w);
    ASSERT_EQ(w.moduleList->topLevelItemCount(), 3);
    QStringList rows;
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* it = w.moduleList->topLevelItem(i);
        rows << it->text(0) + "|" + it->text(1) + "|" + it->text(2) + "|" + it->text(3);
    }
    EXPECT_EQ(rows, (QStringList{"报表模板|prt/sf58.fr3|1.3|待升级", "图片|image/top.jpg|1.3|待升级",
                                 "配置文件|config/extra.ini|1.3|待升级"}));

    w.btStart->click();
    settle(w);
    const QStringList log = w.logLines();
    EXPECT_TRUE(log.contains("检测到服务端存在新版本，开始下载文件 config/extra.ini...")) << log.join("\n").toStdString();
    EXPECT_EQ(log.last(), "升级处理完成！");
    EXPECT_EQ(w.memo->toPlainText().split('\n').last(), "升级处理完成！");
    EXPECT_EQ(w.windowTitle(), "软件升级");
    EXPECT_TRUE(w.btStart->isEnabled());
    EXPECT_EQ(w.moduleList->topLevelItem(0)->text(3), "已安装");
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "new template");
    EXPECT_EQ(test::readAll(prog.file("image/top.jpg")), "new picture");
    EXPECT_EQ(test::readAll(prog.file("config/extra.ini")), "new config");
    EXPECT_TRUE(msg.shown().isEmpty());
}

// A packaged installation is upgraded by the system's package manager: the
// window says so and offers no 开始; neither the window nor the run itself
// asks the service for anything or replaces a file.
TEST_F(UpgradeWindow, APackagedInstallationSaysHowItIsUpgradedAndChangesNothing) {
    srv.sign("1.3");
    srv.start();
    UpgradeSetup s = setup();
    s.packaged = true;
    Tfrm_upgrade w(s);
    w.show();
    EXPECT_FALSE(w.btStart->isEnabled());
    EXPECT_TRUE(w.logLines().contains(packagedUpgradeMessage())) << w.logLines().join("\n").toStdString();
    EXPECT_EQ(packagedUpgradeMessage(), "本软件是通过软件包安装的，请用系统的软件管理器（或 sudo apt upgrade）升级。");
    w.loadModules();
    w.start();
    settle(w);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, packagedUpgradeMessage());
    EXPECT_EQ(w.moduleList->topLevelItemCount(), 0);
    EXPECT_TRUE(restartAsked.isEmpty());

    UpgradeJob job;
    job.programDir = prog.path();
    job.programFile = prog.file("xinmiao");
    job.currentVersion = "1.2";
    job.service = {srv.url(), srv.certFile()};
    job.verifier = SignatureVerifier(srv.key().publicKey);
    job.packaged = true;
    UpgradeObserver quiet;
    const UpgradeOutcome out = runUpgrade(job, quiet);
    EXPECT_EQ(out.state, UpgradeOutcome::State::Failed);
    EXPECT_EQ(out.reason, packagedUpgradeMessage());
    EXPECT_TRUE(srv.requests().isEmpty()) << srv.requests().join(" ").toStdString();
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "old template");
    EXPECT_EQ(test::readAll(prog.file("image/top.jpg")), "old picture");
    EXPECT_EQ(test::readAll(prog.file("xinmiao")), "old program");
    EXPECT_FALSE(QFileInfo::exists(prog.file("xinmiao.new")));
}

// The mark "packaged" in the program's own files tells a packaged
// installation; the program's window then refuses as above.
TEST(UpgradeSetupOf, APackagedInstallationIsToldByItsMark) {
    test::ensureApp();
    QTemporaryDir data, shipped;
    EXPECT_FALSE(UpgradeSetup::forThisProgram(data.path(), shipped.path()).packaged);
    test::writeAll(shipped.filePath("packaged"), "deb\n");
    const UpgradeSetup s = UpgradeSetup::forThisProgram(data.path(), shipped.path());
    EXPECT_TRUE(s.packaged);
    EXPECT_EQ(s.programDir, data.path());
    EXPECT_EQ(s.resourceDir, shipped.path());
}

TEST_F(UpgradeWindow, AnUnreachableServiceGivesAClearMessage) {
    const int port = test::SmtpTestServer::unusedPort();
    UpgradeSetup s = setup();
    s.service = [port] { return UpdateService{QStringLiteral("https://127.0.0.1:%1/").arg(port), QString()}; };
    Tfrm_upgrade w(s);
    w.loadModules();
    settle(w);
    EXPECT_TRUE(w.logLines().contains("连接服务器失败，请稍后再试。"));
    EXPECT_EQ(w.moduleList->topLevelItemCount(), 0);
    w.btStart->click();
    settle(w);
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, "连接服务器失败，请稍后再试。");
    EXPECT_EQ(msg.shown()[0].caption, "错误提示");
    EXPECT_TRUE(w.logLines().contains("正在连接服务器，请稍后..."));
    EXPECT_TRUE(w.btStart->isEnabled());
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "old template");
}

TEST_F(UpgradeWindow, ARefusedModuleFailsTheRunAndChangesNothing) {
    srv.sign("1.3");
    srv.put("prt/sf58.fr3", "tampered template");
    srv.start();
    Tfrm_upgrade w(setup());
    w.btStart->click();
    settle(w);
    const QStringList log = w.logLines();
    EXPECT_TRUE(log.contains("已成功连接服务器，开始升级处理。")) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("文件 prt/sf58.fr3 的签名无效，拒绝安装。"));
    EXPECT_TRUE(log.contains("prt/sf58.fr3下载文件失败！"));
    EXPECT_TRUE(log.last().startsWith("升级处理失败！失败原因：")) << log.last().toStdString();
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "old template");
    EXPECT_EQ(test::readAll(prog.file("image/top.jpg")), "old picture");
    EXPECT_FALSE(QFileInfo::exists(prog.file("config/extra.ini")));
    EXPECT_TRUE(w.btStart->isEnabled());
}

TEST_F(UpgradeWindow, CancelStopsTheDownloadAndChangesNothing) {
    QByteArray big(150000, 'x');
    srv.put("prt/big.fr3", big);
    srv.sign("1.3");
    srv.start({.cut = {}, .slow = {"prt/big.fr3"}});
    Tfrm_upgrade w(setup());
    w.btStart->click();
    QElapsedTimer t;
    t.start();
    while (!w.btCancel->isEnabled() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(w.btCancel->isEnabled());
    EXPECT_EQ(w.btCancel->text(), "取消");
    w.btCancel->click();
    settle(w);
    EXPECT_TRUE(w.logLines().contains("升级已取消，所有文件保持原样。")) << w.logLines().join("\n").toStdString();
    EXPECT_TRUE(w.btStart->isEnabled());
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "old template");
    EXPECT_FALSE(QFileInfo::exists(prog.file("prt/big.fr3")));
    EXPECT_FALSE(QFileInfo::exists(stagingFolder(prog.path())));
}

TEST_F(UpgradeWindow, ANewProgramIsHandedToTheRestartAndTheProgramEnds) {
    srv.put("bin/xinmiao", "new program");
    srv.sign("1.3");
    srv.start();
    Tfrm_upgrade w(setup());
    w.btStart->click();
    settle(w);
    const QStringList log = w.logLines();
    EXPECT_TRUE(log.contains("主程序下载成功！开始覆盖自身处理...")) << log.join("\n").toStdString();
    EXPECT_EQ(log.last(), "即将重启本程序...");
    EXPECT_EQ(restartAsked, QStringList{prog.file("xinmiao.new")});
    EXPECT_EQ(test::readAll(prog.file("xinmiao.new")), "new program");
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(w.restarting());
    EXPECT_EQ(w.windowTitle(), "软件升级");
}

TEST_F(UpgradeWindow, AReplacementThatCannotBeMadeIsLoggedWithItsReason) {
    srv.put("bin/xinmiao", "new program");
    srv.sign("1.3");
    srv.start();
    restartError = "程序文件夹不可写";
    Tfrm_upgrade w(setup());
    w.btStart->click();
    settle(w);
    EXPECT_EQ(w.logLines().last(), "替换本程序失败啦！错误原因=程序文件夹不可写");
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(w.btStart->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(prog.file("xinmiao.new")));
    EXPECT_EQ(test::readAll(prog.file("xinmiao")), "old program");
}

// ---------------------------------------------------------------------------
// The main window's version check and the About box's "软件升级" button.

QList<Tfrm_upgrade*> upgradeWindows() {
    QList<Tfrm_upgrade*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* u = qobject_cast<Tfrm_upgrade*>(w)) out << u;
    return out;
}

// Opening the window contacts nobody: the service is asked only on 开始,
// which then lists the files of the run and installs them.
TEST_F(UpgradeWindow, OpeningContactsTheServiceOnlyOnStart) {
    srv.sign("1.3");
    srv.start();
    saveUpdateService(prog.path(), "127.0.0.1", QString::number(srv.port()), srv.certFile());
    QPointer<Tfrm_upgrade> w = openUpgradeWindow(prog.session());
    ASSERT_TRUE(w);
    settle(*w);
    EXPECT_TRUE(srv.requests().isEmpty()) << srv.requests().join(" ").toStdString();
    EXPECT_EQ(w->moduleList->topLevelItemCount(), 0);
    EXPECT_TRUE(w->logLines().isEmpty());
    EXPECT_TRUE(w->btStart->isEnabled());
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(srv.requests().isEmpty());

    Tfrm_upgrade started(setup());
    started.show();
    started.btStart->click();
    settle(started);
    EXPECT_FALSE(srv.requests().isEmpty());
    ASSERT_EQ(started.moduleList->topLevelItemCount(), 3);
    EXPECT_EQ(started.moduleList->topLevelItem(2)->text(1), "config/extra.ini");
    EXPECT_EQ(started.moduleList->topLevelItem(2)->text(3), "已安装");
    EXPECT_EQ(started.logLines().last(), "升级处理完成！");
}

TEST(UpgradeWiring, TheVersionCheckOpensTheWindowOnceAndTheAboutBoxOpensANewOne) {
    test::ensureApp();
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
    test::UpgradeTestServer srv;
    srv.put("prt/a.fr3", "x");
    srv.sign("1.3");
    srv.start();
    saveUpdateService(prog.path(), "127.0.0.1", QString::number(srv.port()), srv.certFile());
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    {
        Tfrm_main w(prog.session());
        VersionCheck* check = w.versionCheck();
        ASSERT_NE(check, nullptr);
        for (int attempt = 0; attempt < 2; ++attempt) {
            check->tick();
            QElapsedTimer t;
            t.start();
            while (check->busy() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
            QApplication::processEvents();
        }
        QList<Tfrm_upgrade*> wins = upgradeWindows();
        ASSERT_EQ(wins.size(), 1);
        settle(*wins[0]);
        EXPECT_TRUE(wins[0]->isVisible());
        // The window asks the service nothing until 开始; then it lists the run's file.
        EXPECT_EQ(wins[0]->moduleList->topLevelItemCount(), 0);
        wins[0]->btStart->click();
        settle(*wins[0]);
        EXPECT_EQ(wins[0]->moduleList->topLevelItemCount(), 1);

        Tfrm_about about(prog.session());
        EXPECT_TRUE(about.btUpgrade->isEnabled());
        about.btUpgrade->click();
        EXPECT_EQ(about.result(), QDialog::Accepted);
        wins = upgradeWindows();
        EXPECT_EQ(wins.size(), 2);
        for (Tfrm_upgrade* u : wins) {
            settle(*u);
            u->close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(upgradeWindows().isEmpty());
    }
}

TEST(Restart, APlanThatCannotWorkIsRefusedWithItsReason) {
    test::ensureApp();
    QTemporaryDir dir, other;
    const QString program = dir.filePath("xinmiao");
    test::writeAll(program, "#!/bin/sh\n");
    test::writeAll(other.filePath("xinmiao.new"), "new");
    struct Case { const char* what; RestartPlan plan; const char* reason; };
    const Case cases[] = {
        {"replacement missing", {1, program, dir.filePath("xinmiao.new"), {}}, "新程序文件不存在："},
        {"replacement elsewhere", {1, program, other.filePath("xinmiao.new"), {}}, "新程序文件不在程序文件夹中："},
        {"program not executable", {1, program, {}, {}}, "程序文件不可执行："},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(startAfterExit(c.plan, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << c.what << ": " << error.toStdString();
    }
}

// ---------------------------------------------------------------------------
// The program replaces itself: a copy of the program folder with the real
// program under a name of its own (so that its single-copy lock is its own),
// the old copy running, a signed new program on the service. After the old
// copy ends, the new program is in place and running, holding the lock.

qint64 lockOwner(const QString& lockFile) {
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readLine().trimmed().toLongLong();
}

bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

QString exeOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

TEST(SelfReplacement, TheNewProgramReplacesTheOldOneAfterItEndsAndStartsDespiteTheLock) {
    test::ensureApp();
    const QString real = test::binDir() + "/xinmiao";
    if (!QFileInfo(real).isExecutable()) GTEST_SKIP() << "the program xinmiao is not built";
    // A program folder holding its data beside the program (the old layout):
    // the copy, and the new program after it, open that folder.
    test::TempProgram copy;
    copy.close();
    const QString name = QStringLiteral("xinmiao-e2e-%1").arg(QCoreApplication::applicationPid());
    const QString program = copy.file(name);
    ASSERT_TRUE(QFile::copy(real, program));
    const QString lock = SingleInstance(name, copy.path()).lockFileName();
    QFile::remove(lock);

    // The new program: the same binary with a mark at its end.
    test::UpgradeTestServer srv;
    const QByteArray newBytes = test::readAll(real) + QByteArray("\nXINMIAO-E2E-NEW-PROGRAM\n");
    srv.put("bin/" + name, newBytes);
    srv.sign("1.3");
    srv.start();

    // The old copy runs (offscreen, at its login dialog) and holds the lock.
    QProcess old;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    old.setProcessEnvironment(env);
    old.setWorkingDirectory(copy.path());
    old.start(program, {});
    ASSERT_TRUE(old.waitForStarted(20000));
    QElapsedTimer t;
    t.start();
    while (lockOwner(lock) != old.processId() && t.elapsed() < 60000) QThread::msleep(50);
    ASSERT_EQ(lockOwner(lock), old.processId()) << "the old copy did not take its lock";

    UpgradeJob job;
    job.programDir = copy.path();
    job.programFile = program;
    job.currentVersion = "1.2";
    job.service = {srv.url(), srv.certFile()};
    job.verifier = SignatureVerifier(srv.key().publicKey);
    UpgradeObserver quiet;
    const UpgradeOutcome out = runUpgrade(job, quiet);
    ASSERT_EQ(out.state, UpgradeOutcome::State::Completed) << out.reason.toStdString();
    ASSERT_EQ(out.stagedProgram, program + ".new");

    RestartPlan plan;
    plan.waitForPid = old.processId();
    plan.programFile = program;
    plan.replacement = out.stagedProgram;
    QString error;
    ASSERT_TRUE(startAfterExit(plan, &error)) << error.toStdString();
    QThread::msleep(300);
    EXPECT_EQ(test::readAll(program), test::readAll(real)) << "replaced while the old copy still ran";

    // The old copy ends.
    old.terminate();
    ASSERT_TRUE(old.waitForFinished(20000));

    qint64 newPid = 0;
    t.restart();
    while (t.elapsed() < 60000) {
        const qint64 owner = lockOwner(lock);
        if (owner != old.processId() && alive(owner)) {
            newPid = owner;
            break;
        }
        QThread::msleep(100);
    }
    ASSERT_NE(newPid, 0) << "the new program did not start or was turned away by the lock";
    EXPECT_EQ(exeOf(newPid), program);
    EXPECT_EQ(test::readAll(program), newBytes);
    EXPECT_FALSE(QFileInfo::exists(program + ".new"));
    EXPECT_TRUE(QFileInfo(program).isExecutable());

    ::kill(pid_t(newPid), SIGTERM);
    t.restart();
    while (alive(newPid) && t.elapsed() < 20000) QThread::msleep(50);
    if (alive(newPid)) ::kill(pid_t(newPid), SIGKILL);
    QFile::remove(lock);
}

}  // namespace
