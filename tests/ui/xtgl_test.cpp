// The settings dialog 系统设置, offscreen, on a real program folder.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kit/navigation.h"
#include "kit/looks.h"
#include "kit/navigation.h"
#include "common/config.h"
#include "common/scramble.h"
#include "management/firststart.h"
#include "management/ui/frm_szxd.h"
#include "management/ui/frm_xtgl.h"
#include "db/serversettings.h"
#include "services/pictures.h"
#include "services/settings.h"
#include "fees/ways.h"
#include "support/pgtest.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class XtglTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }

    IniFile& ini() { return app().settings(); }
    // The settings as stored: the PC's own in the file on disk, the
    // kindergarten's shared ones in the database's copy.
    IniFile disk() {
        IniFile f(prog.file("config/Config.ini"));
        f.keepSharedIn({[](const QString& s, const QString& k) { return isSharedSetting(s, k); },
                        [this] { return backconfigCopy(); }, {}});
        return f;
    }
    QString stored(const char* section, const char* key) {
        return disk().readString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<missing>"));
    }
    QString passphrase() { return scramblePassphrase(ini()); }
    QByteArray backconfigCopy() {
        const auto row = prog.db().queryOne(QStringLiteral("select fini from backconfig"));
        return row ? row->blob(QStringLiteral("fini")) : QByteArray();
    }
    QString noticeFile() {
        QFile f(prog.file("msg.dat"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }

    // Every control set to a value differing from its default.
    void fillAll(Tfrm_xtgl& d) {
        d.edDwmc->setText(QStringLiteral("欣苗幼儿园"));
        d.edDwdz->setText(QStringLiteral("花园路1号"));
        d.edTel->setText(QStringLiteral("010-12345678"));
        d.edSkr->setText(QStringLiteral("李会计"));
        d.edEmailUser->setText(QStringLiteral("office@kids.example"));
        d.edEmailPassword->setText(QStringLiteral("s3cret-pw"));
        d.edPop->setText(QStringLiteral("smtp.kids.example"));
        d.edPort->setText(QStringLiteral("587"));
        d.cbPrintXp->setCurrentText(QStringLiteral("POS58-USB"));
        d.cbPrintQt->setCurrentText(QStringLiteral("HP LaserJet"));
        d.rbLandscape->setChecked(true);
        d.cbPaper->setCurrentIndex(3);
        d.cbGroups->setCurrentIndex(2);  // 3
        d.ckRule2->setChecked(true);
        d.ckRule3->setChecked(true);
        d.edValues1->setText(QStringLiteral("6"));
        d.edValues2->setText(QStringLiteral("16"));
        d.edByfbl->setText(QStringLiteral("50"));
        d.edValues3->setText(QStringLiteral("17"));
        d.edJe1->setText(QStringLiteral("30"));
        d.edNotice->setPlainText(QStringLiteral("请妥善保管本收据。\n谢谢合作！"));
        d.rbAbsent->setChecked(true);
        d.rbTermStart->setChecked(true);
        for (int m = 0; m < 12; ++m) d.gridDays->item(m, 1)->setText(QString::number(18 + m % 5));
        d.rbMale->setChecked(true);
    }

    test::TempProgram prog;
    ScriptedMessenger msgs{prog.session()};
};

const QStringList kPortraitPapers{QStringLiteral("POS-58"), QStringLiteral("POS-76")};
const QStringList kLandscapePapers{
    QStringLiteral("190 三等份    (纸 宽190mm 高93mm)"), QStringLiteral("190 二等份    (纸 宽190mm 高140mm)"),
    QStringLiteral("241 二等份    (纸 宽241mm 高140mm)"), QStringLiteral("241 三等份    (纸 宽241mm 高93mm)"),
    QStringLiteral("A4纸          (   宽210   高297)")};

QStringList items(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

}  // namespace

TEST_F(XtglTest, OpensWithTheDefaultsOfAnEmptySettingsFile) {
    Tfrm_xtgl d(prog.session());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("系统设置"));
    const QStringList pages{QStringLiteral("幼儿园信息"), QStringLiteral("邮箱设置"), QStringLiteral("小票图标"),
                            QStringLiteral("打印设置"), QStringLiteral("全勤及收费设置"), QStringLiteral("收款设置"),
                            QStringLiteral("其他设置"), QStringLiteral("数据库连接")};
    ASSERT_EQ(d.pages()->count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.pages()->tabText(i), pages[i]);
    EXPECT_EQ(d.edDwmc->text(), QString());
    EXPECT_EQ(d.edEmailUser->text(), QString());
    EXPECT_EQ(d.edEmailPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.edPort->text(), QStringLiteral("25"));
    EXPECT_EQ(d.cbGroups->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(d.rbPortrait->isChecked());
    EXPECT_EQ(items(d.cbPaper), kPortraitPapers);
    EXPECT_EQ(d.cbPaper->currentIndex(), 0);
    EXPECT_EQ(d.lbPaper->text(), QStringLiteral("纵向打印纸张宽度："));
    EXPECT_TRUE(d.ckRule1->isChecked());
    EXPECT_FALSE(d.ckRule2->isChecked());
    EXPECT_FALSE(d.ckRule3->isChecked());
    EXPECT_EQ(d.edValues1->text(), QStringLiteral("5"));
    EXPECT_EQ(d.edValues2->text(), QStringLiteral("15"));
    EXPECT_EQ(d.edValues3->text(), QStringLiteral("15"));
    EXPECT_EQ(d.edJe1->text(), QStringLiteral("0"));
    EXPECT_EQ(d.edByfbl->text(), QStringLiteral("0"));
    EXPECT_TRUE(d.rbPresent->isChecked());
    EXPECT_TRUE(d.rbNormal->isChecked());
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(d.gridDays->item(m, 0)->text(), QStringLiteral("%1月").arg(m + 1));
        EXPECT_FALSE(d.gridDays->item(m, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(d.gridDays->item(m, 1)->text(), QStringLiteral("24"));
    }
    EXPECT_FALSE(d.rbFemale->isChecked());
    EXPECT_FALSE(d.rbMale->isChecked());
    EXPECT_EQ(d.cbLook->currentText(), QStringLiteral("AlterMetro (internal)"));
    EXPECT_EQ(items(d.cbLook), availableLooks());
    EXPECT_TRUE(d.edNotice->toPlainText().isEmpty());
}

TEST_F(XtglTest, ApplyWritesEveryKeySavesTheCopyAndReloads) {
    Tfrm_xtgl d(prog.session());
    fillAll(d);
    d.btnApply->click();
    EXPECT_TRUE(d.saved());
    EXPECT_EQ(msgs.lastText(), QStringLiteral("参数保存成功！"));
    EXPECT_EQ(msgs.shown().back().caption, QStringLiteral("操作提示"));

    const struct {
        const char* section;
        const char* key;
        QString value;
    } expected[] = {
        {"Registration", "BindDomain", QStringLiteral("欣苗幼儿园")},
        {"Registration", "address", QStringLiteral("花园路1号")},
        {"Registration", "tel", QStringLiteral("010-12345678")},
        {"Registration", "skr", QStringLiteral("李会计")},
        {"skin", "name", QStringLiteral("AlterMetro (internal)")},
        {"qqts", "kqfs", QStringLiteral("0")},
        {"sfms", "values", QStringLiteral("0")},
        {"print", "print_w", QStringLiteral("3")},
        {"email", "pop", QStringLiteral("smtp.kids.example")},
        {"email", "port", QStringLiteral("587")},
        {"print", "print_xp", QStringLiteral("POS58-USB")},
        {"print", "print_qt", QStringLiteral("HP LaserJet")},
        {"print", "print_zs", QStringLiteral("3")},
        {"print", "print_fx", QStringLiteral("0")},
        {"by", "values", QStringLiteral("男")},
        {"byf", "values1", QStringLiteral("6")},
        {"byf", "values2", QStringLiteral("16")},
        {"byf", "values3", QStringLiteral("17")},
        {"byf", "byfbl", QStringLiteral("50")},
        {"byf", "je1", QStringLiteral("30")},
        {"byf", "type", QStringLiteral("5")},
        {"qqts", "1", QStringLiteral("18")},
        {"qqts", "2", QStringLiteral("19")},
        {"qqts", "5", QStringLiteral("22")},
        {"qqts", "6", QStringLiteral("18")},
        {"qqts", "12", QStringLiteral("19")},
    };
    for (const auto& e : expected) EXPECT_EQ(stored(e.section, e.key), e.value) << e.section << "/" << e.key;

    // The mailbox is stored scrambled, never in the clear.
    const QString user = stored("email", "username");
    const QString pw = stored("email", "userpaw");
    EXPECT_EQ(Dlah(user, passphrase()), QStringLiteral("office@kids.example"));
    EXPECT_EQ(Dlah(pw, passphrase()), QStringLiteral("s3cret-pw"));
    QFile raw(prog.file("config/Config.ini"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("s3cret-pw"));
    EXPECT_FALSE(bytes.contains("office@kids.example"));

    EXPECT_EQ(noticeFile(), QStringLiteral("请妥善保管本收据。\n谢谢合作！"));
    // The database copy holds the shared settings, none of this PC's own
    // (printers, paper, look, voice), the file none of the shared ones; the
    // process-wide values are reloaded.
    EXPECT_TRUE(sharedSettings(bytes).isEmpty()) << bytes.toStdString();
    EXPECT_EQ(backconfigCopy(), sharedSettings(backconfigCopy()));
    for (const char* own : {"POS58-USB", "HP LaserJet", "AlterMetro", "print_fx", "[by]"})
        EXPECT_FALSE(backconfigCopy().contains(own)) << own;
    EXPECT_TRUE(backconfigCopy().contains("print_zs=3"));
    EXPECT_EQ(app().dwmc, QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(app().emailzf, QStringLiteral("office@kids.example"));
    EXPECT_EQ(app().emailzfpaw, QStringLiteral("s3cret-pw"));
    EXPECT_EQ(app().printname, QStringLiteral("POS58-USB"));
    EXPECT_EQ(app().yylb, QStringLiteral("男"));
    EXPECT_FALSE(app().kqlb);
    EXPECT_EQ(app().statusText[3], QStringLiteral("收费模式【开学收费】  考勤模式【缺勤】"));
}

TEST_F(XtglTest, ReopenedDialogShowsWhatWasWritten) {
    XtglValues written;
    {
        Tfrm_xtgl d(prog.session());
        fillAll(d);
        d.btnApply->click();
        ASSERT_TRUE(d.saved());
        written = d.values();
    }
    Tfrm_xtgl again(prog.session());
    const XtglValues shown = again.values();
    EXPECT_EQ(shown.dwmc, written.dwmc);
    EXPECT_EQ(shown.dwdz, written.dwdz);
    EXPECT_EQ(shown.tel, written.tel);
    EXPECT_EQ(shown.skr, written.skr);
    EXPECT_EQ(shown.emailUser, QStringLiteral("office@kids.example"));
    EXPECT_EQ(shown.emailPassword, QStringLiteral("s3cret-pw"));
    EXPECT_EQ(shown.pop, written.pop);
    EXPECT_EQ(shown.port, QStringLiteral("587"));
    EXPECT_EQ(shown.printXp, QStringLiteral("POS58-USB"));
    EXPECT_EQ(shown.printQt, QStringLiteral("HP LaserJet"));
    EXPECT_FALSE(shown.portrait);
    EXPECT_EQ(items(again.cbPaper), kLandscapePapers);
    EXPECT_EQ(again.lbPaper->text(), QStringLiteral("横向打印纸张宽度："));
    EXPECT_EQ(shown.paperIndex, 3);
    EXPECT_EQ(shown.groupCount, QStringLiteral("3"));
    EXPECT_FALSE(shown.rule1);
    EXPECT_TRUE(shown.rule2);
    EXPECT_TRUE(shown.rule3);
    EXPECT_EQ(shown.values1, QStringLiteral("6"));
    EXPECT_EQ(shown.values2, QStringLiteral("16"));
    EXPECT_EQ(shown.byfbl, QStringLiteral("50"));
    EXPECT_EQ(shown.values3, QStringLiteral("17"));
    EXPECT_EQ(shown.je1, QStringLiteral("30"));
    EXPECT_EQ(shown.notice, written.notice);
    EXPECT_FALSE(shown.attendancePresent);
    EXPECT_FALSE(shown.normalCharging);
    EXPECT_EQ(shown.fullDays, written.fullDays);
    EXPECT_EQ(shown.voice, QStringLiteral("男"));
    EXPECT_EQ(shown.look, written.look);
}

TEST_F(XtglTest, RuleBoxesAreCodedOneToFive) {
    const struct {
        bool r1, r2, r3;
        const char* type;
    } cases[] = {
        {true, false, false, "1"}, {false, true, false, "2"}, {false, false, true, "3"},
        {true, true, false, "4"},  {false, true, true, "5"},  {false, false, false, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        {
            Tfrm_xtgl d(prog.session());
            d.ckRule1->setChecked(false);
            d.ckRule3->setChecked(false);
            d.ckRule2->setChecked(false);
            d.ckRule1->setChecked(c.r1);
            d.ckRule2->setChecked(c.r2);
            d.ckRule3->setChecked(c.r3);
            d.btnApply->click();
            EXPECT_EQ(stored("byf", "type"), QString::fromLatin1(c.type));
        }
        Tfrm_xtgl back(prog.session());
        const bool none = !c.r1 && !c.r2 && !c.r3;  // written as 1: shows rule 1
        EXPECT_EQ(back.ckRule1->isChecked(), c.r1 || none);
        EXPECT_EQ(back.ckRule2->isChecked(), c.r2);
        EXPECT_EQ(back.ckRule3->isChecked(), c.r3);
    }
    // Any other code shows the boxes as designed: rule 1 alone.
    ini().writeString(QStringLiteral("byf"), QStringLiteral("type"), QStringLiteral("7"));
    Tfrm_xtgl other(prog.session());
    EXPECT_TRUE(other.ckRule1->isChecked());
    EXPECT_FALSE(other.ckRule2->isChecked());
    EXPECT_FALSE(other.ckRule3->isChecked());
}

TEST_F(XtglTest, RulesOneAndThreeExcludeEachOther) {
    Tfrm_xtgl d(prog.session());
    d.ckRule2->setChecked(true);
    d.ckRule3->click();
    EXPECT_FALSE(d.ckRule1->isChecked());
    EXPECT_TRUE(d.ckRule2->isChecked());
    EXPECT_TRUE(d.ckRule3->isChecked());
    d.ckRule1->click();
    EXPECT_TRUE(d.ckRule1->isChecked());
    EXPECT_TRUE(d.ckRule2->isChecked());
    EXPECT_FALSE(d.ckRule3->isChecked());
}

TEST_F(XtglTest, EmptyMailboxFieldsKeepTheStoredValues) {
    cfg::setEmailUsername(ini(), QStringLiteral("old@kids.example"));
    cfg::setEmailUserpaw(ini(), QStringLiteral("old-password"));
    const QString oldUser = stored("email", "username");
    const QString oldPw = stored("email", "userpaw");
    {
        Tfrm_xtgl d(prog.session());
        EXPECT_EQ(d.edEmailUser->text(), QStringLiteral("old@kids.example"));
        EXPECT_EQ(d.edEmailPassword->text(), QStringLiteral("old-password"));
        d.edEmailUser->setText(QStringLiteral("new@kids.example"));
        d.edEmailPassword->clear();
        d.btnApply->click();
        ASSERT_TRUE(d.saved());
    }
    EXPECT_EQ(Dlah(stored("email", "username"), passphrase()), QStringLiteral("new@kids.example"));
    EXPECT_EQ(stored("email", "userpaw"), oldPw);
    {
        Tfrm_xtgl d(prog.session());
        d.edEmailUser->setText(QStringLiteral("   "));
        d.edEmailPassword->setText(QStringLiteral("new-password"));
        d.btnApply->click();
    }
    EXPECT_EQ(Dlah(stored("email", "username"), passphrase()), QStringLiteral("new@kids.example"));
    EXPECT_EQ(Dlah(stored("email", "userpaw"), passphrase()), QStringLiteral("new-password"));
    EXPECT_NE(stored("email", "username"), oldUser);
}

TEST_F(XtglTest, DamagedStoredMailboxShowsEmptyAndStaysAsItIs) {
    ini().writeString(QStringLiteral("email"), QStringLiteral("userpaw"), QStringLiteral("ZZ-not-scrambled"));
    Tfrm_xtgl d(prog.session());
    EXPECT_EQ(d.edEmailPassword->text(), QString());
    d.btnApply->click();
    EXPECT_TRUE(d.saved());
    EXPECT_EQ(stored("email", "userpaw"), QStringLiteral("ZZ-not-scrambled"));
}

TEST_F(XtglTest, GroupCountThatIsNoWholeNumberStopsWithTheKeysBeforeItWritten) {
    // 12 is not among 1 .. 10: the choice shows empty.
    ini().writeString(QStringLiteral("print"), QStringLiteral("print_zs"), QStringLiteral("12"));
    ini().writeString(QStringLiteral("msg"), QStringLiteral("probe"), QStringLiteral("x"));
    Tfrm_xtgl d(prog.session());
    EXPECT_EQ(d.cbGroups->currentIndex(), -1);
    fillAll(d);
    d.cbGroups->setCurrentIndex(-1);
    d.btnApply->click();
    EXPECT_FALSE(d.saved());
    ASSERT_FALSE(msgs.shown().isEmpty());
    EXPECT_EQ(msgs.lastText(), QStringLiteral("\"\" 不是有效的整数。"));
    EXPECT_EQ(msgs.shown().back().caption, QStringLiteral("错误"));
    EXPECT_FALSE(msgs.contains(QStringLiteral("参数保存成功！")));

    // Written: steps up to the printers.
    EXPECT_EQ(stored("Registration", "BindDomain"), QStringLiteral("欣苗幼儿园"));
    EXPECT_EQ(stored("skin", "name"), QStringLiteral("AlterMetro (internal)"));
    EXPECT_EQ(stored("qqts", "kqfs"), QStringLiteral("0"));
    EXPECT_EQ(stored("print", "print_w"), QStringLiteral("3"));
    EXPECT_EQ(Dlah(stored("email", "username"), passphrase()), QStringLiteral("office@kids.example"));
    EXPECT_EQ(stored("email", "pop"), QStringLiteral("smtp.kids.example"));
    EXPECT_EQ(stored("email", "port"), QStringLiteral("587"));
    EXPECT_EQ(stored("print", "print_xp"), QStringLiteral("POS58-USB"));
    EXPECT_EQ(stored("print", "print_qt"), QStringLiteral("HP LaserJet"));
    // Not written: the group count and everything after it.
    EXPECT_EQ(stored("print", "print_zs"), QStringLiteral("12"));
    for (const char* key : {"print_fx"}) EXPECT_EQ(stored("print", key), QStringLiteral("<missing>"));
    EXPECT_EQ(stored("by", "values"), QStringLiteral("<missing>"));
    for (const char* key : {"values1", "values2", "values3", "byfbl", "je1", "type"})
        EXPECT_EQ(stored("byf", key), QStringLiteral("<missing>")) << key;
    EXPECT_EQ(noticeFile(), QStringLiteral("<missing>"));
    EXPECT_EQ(stored("qqts", "1"), QStringLiteral("<missing>"));
    EXPECT_FALSE(backconfigCopy().contains("[byf]"));

    // Choosing a count lets the next "应用设置" finish.
    d.cbGroups->setCurrentIndex(0);
    d.btnApply->click();
    EXPECT_TRUE(d.saved());
    EXPECT_EQ(stored("print", "print_zs"), QStringLiteral("1"));
}

TEST_F(XtglTest, YuanPerDayThatIsNoWholeNumberStopsAfterThePercentage) {
    Tfrm_xtgl d(prog.session());
    fillAll(d);
    d.edJe1->setText(QStringLiteral("2.5"));
    d.btnApply->click();
    EXPECT_FALSE(d.saved());
    EXPECT_EQ(msgs.lastText(), QStringLiteral("\"2.5\" 不是有效的整数。"));
    EXPECT_EQ(stored("print", "print_zs"), QStringLiteral("3"));
    EXPECT_EQ(stored("by", "values"), QStringLiteral("男"));
    EXPECT_EQ(stored("byf", "values1"), QStringLiteral("6"));
    EXPECT_EQ(stored("byf", "byfbl"), QStringLiteral("50"));
    EXPECT_EQ(stored("byf", "je1"), QStringLiteral("<missing>"));
    EXPECT_EQ(stored("byf", "type"), QStringLiteral("<missing>"));
    EXPECT_EQ(noticeFile(), QStringLiteral("<missing>"));
    EXPECT_EQ(stored("qqts", "1"), QStringLiteral("<missing>"));
}

TEST_F(XtglTest, OrientationRefillsThePaperListFromTheFirstEntry) {
    ini().writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), false);
    ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), 4);
    Tfrm_xtgl d(prog.session());
    EXPECT_TRUE(d.rbLandscape->isChecked());
    EXPECT_EQ(items(d.cbPaper), kLandscapePapers);
    EXPECT_EQ(d.cbPaper->currentIndex(), 4);
    d.rbPortrait->click();
    EXPECT_EQ(items(d.cbPaper), kPortraitPapers);
    EXPECT_EQ(d.cbPaper->currentIndex(), 0);
    EXPECT_EQ(d.lbPaper->text(), QStringLiteral("纵向打印纸张宽度："));
    d.cbPaper->setCurrentIndex(1);
    d.rbLandscape->click();
    EXPECT_EQ(d.cbPaper->currentIndex(), 0);
    EXPECT_EQ(d.lbPaper->text(), QStringLiteral("横向打印纸张宽度："));
}

TEST_F(XtglTest, MissingMonthShows24AndIsWrittenAs24) {
    ini().writeString(QStringLiteral("qqts"), QStringLiteral("3"), QStringLiteral("20"));
    Tfrm_xtgl d(prog.session());
    EXPECT_EQ(d.gridDays->item(2, 1)->text(), QStringLiteral("20"));
    EXPECT_EQ(d.gridDays->item(3, 1)->text(), QStringLiteral("24"));
    d.btnApply->click();
    EXPECT_EQ(stored("qqts", "3"), QStringLiteral("20"));
    EXPECT_EQ(stored("qqts", "4"), QStringLiteral("24"));
    EXPECT_EQ(cfg::qqts(ini(), 4), 24);
}

TEST_F(XtglTest, CancelWritesNothingAndKeepsTheStoredLook) {
    Tfrm_xtgl d(prog.session());
    fillAll(d);
    const QStringList looks = availableLooks();
    ASSERT_GE(looks.size(), 2);
    d.cbLook->setCurrentText(looks[1]);
    EXPECT_EQ(currentLook(), looks[1]);  // shown at once
    d.btnCancel->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(stored("Registration", "BindDomain"), QStringLiteral("<missing>"));
    EXPECT_EQ(stored("skin", "name"), QStringLiteral("<missing>"));
    EXPECT_EQ(noticeFile(), QStringLiteral("<missing>"));
    applyLook(kDefaultLook);
}

TEST_F(XtglTest, SavingAnnouncesTheSettingsBringsBackAnOpenFeeScreenAndCloses) {
    registerScreen(QStringLiteral("showsf"), [] { return new QWidget; });
    {
        // Without the fee screen the dialog stays open.
        Tfrm_xtgl d(prog.session());
        d.show();
        d.btnApply->click();
        EXPECT_TRUE(d.saved());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(existingScreen(QStringLiteral("showsf")), nullptr);
    }
    QPointer<QWidget> old = openScreen(QStringLiteral("showsf"));
    ASSERT_TRUE(old);
    Tfrm_xtgl d(prog.session());
    QSignalSpy announced(&prog.session(), &Session::settingsChanged);
    d.show();
    d.btnApply->click();
    EXPECT_TRUE(d.saved());
    EXPECT_EQ(announced.count(), 1);
    EXPECT_FALSE(old.isNull());  // kept: it refreshes itself on the announcement
    EXPECT_EQ(existingScreen(QStringLiteral("showsf")), old.data());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    destroyScreen(QStringLiteral("showsf"));
}

TEST_F(XtglTest, InsertLogoReplacesTheLogoAtOnce) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString chosen = prog.file("chosen.jpg");
    ASSERT_TRUE(img.save(chosen, "JPG"));
    Tfrm_xtgl d(prog.session());
    EXPECT_TRUE(d.insertLogo(chosen));
    QFile a(chosen), b(prog.file("image/logo.jpg"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_FALSE(d.logoView->pixmap().isNull());

    EXPECT_FALSE(d.insertLogo(prog.file("nowhere.jpg")));
    EXPECT_EQ(msgs.shown().back().caption, QStringLiteral("错误"));
    EXPECT_FALSE(msgs.lastText().isEmpty());
    EXPECT_TRUE(QFile::exists(prog.file("image/logo.jpg")));
    EXPECT_EQ(stored("Registration", "BindDomain"), QStringLiteral("<missing>"));  // nothing else written
}

TEST_F(XtglTest, TheSettingsButtonOpensThisDialog) { EXPECT_TRUE(hasDialog("xtsz")); }

// ---------------------------------------------------------------------------
// "测试邮箱" against a real server

TEST_F(XtglTest, MailboxTestLogsInAndSendsToItself) {
    XM_NEED_SMTP_SERVER();
    test::SmtpTestServer server(QStringLiteral("office@kids.example"), QStringLiteral("s3cret-pw"));
    Tfrm_xtgl d(prog.session());
    d.edPop->setText(QStringLiteral("127.0.0.1"));
    d.edPort->setText(QString::number(server.port()));
    d.edEmailUser->setText(QStringLiteral("office@kids.example"));
    d.edEmailPassword->setText(QStringLiteral("s3cret-pw"));
    d.btnTestMail->click();
    const QStringList log = d.mailLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("开始测试邮箱帐户..."));
    EXPECT_TRUE(log.contains(QStringLiteral("成功连接服务器。")));
    EXPECT_EQ(log.last(), QStringLiteral("邮件发送成功,邮箱帐户可用。"));
    EXPECT_TRUE(log.filter(QStringLiteral("> AUTH PLAIN")).size() >= 1);
    EXPECT_TRUE(log.filter(QStringLiteral("s3cret-pw")).isEmpty());

    const auto msgsIn = server.messages();
    ASSERT_EQ(msgsIn.size(), 1);
    const auto m = test::ReceivedMail::parse(msgsIn[0]);
    EXPECT_EQ(m.subject, QStringLiteral("欣苗幼教收费管理软件测试邮箱发送功能，请未回复。"));
    EXPECT_EQ(m.body, QStringLiteral("欣苗幼教收费管理软件测试邮箱发送功能，请未回复。"));
    EXPECT_EQ(m.charset, QByteArray("gb2312"));
    EXPECT_EQ(m.headers.value("from"), QStringLiteral("office@kids.example"));
    EXPECT_EQ(m.headers.value("to"), QStringLiteral("office@kids.example"));
    // The test writes nothing.
    EXPECT_EQ(stored("email", "pop"), QStringLiteral("<missing>"));
}

TEST_F(XtglTest, MailboxTestReportsWhatWentWrong) {
    XM_NEED_SMTP_SERVER();
    test::SmtpTestServer server(QStringLiteral("office@kids.example"), QStringLiteral("s3cret-pw"));
    const struct {
        const char* name;
        QString port;
        QString password;
        QString last;
    } cases[] = {
        {"wrong password", QString::number(server.port()), QStringLiteral("wrong-one"),
         QStringLiteral("登录服务器失败，帐户与密码不匹配。")},
        {"refused", QString::number(test::SmtpTestServer::unusedPort()), QStringLiteral("s3cret-pw"),
         QStringLiteral("测试失败！")},
        {"port not a number", QStringLiteral("2x5"), QStringLiteral("s3cret-pw"), QStringLiteral("测试失败！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tfrm_xtgl d(prog.session());
        d.edPop->setText(QStringLiteral("127.0.0.1"));
        d.edPort->setText(c.port);
        d.edEmailUser->setText(QStringLiteral("office@kids.example"));
        d.edEmailPassword->setText(c.password);
        d.btnTestMail->click();
        const QStringList log = d.mailLog();
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log.first(), QStringLiteral("开始测试邮箱帐户..."));
        EXPECT_EQ(log.last(), c.last);
        EXPECT_FALSE(log.contains(QStringLiteral("成功连接服务器。")));
        EXPECT_TRUE(log.filter(c.password).isEmpty());
        if (c.port != QStringLiteral("2x5")) {
            EXPECT_GE(log.size(), 4);  // the mail client's own lines come between
        }
    }
    EXPECT_TRUE(server.messages().isEmpty());
}

namespace {

// The 数据库连接 page filled with the settings s.
void fillServerPage(Tfrm_xtgl& d, const ServerSettings& s) {
    d.pages()->setCurrentIndex(d.pages()->count() - 1);
    d.ckServer->setChecked(s.enabled);
    d.edServerHost->setText(s.host);
    d.edServerPort->setText(QString::number(s.port));
    d.edServerDb->setText(s.dbname);
    d.edServerUser->setText(s.user);
    d.edServerPassword->setText(s.password);
}

}  // namespace

TEST_F(XtglTest, TheServerPageTestsTheConnectionAndSaysWhatHappened) {
    const auto server = test::createTestDatabase();
    if (!server) GTEST_SKIP() << qPrintable(test::noServerMessage());
    Tfrm_xtgl d(prog.session());
    EXPECT_EQ(d.pages()->tabText(d.pages()->count() - 1), QStringLiteral("数据库连接"));
    EXPECT_FALSE(d.ckServer->isChecked());
    EXPECT_EQ(d.edServerPort->text(), QStringLiteral("5432"));

    ServerSettings s = *server;
    s.enabled = true;
    fillServerPage(d, s);
    d.btnTestServer->click();
    EXPECT_TRUE(d.lbServerResult->text().startsWith(QStringLiteral("连接成功！服务器上的数据库还是空的")))
        << qPrintable(d.lbServerResult->text());
    EXPECT_EQ(msgs.lastText(), d.lbServerResult->text());

    const struct {
        const char* name;
        QString dbname;
        QString user;
        QString starts;
    } cases[] = {
        {"no such database", QStringLiteral("xm_none_such"), s.user, QStringLiteral("连接失败：数据库服务器 %1 上没有名为“xm_none_such”的数据库").arg([&] {
             ServerSettings none = s;
             none.dbname = QStringLiteral("xm_none_such");
             return none.describe();
         }())},
        {"no database named", QString(), s.user, QStringLiteral("请填写数据库名称。")},
        {"no user named", s.dbname, QString(), QStringLiteral("请填写用户名。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.edServerDb->setText(c.dbname);
        d.edServerUser->setText(c.user);
        d.btnTestServer->click();
        EXPECT_TRUE(d.lbServerResult->text().startsWith(c.starts)) << qPrintable(d.lbServerResult->text());
    }
    // Trying writes nothing.
    EXPECT_EQ(stored("server", "backend"), QStringLiteral("<missing>"));
    test::dropTestDatabase(*server);
}

TEST_F(XtglTest, SavedServerSettingsKeepThePasswordScrambledAndAskToRestart) {
    const auto server = test::createTestDatabase();
    if (!server) GTEST_SKIP() << qPrintable(test::noServerMessage());
    ServerSettings s = *server;
    s.enabled = true;
    s.password = QStringLiteral("seat-pw-9");
    {
        Tfrm_xtgl d(prog.session());
        fillServerPage(d, s);
        d.edServerPassword->setText(QStringLiteral("seat-pw-9"));
        d.edServerRootCert->setText(QStringLiteral("/etc/xinmiao/office-ca.crt"));  // not used on a socket
        msgs.answer(false);  // not now
        d.applySettings();
        EXPECT_TRUE(d.saved());
        EXPECT_TRUE(msgs.contains(QStringLiteral("数据库连接已更改，需要重新启动软件才能生效。现在重新启动吗？")))
            << qPrintable(msgs.texts().join('\n'));
    }
    EXPECT_EQ(stored("server", "backend"), QStringLiteral("postgresql"));
    EXPECT_EQ(stored("server", "dbname"), s.dbname);
    EXPECT_EQ(stored("server", "sslrootcert"), QStringLiteral("/etc/xinmiao/office-ca.crt"));
    const QString password = stored("server", "password");
    EXPECT_NE(password, QStringLiteral("seat-pw-9"));
    EXPECT_EQ(Dlah(password, passphrase()), QStringLiteral("seat-pw-9"));
    // Opened again, the page shows what was saved, and saving unchanged asks nothing.
    msgs.clear();
    Tfrm_xtgl again(prog.session());
    EXPECT_TRUE(again.ckServer->isChecked());
    EXPECT_EQ(again.edServerDb->text(), s.dbname);
    EXPECT_EQ(again.edServerPassword->text(), QStringLiteral("seat-pw-9"));
    EXPECT_EQ(again.edServerRootCert->text(), QStringLiteral("/etc/xinmiao/office-ca.crt"));
    again.applySettings();
    EXPECT_FALSE(msgs.contains(QStringLiteral("数据库连接已更改，需要重新启动软件才能生效。现在重新启动吗？")));
    test::dropTestDatabase(*server);
}

// 开始使用月份: not set in an existing installation (no limit), set and cleared
// in 系统设置, and asked by the set-up assistant with the current month.
TEST_F(XtglTest, TheStartMonthIsSetHereAndByTheAssistant) {
    prog.session().clock.fix(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    {
        Tfrm_xtgl d(prog.session());
        EXPECT_FALSE(d.ckStartMonth->isChecked());
        EXPECT_FALSE(d.edStartMonth->isEnabled());
        d.ckStartMonth->setChecked(true);
        d.edStartMonth->setDate(QDate(2026, 9, 20));
        d.btnApply->click();
        ASSERT_TRUE(d.saved());
    }
    EXPECT_EQ(cfg::ksyf(ini()), QDate(2026, 9, 1));
    EXPECT_EQ(stored("sfms", "ksyf"), "2026-09");
    EXPECT_TRUE(isSharedSetting("sfms", "ksyf"));
    {
        Tfrm_xtgl d(prog.session());
        EXPECT_TRUE(d.ckStartMonth->isChecked());
        EXPECT_EQ(d.values().startMonth, QDate(2026, 9, 1));
        d.ckStartMonth->setChecked(false);
        d.btnApply->click();
        ASSERT_TRUE(d.saved());
    }
    EXPECT_FALSE(cfg::ksyf(ini()).isValid());

    // The assistant offers the current month and keeps the one chosen.
    Tfrm_szxd a(prog.session());
    EXPECT_EQ(a.edStartMonth->date(), QDate(2026, 12, 15));
    firststart::saveUnit(prog.db(), ini(), prog.path(), {QStringLiteral("欣苗幼儿园"), {}, {}, QDate(2026, 12, 15)});
    EXPECT_EQ(cfg::ksyf(ini()), QDate(2026, 12, 1));
    prog.session().clock.fix(std::nullopt);
}

// 收款设置: the ways of payment the office takes go into the shared section
// of the settings (and so into the database's copy every seat takes), the
// collection code picture into the database itself; a file that is no
// picture is refused, no way at all is refused, and the picture can go again.
TEST_F(XtglTest, TheWaysOfPaymentAndTheCollectionCodeAreKeptForEverySeat) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("收款码.png"));
    QImage code(90, 90, QImage::Format_RGB32);
    code.fill(Qt::white);
    for (int i = 0; i < 90; i += 6) code.setPixel(i, i, qRgb(0, 0, 0));
    ASSERT_TRUE(code.save(png));
    const QString notPicture = dir.filePath(QStringLiteral("code.png"));
    test::writeAll(notPicture, "not a picture at all");

    Tfrm_xtgl d(prog.session());
    ASSERT_EQ(d.ckWays.size(), 5);
    QStringList shown;
    for (QCheckBox* c : d.ckWays) {
        shown << c->text();
        EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
    }
    EXPECT_EQ(shown, paymentWays());
    EXPECT_FALSE(d.btnClearCollectionCode->isEnabled());  // none set yet
    EXPECT_FALSE(d.setCollectionCode(notPicture));
    EXPECT_TRUE(msgs.lastText().contains(QStringLiteral("不是可以打印的图片"))) << msgs.lastText().toStdString();
    ASSERT_TRUE(d.setCollectionCode(png));
    EXPECT_TRUE(d.btnClearCollectionCode->isEnabled());
    EXPECT_TRUE(kindergartenPicture(prog.db(), collectionCodePicture()).isEmpty());  // stored by 应用设置
    d.ckWays[1]->setChecked(false);  // 刷卡
    d.ckWays[3]->setChecked(false);  // 支付宝
    d.applySettings();
    EXPECT_EQ(msgs.lastText(), QStringLiteral("参数保存成功！"));
    EXPECT_EQ(stored("sfms", "fkfs"), QStringLiteral("现金,微信,银行转账"));
    EXPECT_EQ(waysInUse(ini()), (QStringList{"现金", "微信", "银行转账"}));
    EXPECT_TRUE(isSharedSetting(QStringLiteral("sfms"), QStringLiteral("fkfs")));
    EXPECT_TRUE(backconfigCopy().contains("fkfs")) << backconfigCopy().toStdString();
    EXPECT_EQ(kindergartenPicture(prog.db(), collectionCodePicture()), test::readAll(png));

    // Opened again it shows what is kept; no way at all is refused and changes nothing.
    Tfrm_xtgl again(prog.session());
    EXPECT_FALSE(again.ckWays[1]->isChecked());
    EXPECT_TRUE(again.ckWays[2]->isChecked());
    EXPECT_TRUE(again.btnClearCollectionCode->isEnabled());
    for (QCheckBox* c : again.ckWays) c->setChecked(false);
    again.applySettings();
    EXPECT_EQ(msgs.lastText(), QStringLiteral("请至少选择一种缴费方式。"));
    EXPECT_EQ(stored("sfms", "fkfs"), QStringLiteral("现金,微信,银行转账"));
    // The picture goes; the notices print without it.
    again.ckWays[0]->setChecked(true);
    again.clearCollectionCode();
    EXPECT_FALSE(again.btnClearCollectionCode->isEnabled());
    again.applySettings();
    EXPECT_EQ(stored("sfms", "fkfs"), QStringLiteral("现金"));
    EXPECT_TRUE(kindergartenPicture(prog.db(), collectionCodePicture()).isEmpty());
}
