// A new kindergarten's first start: the set-up assistant's pages each store
// what they show (read back from the real database and settings file),
// skipping leaves everything as it was, and the built-in administrator
// password never reaches the main window unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPrinterInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "app/frm_main.h"
#include "kit/navigation.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/inifile.h"
#include "services/settings.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "management/firststart.h"
#include "management/ui/frm_szxd.h"
#include "support/testsupport.h"
#include "common/passwordhash.h"
#include "users/passwordchange.h"
#include "users/permissions.h"
#include "users/ui/frm_log.h"
#include "users/ui/frm_newmm.h"
#include "users/users.h"
#include "support/printing.h"

using namespace xm;

namespace {

// Pumps the event loop five times so queued layout, paint and deferred work have run before a
// widget is read or grabbed. Five is a fixed number of passes, not a wait for any condition.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Must be called before the click that opens a modal D, because that click does not return until
// the dialog closes. Every 10 ms the timer, running inside the dialog's own event loop, looks for
// a modal D and hands it to use, which has to close it. After 300 ticks (about 3 s) with no D it
// gives up and records a non-fatal failure.
template <class D>
void whenShown(std::function<void(D&)> use) {
    // The timer has no parent. It deletes itself through deleteLater once it has found a dialog or
    // given up.
    auto* timer = new QTimer;
    // The lambda's copies are const, so a plain captured int could not be counted up. A shared int
    // gives every timeout the same counter.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, use] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        // Keeps waiting while no D is modal and fewer than 300 ticks have passed. On the 300th
        // tick it falls through with d null.
        if (!d && ++*tries < 300) return;
        // Stopped before use runs, so the handler does not fire again while use clicks buttons
        // inside the dialog.
        timer->stop();
        timer->deleteLater();
        if (d) use(*d);
        else ADD_FAILURE() << "the dialog did not open";
    });
    timer->start(10);
}

// Flattens each result row into one string with its cells joined by '|'. For example, the row
// ('大班','大三班') becomes "大班|大三班", so a whole result set compares against one QStringList.
QStringList column(Database& db, const QString& sql) {
    QStringList out;
    for (const Row& r : db.query(sql)) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i) cells << r.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Reads the stored password hash for admin. The tests compare it before and after a step to see
// whether anything wrote a new password.
QString adminHash(Database& db) {
    return db.scalar(QStringLiteral("select yfmm from yfb where yfm='admin'")).toString();
}

// Saves the assistant's pictures (and the recovery sheet's) for docs/ when
// XM_SCREENSHOT_DIR names a folder:
//   XM_SCREENSHOT_DIR=docs build/tests/tests_ui_shell --gtest_filter='*EveryPageStores*' 
void shoot(QWidget& w, const QString& name) {
    // With the variable unset, shoot returns at once, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("XM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // Settles first so a page that was just switched to is painted before it is grabbed.
    settle();
    // Scaled to three quarters of the widget's size, keeping the aspect ratio. The extension of
    // name picks the image format.
    w.grab().scaled(w.size() * 0.75, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(QDir(dir).filePath(name));
}

// Each test gets its own TempProgram and a ScriptedMessenger on its session. The tests read that
// messenger's last text and script its answers.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // The clock is fixed to 25 August 2026 so the proposed working days per month are those of
        // 2026 on every run.
        prog.session().clock.fix(QDateTime(QDate(2026, 8, 25), QTime(9, 0, 0)));
        // Clears the logged-in user name and rights so each test starts with nobody logged in.
        // Tests that need a user call login themselves.
        app().yfm.clear();
        app().yfqx.clear();
    }
    // prog is declared before msg and so is constructed first. msg's initializer already calls
    // prog.session().
    test::TempProgram prog;
    ScriptedMessenger msg{prog.session()};
};

}  // namespace

// Each case starts from a fresh program, where the assistant is offered, and applies one change.
// It then closes and reopens the program, so the check sees what a real start reads back. Any one
// of the four changes alone is enough to stop the offer.
TEST_F(FirstStart, OfferedOnlyToANewKindergarten) {
    EXPECT_TRUE(firststart::shouldOffer(prog.db(), app().settings()));
    const struct { const char* what; std::function<void(Database&)> make; } cases[] = {
        {"a child", [](Database& db) { db.exec(QStringLiteral("insert into yeda(xh,xm,isly) values('20260001','甲',0)")); }},
        {"a fee item", [](Database& db) { db.exec(QStringLiteral("insert into sfxm(sfbm,sfxm) values('01','保育费')")); }},
        {"the admin's own password",
         [](Database& db) { db.exec(QStringLiteral("update yfb set yfmm=? where yfm='admin'"), {hashPassword(QStringLiteral("own-pass"))}); }},
        {"the assistant closed once", [](Database& db) { firststart::markDone(db, app().settings(), app().path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate program per case keeps one case's change from hiding the next case's effect.
        test::TempProgram fresh;
        EXPECT_TRUE(firststart::shouldOffer(fresh.db(), app().settings()));
        c.make(fresh.db());
        // Through a start: the settings come back from the database's copy.
        fresh.close();
        fresh.open();
        EXPECT_FALSE(firststart::shouldOffer(fresh.db(), app().settings()));
    }
}

// Walks every page with Next. After each page it checks the database or Config.ini rather than the
// widgets.
TEST_F(FirstStart, EveryPageStoresWhatItShows) {
    QTemporaryDir out;
    Tfrm_szxd d(prog.session());
    d.show();
    settle();
    EXPECT_EQ(d.page(), Tfrm_szxd::UnitPage);

    // 幼儿园信息
    d.edName->setText(QStringLiteral("阳光幼儿园"));
    d.edAddress->setText(QStringLiteral("花园路1号"));
    d.edTel->setText(QStringLiteral("0571-88886666"));
    shoot(d, QStringLiteral("setup-1-unit.png"));
    // Next stores the page before moving on, so app().dwmc already holds the typed name.
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::ClassPage);
    EXPECT_EQ(app().dwmc, QStringLiteral("阳光幼儿园"));

    // 年级和班级: the pattern, one more 大班 class and one class renamed.
    QStringList shown;
    // Column 1 of classTable holds the class name and column 0 the grade name. The proposal is one
    // 托 class and two each of 小, 中 and 大.
    for (int r = 0; r < d.classTable->rowCount(); ++r) shown << d.classTable->item(r, 1)->text();
    EXPECT_EQ(shown, (QStringList{"托一班", "小一班", "小二班", "中一班", "中二班", "大一班", "大二班"}));
    // gradeTable rows run 托, 小, 中, 大, and column 1 is the class count. Setting 大 to 3 adds 大三班.
    // Setting 中 to 0 removes that grade entirely.
    qobject_cast<QSpinBox*>(d.gradeTable->cellWidget(3, 1))->setValue(3);
    qobject_cast<QSpinBox*>(d.gradeTable->cellWidget(2, 1))->setValue(0);  // no 中班 this year
    d.classTable->item(0, 1)->setText(QStringLiteral("苗苗班"));
    shoot(d, QStringLiteral("setup-2-classes.png"));
    // The expected rows are read from the table after the edits, so they follow whatever the table
    // regenerated, such as 托班|苗苗班 and 大班|大三班.
    QStringList expectedClasses;
    for (int r = 0; r < d.classTable->rowCount(); ++r)
        expectedClasses << d.classTable->item(r, 0)->text() + QLatin1Char('|') + d.classTable->item(r, 1)->text();
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::FeePage);
    EXPECT_EQ(column(prog.db(), QStringLiteral("select njmc from nj order by id")),
              (QStringList{"新生年级", "托班", "小班", "大班"}));  // a grade set to no class is not made
    // 新生班级 is left out of the query so only the table's classes are compared. It is the class
    // counterpart of 新生年级 in the grade list.
    EXPECT_EQ(column(prog.db(), QStringLiteral("select njmc,bjmc from bj where bjmc<>'新生班级' order by id")),
              expectedClasses);
    EXPECT_TRUE(expectedClasses.contains(QStringLiteral("托班|苗苗班")));
    EXPECT_TRUE(expectedClasses.contains(QStringLiteral("大班|大三班")));

    // 收费项目: 保育费 left out, 校车费 taken at another amount.
    for (int r = 0; r < d.feeTable->rowCount(); ++r) {
        const QString name = d.feeTable->item(r, 1)->text();
        if (name == QStringLiteral("保育费")) d.feeTable->item(r, 0)->setCheckState(Qt::Unchecked);
        if (name == QStringLiteral("校车费")) {
            d.feeTable->item(r, 0)->setCheckState(Qt::Checked);
            d.feeTable->item(r, 2)->setText(QStringLiteral("120.5"));
        }
    }
    shoot(d, QStringLiteral("setup-3-fees.png"));
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::DaysPage);
    // Amounts are stored times 10000: the entered 120.5 becomes 1205000. The 伙食费 value of 150000
    // is the proposed 15 left as it was.
    EXPECT_EQ(column(prog.db(), QStringLiteral("select sfbm,sfxm,sfje,sflx,bz,a1,a7,yybj from sfxm order by id")),
              (QStringList{"01|伙食费|150000|月|按缺勤退费|是|是|全部年级", "02|校车费|1205000|月|不退费|是|是|全部年级"}));
    // Both kept items are monthly, so the fee type 月 is stored once.
    EXPECT_EQ(column(prog.db(), QStringLiteral("select sflx from sflx order by id")), QStringList{"月"});

    // 全勤天数: each month's working days (Monday to Friday) of this year
    // proposed; August set to the days the kindergarten is open.
    const int workdays2026[12] = {22, 20, 22, 22, 21, 22, 23, 21, 22, 22, 21, 23};
    ASSERT_EQ(d.fullDays.size(), 12);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(d.fullDays[m]->value(), workdays2026[m]) << m + 1;
    // Index 7 is August, because fullDays is zero-based.
    d.fullDays[7]->setValue(18);
    shoot(d, QStringLiteral("setup-4-days.png"));
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::PrinterPage);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(cfg::qqts(app().settings(), m, 0), m == 8 ? 18 : workdays2026[m - 1]) << m;

    // 收据打印机: with no printer in the system the test print says so, not 打印机“”.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        d.rbSystem->setChecked(true);
        msg.clear();
        d.btTestPrint->click();
        EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("没有设置打印机"))) << msg.lastText().toStdString();
        // The message must not quote an empty printer name.
        EXPECT_FALSE(msg.lastText().contains(QStringLiteral("“”")));
    }
    // A network roll printer (an address nobody listens on: the test print says so).
    d.rbNetwork->setChecked(true);
    d.edNetwork->setText(QStringLiteral("127.0.0.1:9"));
    // Cleared first so lastText is this click's message and not the previous one.
    msg.clear();
    d.btTestPrint->click();
    EXPECT_TRUE(msg.lastText().startsWith(QStringLiteral("测试页没有打印出来"))) << msg.lastText().toStdString();
    shoot(d, QStringLiteral("setup-4-printer.png"));
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::PasswordPage);
    {
        // A fresh IniFile reads the file on disk, proving the printer choice was written and not
        // only kept in memory.
        const IniFile ini(prog.file("config/Config.ini"));
        EXPECT_EQ(cfg::receiptPrinterKind(ini), cfg::ReceiptPrinterKind::EscPosNetwork);
        EXPECT_EQ(cfg::escposAddress(ini), QStringLiteral("127.0.0.1:9"));
    }

    // 管理员密码: the rules, then a good one.
    const QString before = adminHash(prog.db());
    // Both five-character entries, including the built-in qorvk, are refused as too short. The
    // third pair differs only in its last character.
    const struct { const char* a; const char* b; NewPassword r; } refused[] = {
        {"abc12", "abc12", NewPassword::TooShort},
        {"qorvk", "qorvk", NewPassword::TooShort},
        {"abc123", "abc124", NewPassword::Mismatch},
    };
    for (const auto& c : refused) {
        msg.clear();
        d.edNewPassword->setText(QString::fromUtf8(c.a));
        d.edAgain->setText(QString::fromUtf8(c.b));
        d.btNext->click();
        // A refused password shows newPasswordMessage for its reason and keeps the page.
        EXPECT_EQ(msg.lastText(), newPasswordMessage(c.r));
        EXPECT_EQ(d.page(), Tfrm_szxd::PasswordPage);
        EXPECT_EQ(adminHash(prog.db()), before);
    }
    d.edNewPassword->setText(QStringLiteral("sunshine-2026"));
    d.edAgain->setText(QStringLiteral("sunshine-2026"));
    shoot(d, QStringLiteral("setup-5-password.png"));
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::KeyPage);
    // After Next, the built-in password no longer logs in and the new one does.
    EXPECT_EQ(checkLogin(prog.db(), QStringLiteral("admin"), QStringLiteral("qorvk")), LoginResult::WrongPassword);
    EXPECT_EQ(checkLogin(prog.db(), QStringLiteral("admin"), QStringLiteral("sunshine-2026")), LoginResult::Ok);

    // 数据库密钥: made, the file re-keyed, the sheet saved.
    d.btMakeKey->click();
    const QString key = d.madeKey();
    ASSERT_TRUE(isGeneratedDatabaseKey(key));
    // The label shows the grouped form of the key, the same form the sheet prints.
    EXPECT_EQ(d.lbKey->text(), groupedDatabaseKey(key));
    EXPECT_EQ(prog.db().key(), key);
    // The file no longer opens under the old key wqte.
    EXPECT_FALSE(isDatabaseOfOurs(prog.file("data/yey.db"), QStringLiteral("wqte")));
    EXPECT_EQ(storedDatabaseKey(IniFile(prog.file("config/Config.ini"))), key);
    shoot(d, QStringLiteral("setup-6-key.png"));
    // Going on without a sheet is asked about (answered No: the page stays).
    msg.answer(false);
    d.btNext->click();
    EXPECT_EQ(d.page(), Tfrm_szxd::KeyPage);
    const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
    // The sheet goes into the temporary folder. Its extracted text must hold the grouped key and
    // the unit name.
    ASSERT_TRUE(d.saveSheetTo(pdf));
    EXPECT_TRUE(test::pdfText(pdf).contains(groupedDatabaseKey(key)));
    EXPECT_TRUE(test::pdfHas(test::pdfText(pdf), QStringLiteral("阳光幼儿园")));
    // Only when pictures are wanted: pdftoppm renders the sheet at 45 dpi into a single PNG named
    // recovery-sheet.png.
    if (!qEnvironmentVariable("XM_SCREENSHOT_DIR").isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("45"),
                                                       QStringLiteral("-singlefile"), pdf,
                                                       QDir(qEnvironmentVariable("XM_SCREENSHOT_DIR")).filePath(QStringLiteral("recovery-sheet"))});
    // With the sheet saved, Next moves on without asking.
    d.btNext->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::SummaryPage);
    const QStringList summary = d.summaryLines();
    ASSERT_EQ(summary.size(), 7);
    for (const QString& line : summary) EXPECT_FALSE(line.contains(QStringLiteral("已跳过"))) << line.toStdString();
    EXPECT_TRUE(summary[2].contains(QStringLiteral("伙食费、校车费"))) << summary[2].toStdString();
    EXPECT_EQ(d.lbSummary->text(), summary.join(QLatin1Char('\n')));
    shoot(d, QStringLiteral("setup-7-summary.png"));
    d.btClose->click();

    // Everything is there after the next start, under the new key.
    prog.close();
    prog.open();
    EXPECT_EQ(prog.db().key(), key);
    EXPECT_EQ(cfg::dwmc(app().settings()), QStringLiteral("阳光幼儿园"));
    EXPECT_EQ(cfg::dwdz(app().settings()), QStringLiteral("花园路1号"));
    EXPECT_EQ(cfg::dwlxdh(app().settings()), QStringLiteral("0571-88886666"));
    EXPECT_EQ(cfg::qqts(app().settings(), 8, 0), 18);
    // The two rows are 伙食费 and 校车费. 保育费 was unchecked.
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from sfxm")).toInt(), 2);
    EXPECT_FALSE(firststart::shouldOffer(prog.db(), app().settings()));
}

TEST_F(FirstStart, SkippingEveryPageLeavesTheDefaults) {
    // The raw bytes are kept so that any change to the file's contents fails the comparison. A
    // missing file reads as empty on both sides.
    const QByteArray settingsBefore = [&] {
        QFile f(prog.file("config/Config.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList grades = column(prog.db(), QStringLiteral("select njmc from nj order by id"));
    const QStringList classes = column(prog.db(), QStringLiteral("select njmc,bjmc from bj order by id"));
    const QString hash = adminHash(prog.db());
    Tfrm_szxd d(prog.session());
    d.show();
    // A name typed and then skipped must not be stored. After the restart dwmc is still empty.
    d.edName->setText(QStringLiteral("不会保存"));
    // Clicks Skip as many times as SummaryPage's value. The ASSERT below confirms the clicks
    // reached the summary.
    for (int i = 0; i < Tfrm_szxd::SummaryPage; ++i) d.btSkip->click();
    ASSERT_EQ(d.page(), Tfrm_szxd::SummaryPage);
    for (const QString& line : d.summaryLines()) EXPECT_TRUE(line.endsWith(QStringLiteral("已跳过（保持原样）"))) << line.toStdString();
    // No message may appear. Skipping the key page does not ask about the sheet.
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(column(prog.db(), QStringLiteral("select njmc from nj order by id")), grades);
    EXPECT_EQ(column(prog.db(), QStringLiteral("select njmc,bjmc from bj order by id")), classes);
    // The untouched database has no fee items or fee types, and skipping adds none.
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from sfxm")).toInt(), 0);
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from sflx")).toInt(), 0);
    EXPECT_EQ(adminHash(prog.db()), hash);
    // The key stays wqte, and the file still opens with it.
    EXPECT_EQ(prog.db().key(), QStringLiteral("wqte"));
    EXPECT_TRUE(isDatabaseOfOurs(prog.file("data/yey.db"), QStringLiteral("wqte")));
    {
        QFile f(prog.file("config/Config.ini"));
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), settingsBefore);
    }
    d.btClose->click();
    // Closed once, it is not offered again at the next start.
    prog.close();
    prog.open();
    EXPECT_FALSE(firststart::shouldOffer(prog.db(), app().settings()));
    // The skipped name never reached the settings.
    EXPECT_EQ(cfg::dwmc(app().settings()), QString());
}

// Logging in as admin with the built-in password opens Tfrm_newmm modally inside the login click.
TEST_F(FirstStart, TheBuiltInPasswordDoesNotReachTheMainWindowUnchanged) {
    // Refused: the login ends, nobody is logged in.
    {
        Tfrm_log d(prog.session());
        d.show();
        d.cbName->setEditText(QStringLiteral("admin"));
        d.edPassword->setText(QStringLiteral("qorvk"));
        bool asked = false;
        // Cancelling the change dialog rejects the whole login.
        whenShown<Tfrm_newmm>([&asked](Tfrm_newmm& c) {
            asked = true;
            c.btCancel->click();
        });
        d.btLogin->click();
        EXPECT_TRUE(asked);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.isVisible());
        // Empty yfm and yfqx mean nobody was logged in.
        EXPECT_TRUE(app().yfm.isEmpty());
        EXPECT_TRUE(app().yfqx.isEmpty());
    }
    // The rules, then a new password: the login goes on; the old one is gone.
    {
        Tfrm_log d(prog.session());
        d.show();
        d.cbName->setEditText(QStringLiteral("admin"));
        d.edPassword->setText(QStringLiteral("qorvk"));
        QStringList said;
        whenShown<Tfrm_newmm>([this, &said](Tfrm_newmm& c) {
            // The first two tries are five characters and refused as too short. The third pair
            // does not match. After each one the dialog stays open.
            const struct { const char* a; const char* b; } tries[] = {{"short", "short"}, {"qorvk", "qorvk"}, {"abcdef", "abcdeg"}};
            for (const auto& t : tries) {
                c.edNew->setText(QString::fromUtf8(t.a));
                c.edAgain->setText(QString::fromUtf8(t.b));
                c.btOk->click();
                // The message is read inside the callback while the dialog is still open. It is
                // compared after the login returns.
                said << msg.lastText();
                EXPECT_TRUE(c.isVisible());
            }
            c.edNew->setText(QStringLiteral("garden-77"));
            c.edAgain->setText(QStringLiteral("garden-77"));
            // A valid new password closes the dialog, and the login goes on to Accepted.
            c.btOk->click();
        });
        d.btLogin->click();
        EXPECT_EQ(said, (QStringList{newPasswordMessage(NewPassword::TooShort), newPasswordMessage(NewPassword::TooShort),
                                     newPasswordMessage(NewPassword::Mismatch)}));
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(app().yfm, QStringLiteral("admin"));
    }
    // The built-in password is gone, and the new one needs no further change.
    EXPECT_EQ(checkLogin(prog.db(), QStringLiteral("admin"), QStringLiteral("qorvk")), LoginResult::WrongPassword);
    EXPECT_FALSE(passwordChangeRequired(prog.db(), QStringLiteral("admin"), QStringLiteral("garden-77")));
}

// A password given to bob by an administrator must be changed. An administrator marked as giving a
// password to themselves is not asked.
TEST_F(FirstStart, APasswordAnAdministratorGaveIsChangedAtTheNextLogin) {
    UserRecord bob;
    bob.yfm = QStringLiteral("bob");
    ASSERT_EQ(saveUser(prog.db(), bob, QStringLiteral("given-1")), SaveUserResult::Saved);
    markPasswordGiven(prog.db(), QStringLiteral("bob"), QStringLiteral("admin"));
    // An administrator setting an own password is not asked again.
    markPasswordGiven(prog.db(), QStringLiteral("admin"), QStringLiteral("admin"));
    EXPECT_FALSE(passwordChangeRequired(prog.db(), QStringLiteral("admin"), QStringLiteral("not-the-built-in")));
    EXPECT_TRUE(passwordChangeRequired(prog.db(), QStringLiteral("bob"), QStringLiteral("given-1")));
    // The same password again is refused; another one clears the flag.
    EXPECT_EQ(setNewPassword(prog.db(), QStringLiteral("bob"), QStringLiteral("given-1"), QStringLiteral("given-1"),
                             QStringLiteral("given-1")),
              NewPassword::SameAsOld);
    EXPECT_TRUE(passwordChangeRequired(prog.db(), QStringLiteral("bob"), QStringLiteral("given-1")));
    EXPECT_EQ(setNewPassword(prog.db(), QStringLiteral("bob"), QStringLiteral("given-1"), QStringLiteral("bobs-own"),
                             QStringLiteral("bobs-own")),
              NewPassword::Ok);
    EXPECT_FALSE(passwordChangeRequired(prog.db(), QStringLiteral("bob"), QStringLiteral("bobs-own")));
    EXPECT_EQ(checkLogin(prog.db(), QStringLiteral("bob"), QStringLiteral("bobs-own")), LoginResult::Ok);
}

TEST_F(FirstStart, TheAssistantIsReachedLaterFromTheSystemPanelAfterThePasswordAgain) {
    // The szxd panel entry needs the 数据管理 right and asks for the password again.
    EXPECT_TRUE(isWired(QStringLiteral("szxd")));
    EXPECT_EQ(accessOf(QStringLiteral("szxd")).permission, QStringLiteral("数据管理"));
    EXPECT_TRUE(accessOf(QStringLiteral("szxd")).passwordAgain);
    // login() itself accepts the built-in password. The forced change belongs to the login dialog.
    ASSERT_EQ(login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2026, 8, 25)), LoginResult::Ok);
    Tfrm_main w(prog.session());
    QPushButton* b = w.panelButton(QStringLiteral("设置向导"));
    ASSERT_NE(b, nullptr);
    int asked = 0;
    // The re-entry hook counts calls and refuses, so the click must open nothing.
    app().passwordReentry = test::passwordReentry([&asked](QWidget*) { ++asked; return false; });
    b->click();  // refused at the password: nothing opens
    EXPECT_EQ(asked, 1);
    bool opened = false;
    // This time the hook accepts. whenShown is armed before the click because the assistant opens
    // modally.
    app().passwordReentry = test::passwordReentry([&asked](QWidget*) { ++asked; return true; });
    whenShown<Tfrm_szxd>([&opened](Tfrm_szxd& d) {
        opened = true;
        d.btClose->click();
    });
    b->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(asked, 2);
    // Reset so this hook does not carry into later tests that share app().
    app().passwordReentry.reset();
}

TEST_F(FirstStart, OnlyASuperAdministratorSetsTheAdministratorsPasswordThere) {
    UserRecord mgr;
    mgr.yfm = QStringLiteral("mgr");
    // A 普通管理员 account may open the assistant but not set the administrator's password.
    mgr.yflb = QStringLiteral("普通管理员");
    ASSERT_EQ(saveUser(prog.db(), mgr, QStringLiteral("mgr-pass")), SaveUserResult::Saved);
    ASSERT_EQ(login(app(), QStringLiteral("mgr"), QStringLiteral("mgr-pass"), QDate(2026, 8, 25)), LoginResult::Ok);
    Tfrm_szxd d(prog.session());
    d.goToPage(Tfrm_szxd::PasswordPage);
    // On the password page the field and Next are disabled while Skip stays enabled, so such a
    // user can still pass the page.
    EXPECT_FALSE(d.edNewPassword->isEnabled());
    EXPECT_FALSE(d.btNext->isEnabled());
    EXPECT_TRUE(d.btSkip->isEnabled());
    ASSERT_EQ(login(app(), QStringLiteral("admin"), QStringLiteral("qorvk"), QDate(2026, 8, 25)), LoginResult::Ok);
    // A second assistant is built after logging in as admin, rather than reusing d.
    Tfrm_szxd byAdmin(prog.session());
    byAdmin.goToPage(Tfrm_szxd::PasswordPage);
    EXPECT_TRUE(byAdmin.edNewPassword->isEnabled());
    EXPECT_TRUE(byAdmin.btNext->isEnabled());
}
