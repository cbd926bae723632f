// The main window, start-up pieces and the wait indicator, offscreen over a
// real program folder with scripted message boxes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/appstart.h"
#include "app/frm_about.h"
#include "app/frm_main.h"
#include "kit/frm_wait.h"
#include "kit/looks.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "services/startup.h"
#include "support/testsupport.h"
#include "common/passwordhash.h"
#include "users/permissions.h"
#include "users/users.h"

using namespace xm;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 7), QTime(9, 5, 2)));
        static const QString pw = hashPassword("pw");  // once: each hash costs a fraction of a second
        prog.db().exec("insert into yfb(yfm,yfmm,yfjs,yflb,yfzt) values('mgr',?,'主任','普通管理员','启用')", {pw});
        for (int i = 0; i < 5; ++i) app().statusText[i].clear();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
};

// The status panels give way in a narrow window, but never so far that their
// text is cut ("4条幼儿" of "4条幼儿信息。").
TEST_F(MainWindow, StatusPanelsKeepTheirTextWholeInTheSmallestWindow) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.resize(w.minimumSize());
    w.show();
    app().set_ztlxx(QStringLiteral("4条幼儿信息。"), 4);
    app().set_ztlxx(QStringLiteral("5条用户信息。"), 3);
    settle();
    int checked = 0;
    for (QLabel* l : w.statusBar()->findChildren<QLabel*>()) {
        if (l->text() != QStringLiteral("4条幼儿信息。") && l->text() != QStringLiteral("5条用户信息。")) continue;
        ++checked;
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
            << l->text().toStdString() << " in " << l->width();
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(MainWindow, OpensWithStatusPanelsNavigationAndButtons) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    EXPECT_EQ(w.windowTitle(), "欣苗幼儿园收费管理软件（高级版） V1.1");
    EXPECT_EQ(w.panelText(0), "欣苗幼儿园收费管理软件（高级版） V1.1");
    EXPECT_EQ(w.panelText(1), "用户名【admin】用户类别【超级管理员】用户角色【管理员】");
    EXPECT_EQ(w.panelText(2), "2015年03月07日 09时05分02秒");
    EXPECT_EQ(w.panelText(3), "收费模式【正常收费】  考勤模式【全勤】");
    EXPECT_EQ(w.panelText(4), "就绪");
    app().set_ztlxx("当前操作：年级设置", 3);
    EXPECT_EQ(w.panelText(3), "当前操作：年级设置");
    prog.session().clock.fix(QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59)));
    w.tickClock();
    EXPECT_EQ(w.panelText(2), "2015年12月31日 23时59分59秒");

    QStringList items;
    for (int i = 0; i < Tfrm_main::kItemCount; ++i) items << w.navItem(i)->text();
    EXPECT_EQ(items, (QStringList{"收费管理", "幼儿管理", "生日提醒", "固定资产", "物品管理", "全园信息", "综合统计",
                                  "车辆管理", "系统管理"}));
    w.show();
    EXPECT_FALSE(w.navItem(3)->isVisible());
    EXPECT_TRUE(w.navItem(4)->isVisible());
    for (const char* b : {"锁定系统", "修改密码", "用户管理", "数据管理", "幼儿考勤", "关于...", "退出系统"})
        EXPECT_NE(w.topButton(QString::fromUtf8(b)), nullptr) << b;
    for (const char* b : {"系统设置", "用户管理", "数据管理", "基础资料"})
        EXPECT_NE(w.panelButton(QString::fromUtf8(b)), nullptr) << b;
}

TEST_F(MainWindow, NavigationOpensEachScreenOnceInTheContentArea) {
    int created = 0;
    registerScreen("showsr", [&created] {
        ++created;
        return new QLabel("birthdays");
    });
    ASSERT_EQ(login(app(), "mgr", "pw", QDate(2015, 3, 7)), LoginResult::Ok);  // no permission needed for 生日提醒
    {
        Tfrm_main w(prog.session());
        w.show();
        w.navItem(2)->click();
        w.navItem(2)->click();
        EXPECT_EQ(created, 1);
        QWidget* screen = existingScreen("showsr");
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->parentWidget(), w.contentArea());
        EXPECT_EQ(w.contentArea()->currentWidget(), screen);
        EXPECT_FALSE(screen->isWindow());
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(w.activeItem(), 2);
        EXPECT_TRUE(w.navItem(2)->isChecked());
        screen->hide();  // its own 关闭
        w.navItem(2)->click();
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(created, 1);
        EXPECT_TRUE(msg.shown().isEmpty());
    }
    destroyScreen("showsr");
}

TEST_F(MainWindow, FirstShowOpensFeeCollectionWithItsPermissionCheck) {
    ASSERT_EQ(login(app(), "mgr", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.show();
    settle();
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, "你无权操作！");
    EXPECT_EQ(msg.shown()[0].caption, "操作提示");
    EXPECT_EQ(existingScreen("showsf"), nullptr);
    EXPECT_EQ(w.activeItem(), -1);
}

TEST_F(MainWindow, UserWithoutFlagsIsRefusedEveryGatedButton) {
    ASSERT_EQ(login(app(), "mgr", "pw", QDate(2015, 3, 7)), LoginResult::Ok);
    int hooks = 0;
    registerDialog("sjgl", [&](QWidget*) { return ++hooks > 0; }, Access{"数据管理", true});
    registerDialog("xtsz", [&](QWidget*) { return ++hooks > 0; });
    registerDialog("yekq", [&](QWidget*) { return ++hooks > 0; });
    // Stand-ins for the screens still to come, so that their items are enabled.
    registerScreen("wpgl", [&] { ++hooks; return new QWidget; }, Access{"物品管理"});
    registerScreen("qyxx", [&] { ++hooks; return new QWidget; }, Access{"全园信息"});
    registerScreen("zhtj", [&] { ++hooks; return new QWidget; }, Access{"综合统计"});
    app().passwordReentry = test::passwordReentry([&](QWidget*) { ++hooks; return true; });
    Tfrm_main w(prog.session());
    for (int i : {0, 1, 3, 4, 5, 6}) w.navItem(i)->click();
    for (const char* b : {"系统设置", "用户管理", "数据管理", "基础资料"}) w.panelButton(QString::fromUtf8(b))->click();
    for (const char* b : {"用户管理", "数据管理", "幼儿考勤"}) w.topButton(QString::fromUtf8(b))->click();
    ASSERT_EQ(msg.shown().size(), 13);
    for (const ShownMessage& m : msg.shown()) EXPECT_EQ(m.text, "你无权操作！");
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(w.activeItem(), -1);
    EXPECT_EQ(w.contentArea()->count(), 1);  // only the empty page
}

TEST_F(MainWindow, ItemsAndButtonsWithoutAWiredScreenAreDisabledAndSilent) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    int asked = 0;
    app().passwordReentry = test::passwordReentry([&](QWidget*) { ++asked; return true; });
    // A program of which only some screens are built: 全园信息, 综合统计 and
    // data management are not.
    clearWiring();
    for (const char* key : {"showsf", "showye", "showsr", "wpgl", "clgl", "showyfgl", "showxtcs"})
        registerScreen(key, [key] { return new QLabel(QString::fromUtf8(key)); }, Access{});
    for (const char* key : {"yekq", "xtsz"}) registerDialog(key, [](QWidget*) { return true; }, Access{});
    for (const char* key : {"qyxx", "zhtj", "sjgl"}) ASSERT_FALSE(isWired(key)) << key;
    Tfrm_main w(prog.session());
    w.show();
    settle();
    msg.clear();
    const int before = w.activeItem();
    for (int i : {5, 6}) {
        EXPECT_FALSE(w.navItem(i)->isEnabled()) << i;
        w.navItem(i)->click();
        w.clickItem(i);
        EXPECT_FALSE(w.navItem(i)->isChecked()) << i;
    }
    for (int i : {0, 1, 2, 4, 7}) EXPECT_TRUE(w.navItem(i)->isEnabled()) << i;
    EXPECT_FALSE(w.topButton("数据管理")->isEnabled());
    EXPECT_FALSE(w.panelButton("数据管理")->isEnabled());
    w.dataManagement();
    for (const char* b : {"用户管理", "幼儿考勤"}) EXPECT_TRUE(w.topButton(QString::fromUtf8(b))->isEnabled()) << b;
    for (const char* b : {"系统设置", "用户管理", "基础资料"}) EXPECT_TRUE(w.panelButton(QString::fromUtf8(b))->isEnabled()) << b;
    EXPECT_EQ(w.activeItem(), before);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(msg.shown().isEmpty());

    // Wired later (a screen of another module): enabled at the next showing.
    registerScreen("zhtj", [] { return new QLabel("statistics"); }, Access{});
    w.hide();
    w.show();
    EXPECT_TRUE(w.navItem(6)->isEnabled());
    w.navItem(6)->click();
    EXPECT_EQ(w.activeItem(), 6);
    destroyScreen("zhtj");
}

TEST(Wiring, ListsEveryScreenBuiltAndItsAccess) {
    test::TempProgram prog(false);  // a session wired as the program's
    for (const char* key : {"showsf", "showye", "showsr", "wpgl", "qyxx", "zhtj", "clgl", "showyfgl", "showxtcs", "qfcx",
                            "sftj", "yjgl", "lssj"})
        EXPECT_TRUE(hasScreen(key)) << key;
    for (const char* key : {"yekq", "xtsz", "srtx", "sjgl"}) EXPECT_TRUE(hasDialog(key)) << key;
    EXPECT_EQ(accessOf("sjgl").permission, "数据管理");
    EXPECT_TRUE(accessOf("sjgl").passwordAgain);
    EXPECT_EQ(accessOf("showsf").permission, "收费管理");
    EXPECT_EQ(accessOf("showxtcs").permission, "基础资料");
    EXPECT_TRUE(accessOf("showsr").permission.isEmpty());
    EXPECT_EQ(accessOf("wpgl").permission, "物品管理");
    EXPECT_TRUE(accessOf("clgl").permission.isEmpty());
    // A stand-in keeps the access of the screen it replaces; wiring again restores the real one.
    registerScreen("showsf", [] { return new QLabel("stand-in"); });
    EXPECT_EQ(accessOf("showsf").permission, "收费管理");
    test::wire();
    EXPECT_TRUE(hasScreen("showsf"));
}

TEST_F(MainWindow, DataManagementNeedsThePasswordAgainAndSettingsReloadTheStatus) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    int opened = 0;
    bool typed = false;
    registerDialog("sjgl", [&](QWidget*) { return ++opened > 0; }, Access{"数据管理", true});
    app().passwordReentry = test::passwordReentry([&](QWidget*) { return typed; });
    Tfrm_main w(prog.session());
    w.topButton("数据管理")->click();
    EXPECT_EQ(opened, 0);
    typed = true;
    w.panelButton("数据管理")->click();
    EXPECT_EQ(opened, 1);

    registerDialog("xtsz", [&](QWidget*) {
        app().settings().writeBool("sfms", "values", false);
        return true;
    });
    w.panelButton("系统设置")->click();
    EXPECT_EQ(w.panelText(3), "收费模式【开学收费】  考勤模式【全勤】");
    EXPECT_TRUE(msg.shown().isEmpty());
}

// The mark of the navigation bar and the count of the status bar belong to
// the screen in front: they follow it back and forth and go with it when it
// closes.
TEST_F(MainWindow, NavigationMarkAndCountFollowTheScreenInFront) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    registerScreen("showsr", [] {
        auto* l = new QLabel("birthdays");
        return l;
    });
    registerScreen("wpgl", [] {
        auto* l = new QLabel("goods");
        setScreenStatus(app(), l, QStringLiteral("12条物品信息。"));
        return l;
    });
    registerScreen("clgl", [] { return new QLabel("vehicles"); });
    {
        Tfrm_main w(prog.session());
        w.show();
        settle();
        w.navItem(4)->click();
        EXPECT_EQ(w.activeItem(), 4);
        EXPECT_EQ(w.panelText(4), "12条物品信息。");
        w.navItem(7)->click();
        EXPECT_EQ(w.activeItem(), 7);
        EXPECT_EQ(w.panelText(4), "就绪");  // not the count of the goods
        w.navItem(4)->click();
        EXPECT_EQ(w.panelText(4), "12条物品信息。");

        // Closed by its own 关闭: neither its mark nor its count stays.
        closeScreen(existingScreen("wpgl"));
        settle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(existingScreen("wpgl"), nullptr);
        EXPECT_FALSE(w.navItem(4)->isChecked());
        EXPECT_NE(w.activeItem(), 4);
        EXPECT_NE(w.panelText(4), "12条物品信息。");
        // The mark is on the screen now in front (the vehicles), and only there.
        EXPECT_EQ(keyOfScreen(w.contentArea()->currentWidget()), "clgl");
        for (int i = 0; i < Tfrm_main::kItemCount; ++i) EXPECT_EQ(w.navItem(i)->isChecked(), i == 7) << i;
        EXPECT_EQ(w.panelText(4), "就绪");

        // The last screen closed: no mark at all.
        for (const char* key : {"clgl", "showsf"}) closeScreen(existingScreen(key));
        settle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(keyOfScreen(w.contentArea()->currentWidget()).isEmpty());
        EXPECT_EQ(w.activeItem(), -1);
        for (int i = 0; i < Tfrm_main::kItemCount; ++i) EXPECT_FALSE(w.navItem(i)->isChecked()) << i;
    }
    for (const char* key : {"showsr", "clgl", "showsf"}) destroyScreen(key);
    test::wire();
}

// On a narrow screen (1024 pixels) the navigation bar shows its icons only,
// the captions as tips, and 系统管理 offers its buttons as a menu; from
// 1200 pixels on it is whole again.
TEST_F(MainWindow, NavigationFoldsToIconsInANarrowWindow) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.resize(1024, 768);
    w.show();
    settle();
    EXPECT_TRUE(w.navigationFolded());
    for (int i = 0; i < Tfrm_main::kItemCount; ++i) {
        EXPECT_EQ(w.navItem(i)->toolButtonStyle(), Qt::ToolButtonIconOnly) << i;
        EXPECT_EQ(w.navItem(i)->toolTip(), w.navItem(i)->text()) << i;
        if (!w.navItem(i)->isHidden()) {
            EXPECT_LE(w.navItem(i)->width(), 64) << i;
        }
    }
    w.navItem(8)->click();
    settle();
    QMenu* menu = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(t); m && m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    QStringList actions;
    for (QAction* a : menu->actions()) actions << a->text();
    EXPECT_EQ(actions, (QStringList{"系统设置", "用户管理", "数据管理", "基础资料", "设置向导"}));
    menu->close();

    w.resize(1366, 768);
    settle();
    EXPECT_FALSE(w.navigationFolded());
    EXPECT_EQ(w.navItem(0)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GE(w.navItem(0)->width(), w.navItem(0)->fontMetrics().horizontalAdvance(w.navItem(0)->text()) + 28);
}

TEST_F(MainWindow, SplitterHidesAndShowsTheNavigationBar) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.show();
    EXPECT_TRUE(w.navigationVisible());
    EXPECT_EQ(w.splitterGlyph(), "image/left.bmp");
    w.toggleNavigation();
    EXPECT_FALSE(w.navigationVisible());
    EXPECT_EQ(w.splitterGlyph(), "image/right.bmp");
    w.toggleNavigation();
    EXPECT_TRUE(w.navigationVisible());
    EXPECT_EQ(w.splitterGlyph(), "image/left.bmp");
}

TEST_F(MainWindow, LeavingAsksFirstAndWithoutAutomaticBackupMakesNone) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    w.show();
    EXPECT_FALSE(w.close());  // answered No
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(prog.db().isOpen());
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, "确定要退出系统吗？");
    EXPECT_EQ(msg.shown()[0].caption, "询问");
    EXPECT_TRUE(msg.shown()[0].question);

    msg.clear();
    msg.answer(true);
    w.topButton("退出系统")->click();
    EXPECT_EQ(msg.texts(), QStringList{"确定要退出系统吗？"});
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(prog.db().isOpen());
    EXPECT_TRUE(app().yfqx.isEmpty());
    EXPECT_FALSE(QDir(prog.file("bakpath")).exists() &&
                 !QDir(prog.file("bakpath")).entryList({"*.bak"}, QDir::Files).isEmpty());
}

TEST_F(MainWindow, LeavingWithAutomaticBackupCompactsAndCopies) {
    ASSERT_EQ(login(app(), "admin", "qorvk", QDate(2015, 3, 7)), LoginResult::Ok);
    const QString folder = prog.file("backups/");
    QDir().mkpath(folder);
    app().settings().writeBool("bakdb", "autbak", true);
    app().settings().writeString("bakdb", "bakpath", folder);
    Tfrm_main w(prog.session());
    msg.answer(true);
    EXPECT_TRUE(w.requestExit());
    EXPECT_EQ(msg.texts(), (QStringList{"确定要退出系统吗？", "数据库备份成功"}));
    EXPECT_EQ(QDir(folder).entryList({"*.bak"}, QDir::Files).size(), 1);
}

TEST_F(MainWindow, AboutBox) {
    app().dwmc = "阳光幼儿园";
    Tfrm_about d(prog.session());
    QStringList texts;
    for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("欣苗幼儿园收费管理软件（高级版） V1.1"));
    EXPECT_TRUE(texts.contains("（版本号 V1.1  2013年6月21日）"));
    EXPECT_TRUE(texts.contains("阳光幼儿园"));
    EXPECT_EQ(d.btClose->text(), "关闭");
    EXPECT_EQ(d.btUpgrade->text(), "软件升级");
}

TEST(WaitIndicator, DotsGrowToTheLimitPlusOneThenStartAgain) {
    test::ensureApp();
    QPointer<Tfrm_wait> shown;
    {
        WaitIndicator w(nullptr, "努力加载数据中，请稍后", 3);
        shown = w.widget();
        ASSERT_TRUE(shown);
        EXPECT_EQ(WaitIndicator::current(), shown.data());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->size(), QSize(784, 54));
        EXPECT_NEAR(shown->windowOpacity(), 100.0 / 255.0, 0.01);
        QStringList seen{shown->labelText()};
        for (int i = 0; i < 6; ++i) {
            shown->tick();
            seen << shown->labelText();
        }
        const QString m = "努力加载数据中，请稍后";
        EXPECT_EQ(seen, (QStringList{m, m + ".", m + "..", m + "...", m + "....", m, m + "."}));
        // A second indicator replaces the first.
        WaitIndicator second(nullptr, "收费情况统计中，请稍后", 6);
        EXPECT_TRUE(shown.isNull());
        w.pump();
    }
    EXPECT_EQ(WaitIndicator::current(), nullptr);
}

TEST(WaitIndicator, ClosesWhenTheWorkFails) {
    test::ensureApp();
    QPointer<Tfrm_wait> shown;
    try {
        WaitIndicator w(nullptr, "欠费数据统计中，请稍后");
        shown = w.widget();
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(shown.isNull());
}

TEST(StartUp, OnlyOneCopyHoldsTheLock) {
    const QString name = "xinmiao-test-" + QString::number(QCoreApplication::applicationPid());
    {
        SingleInstance first(name);
        EXPECT_TRUE(first.acquire());
        SingleInstance second(name);
        EXPECT_FALSE(second.acquire());
    }
    SingleInstance later(name);
    EXPECT_TRUE(later.acquire());
}

TEST(StartUp, DatabaseThatCannotBeOpenedOrMigrated) {
    test::ensureApp();
    {
        test::TempProgram prog(false);
        QDir().mkpath(prog.file("data"));
        QFile f(prog.file("data/yey.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        ScriptedMessenger msg{prog.session()};
        EXPECT_FALSE(openProgramOrReport(app(), prog.path()));
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_EQ(msg.shown()[0].text, "打开文件失败！");
        EXPECT_EQ(msg.shown()[0].caption, "错误");
        EXPECT_EQ(msg.shown()[0].icon, MsgIcon::Error);
        EXPECT_EQ(QFile(prog.file("data/yey.db")).size(), 4096);
    }
    {
        // A database of ours where a table the migration extends is a view.
        test::TempProgram prog;
        prog.db().exec("drop table yfb");
        prog.db().exec("create view yfb as select 1 as yfm");
        prog.close();
        ScriptedMessenger msg{prog.session()};
        EXPECT_FALSE(openProgramOrReport(app(), prog.path()));
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_NE(msg.shown()[0].text, "打开文件失败！");
        EXPECT_FALSE(msg.shown()[0].text.isEmpty());
        EXPECT_EQ(msg.shown()[0].caption, "错误");
        EXPECT_EQ(app().db, nullptr);
    }
    test::TempProgram fine(false);
    ScriptedMessenger msg{fine.session()};
    EXPECT_TRUE(openProgramOrReport(app(), fine.path()));
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_TRUE(app().db->exists("select 1 from bj where bjmc='新生班级'"));
}

TEST(Looks, NamedLooksAndAChineseFont) {
    test::ensureApp();
    EXPECT_EQ(availableLooks().front(), "AlterMetro (internal)");
    EXPECT_GE(availableLooks().size(), 3);
    applyLook("no such look");
    EXPECT_EQ(currentLook(), "AlterMetro (internal)");
    applyLook(availableLooks().at(2));
    EXPECT_EQ(currentLook(), availableLooks().at(2));
    applyLook(kDefaultLook);
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    EXPECT_EQ(QApplication::font().family(), uiFontFamily());
    EXPECT_FALSE(uiFontFamily().isEmpty());
}

}  // namespace
