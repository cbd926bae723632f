// 收款对账, the screen: the review list of a statement (ticks, reasons, a line
// assigned by hand, a smaller amount only as an agreed discount), the ticked
// lines recorded away from the screen's thread, their receipts printed and
// saved; a bank's statement through a layout set up from the screen.
// XM_SCREENSHOT_DIR, when set, names the folder the picture of the review
// list (reconcile-review.png, for docs/reconcile.md) is written into, e.g.
//   XM_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x800x24'
//       build/tests/tests_ui_misc --gtest_filter='ReconcileScreen.*'
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "common/messages.h"
#include "common/scramble.h"
#include "db/database.h"
#include "kit/navigation.h"
#include "reconcile/ui/frm_dzgs.h"
#include "reconcile/ui/frm_skdz.h"
#include "services/session.h"
#include "support/smtpserver.h"
#include "support/statements.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class ReconcileScreen : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2026, 9, 20), QTime(10, 0)));
        prog.session().yfm = QStringLiteral("admin");
        prog.session().dwmc = QStringLiteral("欣苗幼儿园");
        test::addTransferFamilies(prog.db(), 8);
    }
    int count(const QString& sql) { return prog.db().scalar(sql).toInt(); }
    QString cell(const Tfrm_skdz& d, int row, int column) {
        const QTableWidgetItem* it = d.grid->item(row, column);
        return it ? it->text() : QString();
    }
    bool ticked(const Tfrm_skdz& d, int row) { return d.grid->item(row, Tfrm_skdz::Tick)->checkState() == Qt::Checked; }
    // The review row of the line whose transaction number is number.
    int rowOf(const Tfrm_skdz& d, const QString& number) {
        const reconcile::Reconciliation& r = d.reconciliation();
        for (const reconcile::LineMatch& m : r.matches)
            if (r.lineOf(m).number == number) return d.rowOfLine(m.line);
        return -1;
    }
    test::TempProgram prog;
};

test::BillLine billLine(const QString& number, const QString& payer, const QString& amount, const QString& remark) {
    test::BillLine l;
    l.time = QStringLiteral("2026-09-0%1 08:15:02").arg(1 + number.right(1).toInt() % 9);
    l.payer = payer;
    l.amount = amount;
    l.remark = remark;
    l.number = number;
    return l;
}

}  // namespace

TEST_F(ReconcileScreen, TheReviewListTicksExplainsAndRecordsWhatTheClerkChose) {
    ScriptedMessenger msg{prog.session()};
    // Under 综合统计, behind the fee collection's permission.
    EXPECT_TRUE(isWired(QStringLiteral("skdz")));
    EXPECT_EQ(accessOf(QStringLiteral("skdz")).permission, "收费管理");

    QVector<test::BillLine> lines = {
        billLine("W1", QStringLiteral("微信用户"), "785.50", QStringLiteral("九月学费 ") + test::familyCode(0)),
        billLine("W2", QStringLiteral("微信用户"), "785.50", test::familyCode(1)),
        billLine("W3", QStringLiteral("微信用户"), "700.00", test::familyCode(2)),
        billLine("W4", QStringLiteral("微信用户"), "900.00", test::familyCode(3)),
        billLine("W5", test::familyParentName(4), "785.50", QStringLiteral("学费")),
        billLine("W6", QStringLiteral("路人"), "785.50", QStringLiteral("九月")),
    };
    test::BillLine refund = billLine("W7", test::familyParentName(6), "785.50", QString());
    refund.status = QStringLiteral("已全额退款");
    lines << refund;
    const QString file = prog.file(QStringLiteral("微信支付账单.csv"));
    test::writeAll(file, test::weChatBill(lines));

    Tfrm_skdz d(prog.session());
    d.resize(1280, 640);
    ASSERT_TRUE(d.openStatement(file)) << qPrintable(msg.lastText());
    ASSERT_EQ(d.grid->rowCount(), 6);
    EXPECT_EQ(d.apartGrid->rowCount(), 1);
    EXPECT_EQ(d.apartGrid->item(0, 2)->text(), "退款");
    const int w1 = rowOf(d, "W1"), w3 = rowOf(d, "W3"), w4 = rowOf(d, "W4"), w5 = rowOf(d, "W5"), w6 = rowOf(d, "W6");
    // Exact matches come ticked; the others wait for the clerk, each with its reason.
    EXPECT_TRUE(ticked(d, w1));
    EXPECT_TRUE(ticked(d, rowOf(d, "W2")));
    EXPECT_FALSE(ticked(d, w3));
    EXPECT_FALSE(ticked(d, w5));
    EXPECT_EQ(cell(d, w1, Tfrm_skdz::Child), test::familyChildName(0));
    EXPECT_EQ(cell(d, w1, Tfrm_skdz::Month), "2026年9月");
    EXPECT_EQ(cell(d, w1, Tfrm_skdz::Due), "785.50");
    EXPECT_EQ(cell(d, w1, Tfrm_skdz::Kind), "相符");
    EXPECT_TRUE(cell(d, w1, Tfrm_skdz::Reason).contains(QStringLiteral("金额相符")));
    EXPECT_EQ(cell(d, w3, Tfrm_skdz::Kind), "建议");
    EXPECT_TRUE(cell(d, w3, Tfrm_skdz::Reason).contains(QStringLiteral("可按优惠收取")));
    EXPECT_EQ(cell(d, w4, Tfrm_skdz::Kind), "未匹配");
    EXPECT_EQ(cell(d, w5, Tfrm_skdz::Kind), "建议");
    EXPECT_TRUE(cell(d, w5, Tfrm_skdz::Reason).contains(test::familyParentName(4)));
    EXPECT_EQ(cell(d, w6, Tfrm_skdz::Kind), "未匹配");
    EXPECT_TRUE(d.lblSummary->text().contains(QStringLiteral("相符2笔，建议2笔，未匹配2笔"))) << qPrintable(d.lblSummary->text());

    // The picture of the review list for the guide.
    if (const QString dir = qEnvironmentVariable("XM_SCREENSHOT_DIR"); !dir.isEmpty()) {
        d.show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        QDir().mkpath(dir);
        EXPECT_TRUE(d.grab().save(QDir(dir).filePath(QStringLiteral("reconcile-review.png"))));
    }

    // More than due: not ticked, the reason said.
    msg.clear();
    d.grid->item(w4, Tfrm_skdz::Tick)->setCheckState(Qt::Checked);
    EXPECT_FALSE(ticked(d, w4));
    EXPECT_TRUE(msg.lastText().contains(QStringLiteral("这笔收款不能记录"))) << qPrintable(msg.lastText());
    // Less than due: ticked only when the clerk agrees to the discount.
    msg.answer(false);
    d.grid->item(w3, Tfrm_skdz::Tick)->setCheckState(Qt::Checked);
    EXPECT_FALSE(ticked(d, w3));
    EXPECT_TRUE(msg.lastText().contains(QStringLiteral("是否把差额85.5元按优惠收取"))) << qPrintable(msg.lastText());
    msg.answer(true);
    d.grid->item(w3, Tfrm_skdz::Tick)->setCheckState(Qt::Checked);
    EXPECT_TRUE(ticked(d, w3));
    EXPECT_EQ(cell(d, w3, Tfrm_skdz::Kind), "建议（优惠）");
    // The suggestion by the parent's name, ticked by the clerk.
    d.grid->item(w5, Tfrm_skdz::Tick)->setCheckState(Qt::Checked);
    EXPECT_TRUE(ticked(d, w5));
    // The unmatched line assigned by hand.
    ASSERT_TRUE(d.assignRow(w6, test::familyXh(7), QDate(2026, 9, 1)));
    EXPECT_EQ(cell(d, w6, Tfrm_skdz::Child), test::familyChildName(7));
    EXPECT_TRUE(cell(d, w6, Tfrm_skdz::Reason).contains(QStringLiteral("手工指定")));
    EXPECT_TRUE(ticked(d, w6));  // the amount is what is due
    EXPECT_TRUE(d.lblSummary->text().contains(QStringLiteral("已勾选5笔，合计3842元"))) << qPrintable(d.lblSummary->text());

    // 记录所选: away from this thread; the list then shows what was recorded.
    QSignalSpy finished(&d, &Tfrm_skdz::recordingFinished);
    msg.clear();
    msg.answer(true);
    d.btnRecord->click();
    ASSERT_TRUE(msg.shown().size() >= 1 && msg.shown().first().question);
    EXPECT_TRUE(msg.shown().first().text.contains(QStringLiteral("5笔收款（合计3842元）"))) << qPrintable(msg.shown().first().text);
    EXPECT_TRUE(finished.wait(60000));
    EXPECT_TRUE(msg.lastText().contains(QStringLiteral("已记录5笔收款，合计3842元"))) << qPrintable(msg.lastText());
    EXPECT_EQ(count("select count(*) from jfjl where jffs='微信'"), 5);
    EXPECT_EQ(count("select count(*) from dzjl"), 5);
    EXPECT_EQ(prog.db().scalar("select ssje from jfjl where xh=?", {test::familyXh(2)}).toLongLong(),
              Money::fromYuan(700).raw());
    ASSERT_EQ(d.recordedReceipts().size(), 5);
    EXPECT_EQ(cell(d, w1, Tfrm_skdz::Kind), "已记录");
    EXPECT_TRUE(cell(d, w1, Tfrm_skdz::Outcome).startsWith(QStringLiteral("已记录，小票号"))) << qPrintable(cell(d, w1, Tfrm_skdz::Outcome));
    EXPECT_EQ(cell(d, w4, Tfrm_skdz::Kind), "未匹配");
    EXPECT_FALSE(d.btnRecord->isEnabled());  // nothing ticked is left

    // The receipts: printed one by one, saved as one PDF.
    QStringList printed;
    prog.session().receiptPrinter = test::receiptPrinter([&](const QString& lsh) { printed << lsh; });
    d.printReceipts();
    EXPECT_EQ(printed, d.recordedReceipts());
    const QString pdf = prog.file(QStringLiteral("receipts.pdf"));
    ASSERT_TRUE(d.writeReceiptsPdf(pdf)) << qPrintable(msg.lastText());
    const QString text = test::pdfText(pdf);
    for (const QString& lsh : d.recordedReceipts()) EXPECT_TRUE(text.contains(lsh)) << qPrintable(lsh);

    // Opened again: every recorded line is done, none can be ticked.
    Tfrm_skdz again(prog.session());
    ASSERT_TRUE(again.openStatement(file));
    EXPECT_TRUE(again.lblSummary->text().contains(QStringLiteral("已记录5笔"))) << qPrintable(again.lblSummary->text());
    again.setTicked(rowOf(again, "W1"), true);
    EXPECT_FALSE(again.reconciliation().matches[rowOf(again, "W1")].ticked);
}

TEST_F(ReconcileScreen, ABankStatementIsReadThroughTheLayoutSetUpFromTheScreen) {
    ScriptedMessenger msg{prog.session()};
    const QString file = prog.file(QStringLiteral("bank.csv"));
    test::writeAll(file, QStringEncoder("GB18030").encode(
                             QStringLiteral("工商银行账户历史明细\n账号：6222,户名：欣苗幼儿园\n"
                                            "交易日期,摘要,借方发生额,贷方发生额,余额,对方户名,附言,交易流水号\n"
                                            "2026-09-06,转账,,785.50,1000.00,%1,学费,G1\n"
                                            "2026-09-07,汇款,,785.50,1785.50,张三,%2,G2\n"
                                            "2026-09-08,手续费,2.00,,1783.50,,手续费,G3\n")
                                 .arg(test::familyParentName(0), test::familyCode(1))));
    // The clerk sets the layout up in the dialog the screen offers.
    prog.session().modalRunner = std::make_unique<test::fake::ModalRunnerF>([](QDialog& dialog) {
        auto* g = dynamic_cast<Tfrm_dzgs*>(&dialog);
        ASSERT_TRUE(g);
        // The header row and the fields are guessed from the statement.
        EXPECT_EQ(g->sbHeader->value(), 3);
        EXPECT_EQ(g->cbDate->currentText(), "交易日期");
        EXPECT_EQ(g->cbCredit->currentText(), "贷方发生额");
        EXPECT_EQ(g->cbAmount->currentText(), "借方发生额");
        EXPECT_EQ(g->cbPayer->currentText(), "对方户名");
        EXPECT_EQ(g->cbRemark->currentText(), "附言");
        EXPECT_EQ(g->cbNumber->currentText(), "交易流水号");
        EXPECT_EQ(g->cbWay->currentText(), "银行转账");
        g->cbName->setEditText(QStringLiteral("工行"));
        EXPECT_TRUE(g->save());
        dialog.reject();
    });
    Tfrm_skdz d(prog.session());
    msg.answer(true);  // set up the layout now
    ASSERT_TRUE(d.openStatement(file)) << qPrintable(msg.lastText());
    EXPECT_EQ(d.cbFormat->currentText(), "工行");
    EXPECT_EQ(d.reconciliation().statement.way, "银行转账");
    ASSERT_EQ(d.grid->rowCount(), 2);
    EXPECT_EQ(d.apartGrid->rowCount(), 1);
    EXPECT_EQ(cell(d, rowOf(d, "G1"), Tfrm_skdz::Kind), "建议");  // by the parent's name
    EXPECT_EQ(cell(d, rowOf(d, "G2"), Tfrm_skdz::Kind), "相符");  // by the code
    // Saved in the database: every seat has it.
    const auto saved = reconcile::savedLayout(prog.db(), QStringLiteral("工行"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->credit, "贷方发生额");
}

TEST_F(ReconcileScreen, TheReceiptsOfTheLinesRecordedAreMailedToTheFamiliesWithAnAddress) {
    XM_NEED_SMTP_SERVER();
    ScriptedMessenger msg{prog.session()};
    const QString user = QStringLiteral("office@xinmiao.test"), password = QStringLiteral("pw-1");
    test::SmtpTestServer server(user, password);
    IniFile& ini = prog.session().settings();
    const QString pass = scramblePassphrase(ini);
    ini.writeString(QStringLiteral("email"), QStringLiteral("username"), Elah(user, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("userpaw"), Elah(password, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(server.port()));
    for (int i : {0, 2})
        prog.db().exec("update yeda set email=? where xh=?", {QStringLiteral("family%1@example.test").arg(i), test::familyXh(i)});
    const QString file = prog.file(QStringLiteral("alipay.csv"));
    test::writeAll(file, test::alipayBill({billLine("A1", QStringLiteral("王*"), "785.50", test::familyCode(0)),
                                           billLine("A2", QStringLiteral("王*"), "785.50", test::familyCode(1)),
                                           billLine("A3", QStringLiteral("王*"), "785.50", test::familyCode(2))}));
    Tfrm_skdz d(prog.session());
    ASSERT_TRUE(d.openStatement(file)) << qPrintable(msg.lastText());
    QSignalSpy recorded(&d, &Tfrm_skdz::recordingFinished);
    msg.answer(true);
    d.startRecording();
    ASSERT_TRUE(recorded.wait(60000));
    ASSERT_EQ(d.recordedReceipts().size(), 3);
    EXPECT_EQ(count("select count(*) from jfjl where jffs='支付宝'"), 3);

    msg.clear();
    QSignalSpy mailed(&d, &Tfrm_skdz::mailsFinished);
    d.mailReceipts();
    ASSERT_TRUE(mailed.wait(60000));
    EXPECT_TRUE(msg.texts().join('\n').contains(QStringLiteral("有1笔收款的幼儿家长没有登记电子邮件地址"))) << qPrintable(msg.texts().join('\n'));
    const QList<QByteArray> got = server.messages();
    ASSERT_EQ(got.size(), 2);
    const QString all = QString::fromLatin1(got[0] + got[1]);
    EXPECT_TRUE(all.contains(QStringLiteral("family0@example.test")));
    EXPECT_TRUE(all.contains(QStringLiteral("family2@example.test")));
}
