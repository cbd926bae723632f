// The child record editor offscreen on a real database: its three modes, the
// save checks, the identity-number rule, the fee-item list and the photo.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "children/ui/frm_yeedit.h"
#include "children/yeedit.h"
#include "common/clock.h"
#include "services/head.h"
#include "db/database.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Each test gets a fresh temporary program with its own database, and a scripted messenger that
// records every message the dialog shows instead of displaying it.
class YeeditTest : public ::testing::Test {
protected:
    // Seeds two grades, three classes (two of them in 小班) and four fee items, so that 小班 sees 001,
    // the all-grades 002 and its own 002, while 大班 sees 003 and the all-grades 002.
    void SetUp() override {
        test::ensureApp();
        // The clock is fixed so that the generated child numbers checked below, such as 20150001,
        // do not depend on the day the tests run.
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        Database& db = prog.db();
        db.exec("insert into nj(njmc) values('小班')");
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('小一班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('小二班','小班')");
        db.exec("insert into bj(bjmc,njmc) values('大一班','大班')");
        // Every item is a monthly fee of 100 yuan, and its last value is the grade it belongs to;
        // passing the text as QString keeps the Chinese intact in the bound parameters.
        auto item = [&](const char* code, const char* name, const char* grade) {
            db.exec("insert into sfxm(sfbm,sfxm,sflx,sfje,yybj) values(?,?,?,?,?)",
                    {QString::fromUtf8(code), QString::fromUtf8(name), QStringLiteral("月"),
                     QVariant::fromValue(Money::fromYuan(100)), QString::fromUtf8(grade)});
        };
        item("001", "保育费", "小班");
        item("002", "伙食费", "全部年级");
        item("003", "校车费", "大班");
        // Together with 002 for all grades, this lets the tests show that two ticked rows with one
        // code are stored as that code only once.
        item("002", "伙食费(二)", "小班");  // same code twice
    }
    // edits and xh must be set before prepare(), which loads the record and sets up the form for
    // the mode: 1 adds a new child, 2 changes one and 3 only shows one.
    std::unique_ptr<Tfrm_yeedit> newDialog(int mode, const QString& xh = {}) {
        auto d = std::make_unique<Tfrm_yeedit>(app());
        d->edits = mode;
        d->xh = xh;
        d->prepare();
        return d;
    }
    // Fills every field the save checks demand with valid values; 小一班 is one of 小班's classes.
    void fill(Tfrm_yeedit& d, const QString& name) {
        d.username->setText(name);
        d.csny->setText("2011-05-06");
        d.nj->setEditText("小班");
        d.bj->setEditText("小一班");
        d.mq->setText("张父");
        d.sj->setText("13900000000");
    }
    // Gathers the codes from column 1 of the rows that are not hidden, in row order, so duplicates
    // stay visible.
    QStringList visibleCodes(Tfrm_yeedit& d) {
        QStringList r;
        for (int i = 0; i < d.jfgrid->rowCount(); ++i)
            if (!d.jfgrid->isRowHidden(i)) r << d.jfgrid->item(i, 1)->text();
        return r;
    }
    // Column 6 holds the tick that includes a fee item in the child's sfgl list.
    void setTicks(Tfrm_yeedit& d, bool on) {
        for (int i = 0; i < d.jfgrid->rowCount(); ++i) d.jfgrid->item(i, 6)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Stores a child straight through insertChild, without the dialog. ASSERT_EQ inside this void
    // helper only leaves the helper, so the calling test carries on.
    void addChild(const QString& xh, const QString& sfgl) {
        ChildRecord r;
        r.xh = xh;
        r.xm = "李四";
        r.csny = "2011-01-02";
        r.rysj = "2014-09-01";
        r.nj = "小班";
        r.bj = "小二班";
        r.mq = "李父";
        r.sj = "138";
        r.xb = "男";
        r.dzf = "否";
        r.zkl = 8.5;
        r.sfgl = sfgl;
        ASSERT_EQ(insertChild(prog.db(), r, nullptr), 1);
    }
    test::TempProgram prog;
    // Bound to the program's session, so that the dialog's messages land here and not in a real
    // message box.
    ScriptedMessenger msg{prog.session()};
};

// Each step fixes the field the last save complained about and expects the next complaint. This
// proves the checks run in a fixed order and that savexx stops with exactly one message at the
// first failure.
TEST_F(YeeditTest, SaveChecksInOrder) {
    auto d = newDialog(1);
    struct Step { std::function<void()> fix; QString message; };
    const Step steps[] = {
        {[] {}, "幼儿姓名不能为空！"},
        {[&] { d->username->setText("  王小明 "); }, "幼儿生日不能为空！"},
        {[&] { d->csny->setText("2011-05-06"); }, "幼儿所在年级不能为空！"},
        {[&] { d->nj->setEditText("小班"); }, "幼儿所在班级不能为空！"},
        {[&] { d->bj->setEditText("小一班"); }, "幼儿家长姓名不能为空！"},
        {[&] { d->mq->setText("王父"); }, "幼儿家长联系电话不能为空！"},
        {[&] { d->sj->setText("   "); }, "幼儿家长联系电话不能为空！"},
    };
    // The fixes build on each other, so the steps must run in array order on the same dialog.
    for (const Step& s : steps) {
        s.fix();
        // Cleared so that shown() holds only the messages of this one save.
        msg.clear();
        d->savexx();
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_EQ(msg.shown()[0].text, s.message);
        EXPECT_EQ(msg.shown()[0].caption, "操作提示");
    }
    // None of the refused saves may have written a row.
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 0);
    // A date that is not a date is refused and nothing is stored.
    d->sj->setText("139");
    // Every required field is now filled, so only the impossible date is left to refuse. It gets
    // the caption 错误, not the 操作提示 of a missing field.
    d->csny->setText("2011-13-45");
    msg.clear();
    d->savexx();
    EXPECT_EQ(msg.shown().last().caption, "错误");
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 0);
}

TEST_F(YeeditTest, NewChildrenOneAfterAnother) {
    auto d = newDialog(1);
    // The number of the first child, taken while the table is still empty.
    EXPECT_EQ(d->userxh->text(), "20150001");
    EXPECT_EQ(d->jfgrid->rowCount(), 0);  // until a grade is chosen
    // Choosing a grade fills the class list with its two classes and shows the grade's own fee
    // items together with the all-grades one.
    d->nj->setCurrentText("小班");
    EXPECT_EQ(d->bj->count(), 2);
    EXPECT_EQ(visibleCodes(*d), (QStringList{"001", "002", "002"}));
    // The apostrophe checks that the name reaches the database unchanged by any quoting.
    fill(*d, "O'Neil 张");
    // lr checked is stored as 男 in xb.
    d->lr->setChecked(true);
    d->kqid->setText("K9");
    d->zkl->setValue(5.8);
    d->savexx();
    EXPECT_EQ(msg.lastText(), "新增幼儿保存成功！");
    EXPECT_EQ(msg.shown().last().caption, "信息提示");
    // queryOne returns an empty result when no row matches, so the ASSERT guards the dereferences
    // below.
    const auto row = prog.db().queryOne("select * from yeda where xh='20150001'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("xm"), "O'Neil 张");  // stored exactly as typed
    // bm is derived from the name by get_namepy, using the program's path.
    EXPECT_EQ(row->text("bm"), get_namepy("O'Neil 张", app().path));
    EXPECT_EQ(row->text("sfgl"), "001,002");  // each code once
    EXPECT_EQ(row->text("xb"), "男");
    EXPECT_EQ(row->text("csny"), "2011-05-06");
    // An entry date left empty is stored as NULL, not as an empty text.
    EXPECT_TRUE(row->isNull("rysj"));
    EXPECT_EQ(row->text("kqcode"), "K9");
    // With no choice made in new mode, all three flags are stored as 是.
    EXPECT_EQ(row->text("dzf") + row->text("ybf") + row->text("jkdaf"), "是是是");
    // Compared as float because 5.8 has no exact binary value.
    EXPECT_FLOAT_EQ(float(row->real("zkl")), 5.8f);
    EXPECT_TRUE(row->isNull("zp"));
    // Ready for the next child of the same class.
    EXPECT_EQ(d->userxh->text(), "20150002");
    EXPECT_EQ(d->username->text(), "");
    EXPECT_EQ(d->kqid->text(), "");
    EXPECT_EQ(d->zkl->value(), 0.0);
    EXPECT_EQ(d->nj->currentText(), "小班");
    EXPECT_EQ(d->bj->currentText(), "小一班");
    EXPECT_TRUE(d->lr->isChecked());
    EXPECT_EQ(d->jfgrid->rowCount(), 3);
    fill(*d, "第二个");
    // With every row unticked, sfgl is stored as an empty text.
    setTicks(*d, false);
    d->savexx();
    EXPECT_EQ(prog.db().scalar("select sfgl from yeda where xh='20150002'").toString(), "");
}

// Birth date comes from characters 7 to 14. Sex comes from the 17th: ...0047 has 4, which is even,
// so female; ...0079 has 7, which is odd, so male.
TEST_F(YeeditTest, IdentityNumberGivesBirthDateAndSex) {
    auto d = newDialog(1);
    struct Case { QString number; QString birth; bool male; bool error; };
    const Case cases[] = {
        {"110101199903050047", "1999-03-05", false, false},
        {"110101199903050079", "1999-03-05", true, false},
        {"1101012000123100X1", "2000-12-31", true, true},  // 17th not a digit: sex unchanged
    };
    // The cases share one dialog, so the third case's expected male is simply what the second case
    // left behind, because its X changes nothing.
    for (const Case& c : cases) {
        msg.clear();
        d->yesfzh->setText(c.number);
        // yesfzhExit is the handler run when the identity field is left; calling it directly
        // stands in for moving focus.
        d->yesfzhExit();
        EXPECT_EQ(d->csny->text(), c.birth) << c.number.toStdString();
        EXPECT_EQ(d->lr->isChecked(), c.male) << c.number.toStdString();
        EXPECT_EQ(!msg.shown().isEmpty(), c.error) << c.number.toStdString();
    }
    d->csny->setText("2010-01-01");
    d->yesfzh->setText("110101990305004");  // 15 characters: nothing changes
    d->yesfzhExit();
    EXPECT_EQ(d->csny->text(), "2010-01-01");
    // Not in view mode.
    addChild("20140001", "001");
    auto v = newDialog(3, "20140001");
    v->yesfzh->setText("110101199903050079");
    v->yesfzhExit();
    EXPECT_EQ(v->csny->text(), "2011-01-02");
}

TEST_F(YeeditTest, ChangeModeLoadsAndSaves) {
    addChild("20140001", "002");
    auto d = newDialog(2, "20140001");
    EXPECT_EQ(d->username->text(), "李四");
    EXPECT_EQ(d->csny->text(), "2011-01-02");
    EXPECT_EQ(d->rysj->text(), "2014-09-01");
    // The stored 男 and 否 come back as the matching radio buttons.
    EXPECT_TRUE(d->lr->isChecked());
    EXPECT_TRUE(d->dzfNo->isChecked());
    EXPECT_TRUE(d->ybf->isChecked());
    EXPECT_DOUBLE_EQ(d->zkl->value(), 8.5);
    EXPECT_EQ(d->nj->currentText(), "小班");
    EXPECT_EQ(d->nj->count(), 3);  // with 新生年级
    // sfgl 002 ticks both rows that carry code 002: the all-grades 伙食费 and 小班's 伙食费(二). Column 2
    // holds the item name.
    ASSERT_EQ(d->jfgrid->rowCount(), 3);
    QStringList ticked;
    for (int i = 0; i < 3; ++i)
        if (d->jfgrid->item(i, 6)->checkState() == Qt::Checked) ticked << d->jfgrid->item(i, 2)->text();
    EXPECT_EQ(ticked, (QStringList{"伙食费", "伙食费(二)"}));

    // Another grade: nothing is ticked until the user ticks again.
    d->nj->setCurrentText("大班");
    EXPECT_EQ(d->bj->count(), 1);
    d->bj->setCurrentText("大一班");
    for (int i = 0; i < d->jfgrid->rowCount(); ++i) EXPECT_EQ(d->jfgrid->item(i, 6)->checkState(), Qt::Unchecked);
    d->username->setText("李四四");
    // The saved row gets the new name, grade and an empty sfgl, and bm is derived again from the
    // new name.
    d->savexx();
    EXPECT_EQ(msg.lastText(), "幼儿信息更新保存成功！");
    // A successful change closes the dialog as Accepted, unlike new mode, which stays open.
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const auto row = prog.db().queryOne("select * from yeda where xh='20140001'");
    EXPECT_EQ(row->text("xm"), "李四四");
    EXPECT_EQ(row->text("nj"), "大班");
    EXPECT_EQ(row->text("sfgl"), "");
    EXPECT_EQ(row->text("bm"), get_namepy("李四四", app().path));

    // A child that is not there.
    msg.clear();
    // An unknown number shows a message and leaves the form empty. Saving it then fails as an
    // update, and no row is added, so the count stays at the one child.
    auto missing = newDialog(2, "nosuch");
    EXPECT_EQ(msg.lastText(), "查无幼儿信息！");
    EXPECT_EQ(missing->username->text(), "");
    fill(*missing, "幽灵");
    missing->savexx();
    EXPECT_EQ(msg.lastText(), "幼儿信息更新保存失败！");
    EXPECT_EQ(prog.db().scalar("select count(*) from yeda").toInt(), 1);
}

TEST_F(YeeditTest, ViewModeShowsOnlyChargedItemsReadOnly) {
    addChild("20140001", "001");
    auto d = newDialog(3, "20140001");
    // View mode shows only the items listed in the child's sfgl.
    EXPECT_EQ(visibleCodes(*d), QStringList{"001"});
    EXPECT_FALSE(d->btnSave->isEnabled());
    EXPECT_TRUE(d->username->isReadOnly());
    EXPECT_FALSE(d->nj->isEnabled());
    EXPECT_TRUE(d->zkl->isReadOnly());
    // The tick column cannot be changed by the user in view mode.
    for (int i = 0; i < d->jfgrid->rowCount(); ++i) EXPECT_FALSE(d->jfgrid->item(i, 6)->flags() & Qt::ItemIsUserCheckable);
    // A save in view mode stores nothing; the name stays as inserted.
    d->savexx();
    EXPECT_EQ(prog.db().scalar("select xm from yeda").toString(), "李四");
}

// Nothing of the view can be saved, so neither photo button is offered there;
// both are in the editor (the camera as long as a capture is wired).
TEST_F(YeeditTest, PhotoButtonsOnlyWhereThePhotoCanBeSaved) {
    addChild("20140001", "001");
    // Without a wired capturer, the camera check below would fail for a reason other than the
    // mode.
    ASSERT_TRUE(bool(prog.session().photoCapturer));
    for (int mode : {1, 2, 3}) {
        // Only modes 2 and 3 load a stored child; mode 1 starts a new one.
        auto d = newDialog(mode, mode == 1 ? QString() : QStringLiteral("20140001"));
        EXPECT_EQ(d->btnPhoto->isEnabled(), mode != 3) << mode;
        EXPECT_EQ(d->btnCamera->isEnabled(), mode != 3) << mode;
    }
}

TEST_F(YeeditTest, PhotoIsStoredAsJpeg) {
    QTemporaryDir dir;
    // 300 by 400 is larger than the 146 by 184 photo box.
    QImage big(300, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const QString file = dir.filePath("kid.jpg");
    ASSERT_TRUE(big.save(file, "JPEG"));

    auto d = newDialog(1);
    d->nj->setCurrentText("小班");
    ASSERT_TRUE(d->loadPictureFile(file));
    EXPECT_EQ(d->photo->pixmap().size(), QSize(146, 184));  // larger pictures are stretched to the box
    fill(*d, "照片");
    d->savexx();
    // The database keeps the full picture, not the copy scaled to the box.
    const QByteArray zp = prog.db().scalar("select zp from yeda where xh='20150001'").toByteArray();
    // Checks that the stored bytes begin the way a JPEG file does.
    ASSERT_TRUE(zp.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(zp, "JPEG").size(), QSize(300, 400));
    EXPECT_TRUE(d->picture().isNull());  // cleared for the next child

    // A small picture keeps its size; the change mode shows the stored one.
    QImage small(40, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    // setPicture shows a picture smaller than the box at its own size.
    d->setPicture(small);
    EXPECT_EQ(d->photo->pixmap().size(), QSize(40, 50));
    // A second dialog in change mode loads the photo that was just saved.
    auto e = newDialog(2, "20150001");
    EXPECT_EQ(e->picture().size(), QSize(300, 400));
}

// joinSfgl drops repeated codes but keeps the order in which each first appears, and joins them
// with commas; no codes give an empty text. splitSfgl splits on the commas.
TEST(SfglTest, JoinAndSplit) {
    EXPECT_EQ(joinSfgl({"001", "003", "001"}), "001,003");
    EXPECT_EQ(joinSfgl({}), "");
    EXPECT_EQ(splitSfgl("001,003"), (QStringList{"001", "003"}));
}

}  // namespace
