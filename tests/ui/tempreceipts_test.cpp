// Temporary receipts driven offscreen through the editor on a real database:
// new and existing pupils, the discount, templates, a failed save, and the
// receipt numbers shared with fee payments.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>

#include "kit/frm_findye.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "fees/payments.h"
#include "fees/ways.h"
#include "support/testsupport.h"
#include "tempreceipts/ui/frm_lssjedit.h"
#include "tempreceipts/tempreceipts.h"

using namespace xm;

namespace {

class TempReceiptTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        Database& db = prog.db();
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('大一班','大班')");
        db.exec("insert into yeda(xh,xm,xb,nj,bj,bm,isly) values('20140007','李四','女','大班','大一班','ls',0)");
        prog.session().tempReceiptPrinter = test::tempReceiptPrinter([this](const QString& lsh) { printed << lsh; });
        // The child picker: the search typed, the first child chosen (closed
        // without a choice when the search finds nobody).
        prog.session().modalRunner = test::modalRunner([this](QDialog& dialog) {
            auto& d = dynamic_cast<Tfrm_findye&>(dialog);
            d.search->setText(pickText);
            d.runSearch();
            if (d.grid->rowCount() == 0) {
                d.reject();
                return;
            }
            d.confirm();
        });
        editor = std::make_unique<Tfrm_lssjedit>(prog.session());
    }
    void TearDown() override {
        editor.reset();
        prog.session().clock.fix(std::nullopt);
    }
    int count(const QString& sql, const Params& p = {}) { return prog.db().scalar(sql, p).toInt(); }

    test::TempProgram prog;
    ScriptedMessenger msgs{prog.session()};
    std::unique_ptr<Tfrm_lssjedit> editor;
    QStringList printed;
    QString pickText = "ls";
};

TEST_F(TempReceiptTest, NewPupilCreatesTheChildAndBooksThePaymentUnderOneNumber) {
    editor->xmEdit->setText("王小明");
    editor->sjEdit->setText("13900001111");
    editor->setLineText(0, "书包", "30");
    editor->setLineText(1, "校服", "120");
    editor->setLineText(2, "空白行", "0");  // content but no amount: neither in sfnr nor a line
    EXPECT_EQ(editor->dueEdit->text(), "150");
    EXPECT_EQ(editor->ssjeEdit->text(), "150");
    ASSERT_TRUE(editor->saveReceipt(true)) << msgs.texts().join("|").toStdString();
    EXPECT_TRUE(msgs.contains("缴费已成功！"));
    const QString lsh = editor->lastLsh;
    EXPECT_EQ(lsh, "20150300001");
    EXPECT_EQ(printed, QStringList{lsh});

    Database& db = prog.db();
    const auto child = db.queryOne("select * from yeda where xm='王小明'");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->text("bj"), "新生班级");
    EXPECT_EQ(child->text("nj"), "新生年级");
    EXPECT_EQ(child->text("xh"), "20150001");
    EXPECT_EQ(child->text("rysj"), "2015-03-10");
    EXPECT_EQ(child->text("sj"), "13900001111");

    const auto pay = db.queryOne("select * from jfjl where lsh=?", {lsh});
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->text("djlb"), "2");
    EXPECT_EQ(pay->text("xh"), "20150001");
    EXPECT_EQ(pay->text("jsf"), "否");
    EXPECT_EQ(pay->text("jfy"), "2015");
    EXPECT_EQ(pay->text("jfm"), "3");
    EXPECT_EQ(pay->money("jfje"), Money::fromYuan(150));
    EXPECT_EQ(pay->money("ssje"), Money::fromYuan(150));
    const auto rec = db.queryOne("select * from lssjb where lsh=?", {lsh});
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->text("sfnr"), "书包:30元;校服:120元;");
    EXPECT_EQ(rec->text("xslb"), "新生");
    const QVector<Row> lines = db.query("select * from jflsb where lsh=? order by id", {lsh});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text("jfxm"), "书包");
    EXPECT_EQ(lines[1].money("jfje"), Money::fromYuan(120));
    for (const Row& l : lines) {
        EXPECT_EQ(l.text("xh"), "20150001");
        EXPECT_EQ(l.text("sfbm"), "lssj");
        EXPECT_EQ(l.text("jflb"), "1");
    }
    // Ready for the next receipt: the lines stay, the name goes.
    EXPECT_TRUE(editor->xmEdit->text().isEmpty());
    EXPECT_EQ(editor->gridLines()[1].content, "校服");
}

// The roll shows the print time with two-digit minutes and seconds.
TEST_F(TempReceiptTest, TheRollShowsThePrintTimeToTheSecond) {
    prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(9, 5, 7)));
    editor->xmEdit->setText("王小明");
    editor->setLineText(0, "书包", "30");
    ASSERT_TRUE(editor->saveReceipt(false)) << msgs.texts().join("|").toStdString();
    IniFile& ini = app().settings();
    ini.writeBool("print", "print_fx", true);
    ini.writeInteger("print", "print_zs", 1);
    ReceiptJob job;
    QString error;
    ASSERT_TRUE(lssj::prepareReceipts(prog.db(), ini, prog.path(), editor->lastLsh, &job, &error)) << error.toStdString();
    ASSERT_FALSE(job.receipts.isEmpty());
    EXPECT_EQ(job.receipts[0].text("dysj"), "2015-3-10 09:05:07");
}

// Every way the office takes is offered beside 现金 and 刷卡 and stored with
// the receipt, printed on it when not cash, and kept in a template; a
// template of the older program (true/false only) still reads. The ways the
// office does not take are not offered.
TEST_F(TempReceiptTest, EveryWayOfPaymentTheOfficeTakesIsOffered) {
    ASSERT_EQ(editor->wayButtons.size(), 5);
    QStringList offered;
    for (QRadioButton* b : editor->wayButtons)
        if (!b->isHidden()) offered << b->text();
    EXPECT_EQ(offered, paymentWays());
    EXPECT_TRUE(editor->rbCash->isChecked());
    editor->xmEdit->setText("王小明");
    editor->setLineText(0, "书包", "30");
    editor->wayButtons[3]->setChecked(true);  // 支付宝
    ASSERT_TRUE(editor->saveReceipt(false)) << msgs.texts().join("|").toStdString();
    EXPECT_EQ(prog.db().scalar("select jffs from jfjl where lsh=?", {editor->lastLsh}).toString(), "支付宝");
    IniFile& ini = app().settings();
    ini.writeBool("print", "print_fx", true);
    ini.writeInteger("print", "print_zs", 1);
    ReceiptJob job;
    QString error;
    ASSERT_TRUE(lssj::prepareReceipts(prog.db(), ini, prog.path(), editor->lastLsh, &job, &error)) << error.toStdString();
    ASSERT_FALSE(job.receipts.isEmpty());
    EXPECT_EQ(job.receipts[0].text("xjzl"), "缴费方式：支付宝");

    // A template keeps the way; the older file's false reads as 刷卡.
    editor->askTemplateName = [](QWidget*) -> std::optional<QString> { return QStringLiteral("转账"); };
    editor->wayButtons[4]->setChecked(true);  // 银行转账
    editor->saveTemplate();
    const QString file = prog.file("config/转账.ls");
    EXPECT_FALSE(IniFile(file).readBool("sffs", "value", true));
    editor->rbCash->setChecked(true);
    ASSERT_TRUE(editor->openTemplateFile(file));
    EXPECT_TRUE(editor->wayButtons[4]->isChecked());
    IniFile older(file);
    older.writeString("sffs", "fkfs", "");
    older.save();
    ASSERT_TRUE(editor->openTemplateFile(file));
    EXPECT_TRUE(editor->rbCard->isChecked());

    // An office taking cash and transfers only.
    setWaysInUse(ini, {QStringLiteral("现金"), QStringLiteral("银行转账")});
    lssj::rememberTemplate(ini, QString());  // no template opened at the start
    editor = std::make_unique<Tfrm_lssjedit>(prog.session());
    offered.clear();
    for (QRadioButton* b : editor->wayButtons)
        if (!b->isHidden()) offered << b->text();
    EXPECT_EQ(offered, (QStringList{"现金", "银行转账"}));
}

TEST_F(TempReceiptTest, OldPupilBooksThePickedChildsNumberAndCreatesNoChild) {
    const int children = count("select count(*) from yeda");
    editor->typeCombo->setCurrentIndex(1);
    editor->typeChosen(1);  // as the user choosing 老生: the picker opens
    EXPECT_EQ(editor->xmEdit->text(), "李四");
    EXPECT_EQ(editor->oldxh, "20140007");
    EXPECT_EQ(editor->bjCombo->currentText(), "大一班");
    EXPECT_FALSE(editor->chkSaveNew->isChecked());
    editor->setLineText(0, "兴趣班", "200");
    ASSERT_TRUE(editor->saveReceipt(false)) << msgs.texts().join("|").toStdString();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(count("select count(*) from yeda"), children);
    EXPECT_EQ(prog.db().scalar("select xh from jfjl where lsh=?", {editor->lastLsh}).toString(), "20140007");
    EXPECT_EQ(prog.db().scalar("select xh from jflsb where lsh=?", {editor->lastLsh}).toString(), "20140007");
    EXPECT_TRUE(editor->oldxh.isEmpty());  // forgotten after the receipt

    // Without a picked child a 老生 receipt is refused.
    editor->xmEdit->setText("李四");
    EXPECT_FALSE(editor->saveReceipt(false));
    EXPECT_EQ(count("select count(*) from lssjb"), 1);
}

TEST_F(TempReceiptTest, DiscountFollowsAndOvertypedAmountIsStored) {
    editor->xmEdit->setText("赵六");
    editor->setLineText(0, "特色课", "200");
    editor->zklEdit->setValue(8.5);
    EXPECT_EQ(editor->ssjeEdit->text(), "170");
    ASSERT_TRUE(editor->saveReceipt(false));
    const auto rec = prog.db().queryOne("select * from lssjb where lsh=?", {editor->lastLsh});
    EXPECT_EQ(rec->money("sfje"), Money::fromYuan(200));
    EXPECT_EQ(rec->money("ssje"), Money::fromYuan(170));
    EXPECT_DOUBLE_EQ(rec->real("zkl"), 8.5);

    editor->xmEdit->setText("赵七");
    editor->ssjeEdit->setText("160");
    ASSERT_TRUE(editor->saveReceipt(false));
    EXPECT_EQ(prog.db().queryOne("select ssje from jfjl where lsh=?", {editor->lastLsh})->money("ssje"),
              Money::fromYuan(160));

    // Nothing received, no name: refused with the messages, nothing written.
    const int before = count("select count(*) from jfjl");
    editor->xmEdit->setText("赵八");
    editor->ssjeEdit->setText("0");
    EXPECT_FALSE(editor->saveReceipt(false));
    EXPECT_EQ(msgs.lastText(), "收费金额不能为0");
    editor->xmEdit->setText("  ");
    editor->ssjeEdit->setText("10");
    EXPECT_FALSE(editor->saveReceipt(false));
    EXPECT_EQ(msgs.lastText(), "幼儿姓名不能为空");
    EXPECT_EQ(count("select count(*) from jfjl"), before);
}

TEST_F(TempReceiptTest, TemplateSavedAndReopenedKeepsEntriesTheGridNoLongerHas) {
    QString answer = "开学";
    editor->askTemplateName = [&](QWidget*) -> std::optional<QString> { return answer; };
    editor->setLineText(0, "书包", "30");
    editor->setLineText(1, "校服", "120");
    editor->zklEdit->setValue(9);
    editor->rbCard->setChecked(true);
    editor->saveTemplate();
    EXPECT_EQ(msgs.lastText(), "模板文件保存成功。");
    const QString file = prog.file("config/开学.ls");
    ASSERT_TRUE(QFile::exists(file));

    // The grid no longer has 书包; saving again keeps it in the file.
    editor->setLineText(0, "", "");
    editor->setLineText(1, "校服", "130");
    editor->saveTemplate();
    IniFile ini(file);
    EXPECT_EQ(ini.readString("sfxm", "书包"), "30");
    EXPECT_EQ(ini.readString("sfxm", "校服"), "130");

    answer = "  ";
    editor->saveTemplate();
    EXPECT_EQ(msgs.lastText(), "模板文件名不能为空！");

    // A new editor opens the remembered template.
    editor.reset();
    EXPECT_EQ(prog.db().scalar("select count(*) from lssjb").toInt(), 0);
    editor = std::make_unique<Tfrm_lssjedit>(prog.session());
    EXPECT_EQ(editor->templateName, "开学.ls");
    EXPECT_EQ(editor->gridLines()[0].content, "书包");
    EXPECT_EQ(editor->gridLines()[1].amountText, "130");
    EXPECT_DOUBLE_EQ(editor->zklEdit->value(), 9);
    EXPECT_TRUE(editor->rbCard->isChecked());
    EXPECT_EQ(editor->dueEdit->text(), "160");
    EXPECT_EQ(editor->ssjeEdit->text(), "144");
}

TEST_F(TempReceiptTest, AFailureWhileSavingLeavesNoRowOfThatReceipt) {
    // The database refuses the second line of the receipt.
    prog.db().exec("create trigger refuse_line before insert on jflsb when new.jfxm='坏' "
                   "begin select raise(abort,'line refused'); end");
    const int children = count("select count(*) from yeda");
    editor->xmEdit->setText("钱一");
    editor->setLineText(0, "书包", "30");
    editor->setLineText(1, "坏", "20");
    EXPECT_FALSE(editor->saveReceipt(false));
    EXPECT_TRUE(msgs.lastText().contains("line refused")) << msgs.lastText().toStdString();
    EXPECT_EQ(count("select count(*) from yeda"), children);
    EXPECT_EQ(count("select count(*) from lssjb"), 0);
    EXPECT_EQ(count("select count(*) from jfjl"), 0);
    EXPECT_EQ(count("select count(*) from jflsb"), 0);
}

TEST_F(TempReceiptTest, TemporaryReceiptAndFeePaymentGetConsecutiveNumbers) {
    Payment p;
    p.xh = "20140007";
    p.year = 2015;
    p.month = 3;
    p.due = p.received = Money::fromYuan(100);
    p.lines << PaymentLine{"001", "保育费", Money::fromYuan(100)};
    EXPECT_EQ(recordPayment(prog.db(), p), "20150300001");
    editor->xmEdit->setText("孙二");
    editor->setLineText(0, "书包", "30");
    ASSERT_TRUE(editor->saveReceipt(false));
    EXPECT_EQ(editor->lastLsh, "20150300002");
    p.month = 4;  // March's childcare fee is paid
    EXPECT_EQ(recordPayment(prog.db(), p), "20150300003");
}

}  // namespace
