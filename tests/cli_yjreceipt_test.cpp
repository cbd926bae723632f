// xinmiao-cli receipt LSH --pdf for a temporary receipt, and
// xinmiao-cli yjreceipt YJLSH --pdf FILE for a deposit receipt.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRectF>
#include <QSizeF>
#include <QtMath>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "deposits/deposits.h"
#include "deposits/yjreceipt.h"
#include "support/testsupport.h"
#include "tempreceipts/tempreceipts.h"

using namespace xm;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QSizeF pageSizeMm(const QString& pdf) {
    const auto m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(run("pdfinfo", {pdf}));
    if (!m.hasMatch()) return {};
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

class CliReceipts : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        auto& ini = app().settings();
        ini.writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        ini.writeString("Registration", "tel", "0571-88886666");
        ini.writeString("Registration", "address", "西湖路1号");
        QFile::remove(prog.file("msg.dat"));
        prog.db().exec("insert into yeda(xh,xm,bj,nj,yjf,isly) values('20140009','张小明','大一班','大班','否',0)");
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }
    QString pdf() const { return prog.file("out.pdf"); }
    test::TempProgram prog;
};

TEST_F(CliReceipts, TemporaryReceiptNumberPrintsTheTemporaryReceipt) {
    lssj::Receipt r;
    r.xm = "王小明";
    r.rq = QDate(2015, 3, 10);
    r.bj = "新生班级";
    r.lines = {{"书包", "30"}, {"校服", "120"}};
    r.ssje = Money::fromYuan(150);
    r.bz = "开学用品";
    const QString lsh = lssj::save(prog.session(), r).lsh;
    const struct { bool vertical; int paper; int copies; const char* texts; } cases[] = {
        {true, 1, 1, "欣苗实验幼儿园|姓名:王小明|班级:新生班级|书包|校服|150元|2015-03|备注:开学用品"},
        {false, 0, 2, "欣苗实验幼儿园|王小明|新生班级|书包:30元|校服:120元|大写:壹佰伍拾元整|缴费月份:2015-03|单号:"},
    };
    for (const auto& c : cases) {
        app().settings().writeBool("print", "print_fx", c.vertical);
        app().settings().writeInteger("print", "print_w", c.paper);
        app().settings().writeInteger("print", "print_zs", c.copies);
        QFile::remove(pdf());
        QString err;
        ASSERT_EQ(test::runCli({"--home", prog.path(), "receipt", lsh, "--pdf", pdf()}, nullptr, &err), 0)
            << err.toStdString();
        const QString text = test::pdfText(pdf());
        EXPECT_TRUE(run("pdfinfo", {pdf()}).contains(QRegularExpression(QString("Pages:\\s+%1\\b").arg(c.copies))))
            << c.copies;
        for (const QString& t : QString::fromUtf8(c.texts).split('|'))
            EXPECT_TRUE(test::pdfHas(text, t)) << t.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(test::pdfHas(text, lsh));
    }
}

TEST_F(CliReceipts, DepositReceiptHasItsFieldsAndLeavesTheCountAlone) {
    const QString lsh = deposits::take(prog.db(), "20140009", "张小明", "大一班", QDate(2015, 3, 10),
                                       Money::fromYuan(500), "书包押金").lsh;
    deposits::raisePrintCount(prog.db(), lsh);  // printed once already
    QString err;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "yjreceipt", lsh, "--pdf", pdf()}, nullptr, &err), 0)
        << err.toStdString();
    const QSizeF size = pageSizeMm(pdf());
    EXPECT_NEAR(size.width(), 190, 0.5);
    EXPECT_NEAR(size.height(), 93, 0.5);
    const QString text = test::pdfText(pdf());
    for (const QString& t : {QString("欣苗实验幼儿园入园押金收据单"), QString("单号：YJ"), QString("姓名：张小明"),
                             QString("班级：大一班"), QString("学号：20140009"), QString("收款日期：2015-03-10"),
                             QString("金额：500"), QString("大写：伍佰元整"), QString("单位盖章：欣苗实验幼儿园"),
                             QString("第 2 次打印"), QString("地址：西湖路1号"), QString("电话：0571-88886666"),
                             QString("书包押金"), QString("入园押金:500元")})
        EXPECT_TRUE(test::pdfHas(text, t)) << t.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(deposits::printCount(prog.db(), lsh), 1);
    // The number's digits are drawn in the same field (pdftotext does not give them back reliably).
    report::Report r;
    ASSERT_TRUE(deposits::prepareReceipt(prog.db(), prog.session().settings(), prog.path(), lsh, &r, nullptr));
    EXPECT_EQ(r.text("lsh"), "单号：YJ" + lsh);

    // The number as printed ("YJ" + number) is accepted; an unknown one fails.
    QFile::remove(pdf());
    EXPECT_EQ(test::runCli({"--home", prog.path(), "yjreceipt", "YJ" + lsh, "--pdf", pdf()}), 0);
    EXPECT_TRUE(QFile::exists(pdf()));
    QFile::remove(pdf());
    EXPECT_EQ(test::runCli({"--home", prog.path(), "yjreceipt", "20159999", "--pdf", pdf()}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("20159999")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_EQ(test::runCli({"--home", prog.path(), "yjreceipt", lsh}), 2);
}


// The text a PDF shows inside a rectangle of its first page (millimetres from
// the paper's corner).
QString pdfTextIn(const QString& pdf, const QRectF& mm) {
    const double pt = 72 / 25.4;
    return run("pdftotext", {"-f", "1", "-l", "1", "-x", QString::number(qFloor(mm.x() * pt)), "-y",
                             QString::number(qFloor(mm.y() * pt)), "-W", QString::number(qCeil(mm.width() * pt)), "-H",
                             QString::number(qCeil(mm.height() * pt)), pdf, "-"});
}

// The receipt of a refunded deposit shows the refund in its remark box (each
// event on its line, whatever the clerk wrote before it), and its number is
// text in the PDF, so that a search of saved receipts finds it.
TEST_F(CliReceipts, RefundedDepositShowsTheRefundInTheRemarkBoxAndItsNumberAsText) {
    Database& db = prog.db();
    const struct { const char* remark; } cases[] = {{""}, {"书包押金"}, {"书包押金\n校服押金\n第三行说明\n第四行说明，再写长一些以便折行显示在收据上"}};
    // The remark box of the built-in layout: 25 + 2.4 mm from the left, 5 + 31.4 mm from the top, 136 x 13 mm.
    const QRectF box(27.4, 36.4, 136, 13.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remark);
        db.exec("delete from yjgl");
        db.exec("update yeda set yjf='否'");
        const QString lsh = deposits::take(db, "20140009", "张小明", "大一班", QDate(2015, 3, 10), Money::fromYuan(500),
                                           QString::fromUtf8(c.remark))
                                .lsh;
        const deposits::Mode m = deposits::chooseMode(db, "20140009", "张小明", "大一班", "是");
        ASSERT_TRUE(m.refund);
        ASSERT_EQ(deposits::refund(db, m.id, "20140009", m.amount, "毕业",
                                   deposits::remarkWith(m.bz, m.date, deposits::kRefunded, m.amount), false),
                  2);
        QFile::remove(pdf());
        QString err;
        ASSERT_EQ(test::runCli({"--home", prog.path(), "yjreceipt", lsh, "--pdf", pdf()}, nullptr, &err), 0)
            << err.toStdString();
        const QString text = test::pdfText(pdf());
        EXPECT_TRUE(test::pdfHas(text, "单号：YJ" + lsh)) << text.toStdString();
        const QString inBox = pdfTextIn(pdf(), box);
        for (const QString& t : {QString("入园押金:500元"), QString("退押金:500元")})
            EXPECT_TRUE(test::pdfHas(inBox, t)) << t.toStdString() << "\n" << inBox.toStdString();
        if (*c.remark) {
            EXPECT_TRUE(test::pdfHas(inBox, "书包押金")) << inBox.toStdString();
        }
        EXPECT_TRUE(test::pdfHas(text, "金额：0")) << text.toStdString();
    }
}

}  // namespace
