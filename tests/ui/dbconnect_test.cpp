// The start of a seat whose server cannot be used: the reason, then the
// 数据库连接 page before the login; settings stored there are tried again,
// a No or 退出 ends the start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/appstart.h"
#include "common/inifile.h"
#include "db/database.h"
#include "db/serversettings.h"
#include "management/ui/frm_dbconnect.h"
#include "services/session.h"
#include "support/fakes.h"
#include "support/pgtest.h"
#include "support/scriptedmessenger.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// A program folder whose settings name a server that is not there.
ServerSettings pointAtNoServer(test::TempProgram& prog) {
    ServerSettings s;
    s.enabled = true;
    s.host = QDir(prog.path()).filePath(QStringLiteral("no-server-here"));
    s.dbname = QStringLiteral("kindergarten");
    s.user = QStringLiteral("office");
    s.sslrootcert = QStringLiteral("/etc/xinmiao/office-ca.crt");
    IniFile ini(prog.file(QStringLiteral("config/Config.ini")));
    writeServerSettings(ini, s);
    ini.save();
    return s;
}

ServerSettings storedServer(test::TempProgram& prog) {
    return readServerTarget(IniFile(prog.file(QStringLiteral("config/Config.ini"))));
}

}  // namespace

TEST(StartOnServer, NoAnswerToTheOfferEndsTheStart) {
    test::ensureApp();
    test::TempProgram prog(false);
    const ServerSettings s = pointAtNoServer(prog);
    ScriptedMessenger msg{prog.session()};
    msg.answer(false);
    int pages = 0;
    prog.session().modalRunner = test::modalRunner([&](QDialog&) { ++pages; });
    EXPECT_FALSE(openProgramOrReport(prog.session(), prog.path()));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.shown()[0].question);
    EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("无法使用数据库服务器"));
    EXPECT_TRUE(msg.shown()[0].text.startsWith(QStringLiteral("连不上数据库服务器 %1：服务器没有应答").arg(s.describe())))
        << msg.shown()[0].text.toStdString();
    EXPECT_TRUE(msg.shown()[0].text.endsWith(QStringLiteral("现在打开“数据库连接”，更改这台电脑的连接设置吗？（选“否”退出软件）")));
    EXPECT_FALSE(msg.shown()[0].text.contains(QStringLiteral("打开文件失败")));
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(prog.session().db, nullptr);
}

TEST(StartOnServer, ThePageShowsTheSeatsSettingsAndQuitLeavesThem) {
    test::ensureApp();
    test::TempProgram prog(false);
    const ServerSettings s = pointAtNoServer(prog);
    ScriptedMessenger msg{prog.session()};
    msg.answer(true);
    int pages = 0;
    prog.session().modalRunner = test::modalRunner([&](QDialog& dialog) {
        ++pages;
        auto* page = qobject_cast<Tfrm_dbconnect*>(&dialog);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->windowTitle(), QStringLiteral("数据库连接"));
        EXPECT_TRUE(page->lbWhy->text().startsWith(QStringLiteral("连不上数据库服务器 ")));
        EXPECT_TRUE(page->ckServer->isChecked());
        EXPECT_EQ(page->edServerHost->text(), s.host);
        EXPECT_EQ(page->edServerDb->text(), s.dbname);
        EXPECT_EQ(page->edServerUser->text(), s.user);
        EXPECT_EQ(page->edServerRootCert->text(), s.sslrootcert);
        page->edServerHost->setText(QStringLiteral("db.office.lan"));
        page->btnQuit->click();
    });
    EXPECT_FALSE(openProgramOrReport(prog.session(), prog.path()));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(storedServer(prog).host, s.host);
}

TEST(StartOnServer, SettingsStoredOnThePageAreTriedAgain) {
    test::ensureApp();
    const auto server = test::createTestDatabase();
    if (!server) GTEST_SKIP() << test::noServerMessage().toStdString();
    test::TempProgram prog(false);
    pointAtNoServer(prog);
    ScriptedMessenger msg{prog.session()};
    msg.answer(true);
    int pages = 0;
    prog.session().modalRunner = test::modalRunner([&](QDialog& dialog) {
        ++pages;
        auto* page = qobject_cast<Tfrm_dbconnect*>(&dialog);
        ASSERT_NE(page, nullptr);
        // A database that is not there is refused on the page itself.
        page->edServerHost->setText(server->host);
        page->edServerPort->setText(QString::number(server->port));
        page->edServerUser->setText(server->user);
        page->edServerRootCert->clear();
        page->edServerDb->setText(QStringLiteral("xm_no_such_database"));
        page->btnSave->click();
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("数据库连接设置没有保存：连接失败：数据库服务器 ")))
            << msg.lastText().toStdString();
        EXPECT_TRUE(page->lbServerResult->text().contains(QStringLiteral("上没有名为“xm_no_such_database”的数据库")));
        page->edServerDb->setText(server->dbname);
        page->btnSave->click();
    });
    EXPECT_TRUE(openProgramOrReport(prog.session(), prog.path()));
    EXPECT_EQ(pages, 1);
    ASSERT_NE(prog.session().db, nullptr);
    EXPECT_TRUE(prog.session().database().isServer());
    const ServerSettings stored = storedServer(prog);
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.host, server->host);
    EXPECT_EQ(stored.dbname, server->dbname);
    EXPECT_TRUE(stored.sslrootcert.isEmpty());
    prog.close();
    test::dropTestDatabase(*server);
}

TEST(StartOnServer, ANewerSchemaIsSaidAsSuch) {
    test::ensureApp();
    const auto server = test::createTestDatabase();
    if (!server) GTEST_SKIP() << test::noServerMessage().toStdString();
    test::TempProgram prog(false);
    {
        IniFile ini(prog.file(QStringLiteral("config/Config.ini")));
        writeServerSettings(ini, *server);
        ini.save();
    }
    prog.open();
    prog.db().exec(QStringLiteral("insert into xm_schema(version) values(99)"));
    prog.close();
    ScriptedMessenger msg{prog.session()};
    EXPECT_FALSE(openProgramOrReport(prog.session(), prog.path()));
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_FALSE(msg.shown()[0].question);
    EXPECT_TRUE(msg.shown()[0].text.startsWith(QStringLiteral("服务器上的数据库已被更新版本的软件升级（数据库版本99")))
        << msg.shown()[0].text.toStdString();
    test::dropTestDatabase(*server);
}
