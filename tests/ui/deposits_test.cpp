// Deposits driven offscreen through the deposit dialog and the deposits
// screen on a real database: taking with the receipt's print count, reprints,
// the refund and the lists, and the deposits that are refused.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include "kit/rowsmodel.h"
#include "common/clock.h"
#include "deposits/deposits.h"
#include "deposits/yjreceipt.h"
#include "deposits/ui/frm_yjedit.h"
#include "deposits/ui/frm_yjgl.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class DepositTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        prog.session().settings().writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        Database& db = prog.db();
        db.exec("insert into nj(njmc) values('大班')");
        db.exec("insert into bj(bjmc,njmc) values('大一班','大班')");
        db.exec("insert into yeda(xh,xm,xb,nj,bj,bm,isly,yjf) values('20150001','张三','男','大班','大一班','zs',0,'否')");
        db.exec("insert into yeda(xh,xm,xb,nj,bj,bm,isly,yjf) values('20150002','李四','女','大班','大一班','ls',0,'')");
        db.exec("insert into yeda(xh,xm,xb,nj,bj,bm,isly,yjf) values('20150003','王五','男','大班','大一班','ww',1,'否')");
        prog.session().reportPrinter = test::reportPrinter([this](const report::Report& r, QWidget*) {
            shownCounts << r.text("pcount");
            amounts << r.text("je") + "|" + r.text("dx");
            return confirmPrint;
        });
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    // The dialog on class 大一班 with the child xh clicked.
    std::unique_ptr<Tfrm_yjedit> dialogFor(const QString& xh) {
        auto d = std::make_unique<Tfrm_yjedit>(prog.session());
        d->ComboBox1->setCurrentText("大一班");
        d->listClass();
        d->selectChild(xh);
        return d;
    }
    QStringList column(const Tfrm_yjgl& s, int c) {
        QStringList out;
        for (int r = 0; r < s.model->rowCount(); ++r) out << s.model->text(r, c);
        return out;
    }

    test::TempProgram prog;
    ScriptedMessenger msgs{prog.session()};
    QStringList shownCounts, amounts;
    bool confirmPrint = true;
};

TEST_F(DepositTest, TakingPrintsCountOneAndReprintsCountOnlyWhenPrinted) {
    auto d = dialogFor("20150001");
    EXPECT_TRUE(d->sRadioButton2->isChecked());
    d->sCurrencyEdit1->setValue(500);
    ASSERT_TRUE(d->save(true)) << msgs.texts().join("|").toStdString();
    EXPECT_TRUE(msgs.contains("登记押金成功！"));
    const QString lsh = d->lastLsh;
    EXPECT_EQ(lsh, "20150001");
    EXPECT_EQ(shownCounts, QStringList{"第 1 次打印"});
    EXPECT_EQ(amounts, QStringList{"金额：500|大写：伍佰元整"});
    EXPECT_EQ(deposits::printCount(prog.db(), lsh), 1);
    EXPECT_EQ(prog.db().scalar("select yjf from yeda where xh='20150001'").toString(), "是");
    // The dialog now offers the refund of that deposit, not a second deposit.
    EXPECT_TRUE(d->sRadioButton3->isChecked());
    EXPECT_EQ(d->sCurrencyEdit1->value(), 500);

    EXPECT_TRUE(reprintyj(prog.session(), lsh));
    EXPECT_EQ(shownCounts.last(), "第 2 次打印");
    EXPECT_EQ(deposits::printCount(prog.db(), lsh), 2);

    confirmPrint = false;  // the printer dialog is cancelled
    EXPECT_FALSE(reprintyj(prog.session(), lsh));
    EXPECT_EQ(shownCounts.last(), "第 3 次打印");
    EXPECT_EQ(deposits::printCount(prog.db(), lsh), 2);
}

TEST_F(DepositTest, RefundShowsRefundedWithZeroAndListsTheChildWithoutDepositAgain) {
    auto d = dialogFor("20150002");
    d->sCurrencyEdit1->setValue(800);
    ASSERT_TRUE(d->save(false));
    Tfrm_yjgl screen(prog.session());
    screen.showWithout();
    EXPECT_EQ(column(screen, 1), QStringList{"20150001"});  // 王五 has left: never listed

    d->selectChild("20150002");
    ASSERT_TRUE(d->sRadioButton3->isChecked());
    d->sRadioButton4->setChecked(true);  // 中途离园
    ASSERT_TRUE(d->save(false));
    EXPECT_TRUE(msgs.contains("退押金成功！"));

    screen.showAll();
    ASSERT_EQ(screen.model->rowCount(), 1);
    EXPECT_EQ(screen.model->text(0, 6), "退押金");
    EXPECT_EQ(screen.model->text(0, 5), "0");
    const auto row = prog.db().queryOne("select * from yjgl where xh='20150002'");
    EXPECT_EQ(row->money("ytje"), Money::fromYuan(800));
    EXPECT_EQ(row->text("yjyy"), "中途离园");
    EXPECT_EQ(row->text("bz"), "\n\r2015-03-10入园押金:800元\n\r2015-03-10退押金:800元");
    screen.showWithout();
    EXPECT_EQ(column(screen, 1), (QStringList{"20150001", "20150002"}));
    EXPECT_EQ(screen.bblb, 1);
}

TEST_F(DepositTest, DepositWithoutChildOrWithoutAmountIsRefused) {
    auto d = std::make_unique<Tfrm_yjedit>(prog.session());
    d->childClicked(-1);  // nobody chosen
    d->sCurrencyEdit1->setValue(500);
    EXPECT_FALSE(d->save(false));
    EXPECT_EQ(msgs.lastText(), "请先在列表中选择幼儿！");

    d = dialogFor("20150001");
    d->sCurrencyEdit1->setValue(0);
    EXPECT_FALSE(d->save(true));
    EXPECT_EQ(msgs.lastText(), "押金金额必须大于0！");
    EXPECT_EQ(prog.db().scalar("select count(*) from yjgl").toInt(), 0);
    EXPECT_EQ(prog.db().scalar("select yjf from yeda where xh='20150001'").toString(), "否");
    EXPECT_TRUE(shownCounts.isEmpty());
}

}  // namespace
