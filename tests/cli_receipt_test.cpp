// xinmiao-cli receipt LSH --pdf FILE: the printed receipts as a PDF.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/testsupport.h"

using namespace xm;

namespace {

QVariant yuan(double y) { return QVariant::fromValue(Money::fromCents(qRound64(y * 100))); }

void addPayment(Database& db) {
    db.exec("insert into yeda (xh,xm,bj,nj,a2) values ('20240001','张小明','大一班','大班',21)");
    const struct { const char* code; const char* name; const char* group; double amount; } items[] = {
        {"01", "保育费", "1", 600}, {"02", "伙食费", "1", 300}, {"03", "校车费", "3", 150}, {"04", "伙食退费", "1", -12.5}};
    db.exec("insert into jfjl (xh,jfy,jfm,lsh,jfje,ssje,jmje,jfsj,jffs,jsf,djlb) values "
            "('20240001','2025','3','20250300001',?,?,?,'2025-03-02 09:00:00','现金','否','1')",
            {yuan(1037.5), yuan(1000), yuan(37.5)});
    for (const auto& i : items) {
        db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values (?,?,'月',0,?)",
                {QString::fromUtf8(i.code), QString::fromUtf8(i.name), QString::fromUtf8(i.group)});
        db.exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values ('20250300001',?,?,?,'20240001','2025','3')",
                {QString::fromUtf8(i.name), yuan(i.amount), QString::fromUtf8(i.code)});
    }
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text of one page, with runs of blanks made single.
QString pageText(const QString& pdf, int page) {
    return run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"})
        .replace(QRegularExpression("[ \\t]+"), " ");
}

int pageCount(const QString& pdf) {
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page width and height in millimetres.
QSizeF pageSizeMm(const QString& pdf, int page) {
    const QString info = run("pdfinfo", {"-f", QString::number(page), "-l", QString::number(page), pdf});
    const auto m = QRegularExpression("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    if (!m.hasMatch()) return {};
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

class CliReceipt : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        auto& ini = app().settings();
        ini.writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        ini.writeString("Registration", "tel", "0571-88886666");
        addPayment(prog.db());
    }
    void setPrint(bool vertical, int paper, int groups) {
        auto& ini = app().settings();
        ini.writeBool("print", "print_fx", vertical);
        ini.writeInteger("print", "print_w", paper);
        ini.writeInteger("print", "print_zs", groups);
    }
    int receipt(const QString& lsh, QString* err = nullptr) {
        QFile::remove(pdf());
        return test::runCli({"--home", prog.path(), "receipt", lsh, "--pdf", pdf()}, nullptr, err);
    }
    QString pdf() const { return prog.file("receipt.pdf"); }
    test::TempProgram prog;
};

}  // namespace

TEST_F(CliReceipt, The76mmReceiptHoldsEveryLineAndAmount) {
    setPrint(true, 1, 1);
    QString err;
    ASSERT_EQ(receipt("20250300001", &err), 0) << err.toStdString();
    ASSERT_EQ(pageCount(pdf()), 1);
    const QSizeF size = pageSizeMm(pdf(), 1);
    EXPECT_NEAR(size.width(), 76, 0.5);
    EXPECT_GT(size.height(), 60);  // the roll is cut after the content
    const QString text = pageText(pdf(), 1);
    for (const char* t : {"欣苗实验幼儿园", "电话：0571-88886666", "姓名:张小明 考勤:21天", "班级:大一班", "学号:20240001",
                          "收费项目 金额", "保育费 600", "伙食费 300", "伙食退费 -12.5", "总金额：1037.5元", "实收：1000元",
                          "应收：1037.5元", "小票号：20250300001", "收费月份：2025-3"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("校车费"));  // group 3 is not printed with one group
}

TEST_F(CliReceipt, ThreeGroupsGiveOnePagePerGroupWithLines) {
    setPrint(true, 1, 3);
    ASSERT_EQ(receipt("20250300001"), 0);
    ASSERT_EQ(pageCount(pdf()), 2);
    const QString first = pageText(pdf(), 1), second = pageText(pdf(), 2);
    EXPECT_TRUE(first.contains("总金额：887.5元")) << first.toStdString();
    EXPECT_TRUE(first.contains("实收：887.5元"));
    EXPECT_TRUE(first.contains("应收：1037.5元"));
    EXPECT_FALSE(first.contains("校车费"));
    EXPECT_TRUE(second.contains("校车费 150")) << second.toStdString();
    EXPECT_TRUE(second.contains("总金额：150元"));
    EXPECT_TRUE(second.contains("实收：150元"));
    EXPECT_TRUE(second.contains("应收：1037.5元"));
    EXPECT_FALSE(second.contains("保育费"));
}

TEST_F(CliReceipt, SheetReceiptsHaveTheirPaperSize) {
    const struct { int paper; double w, h; } sheets[] = {{0, 190, 93}, {1, 190, 140}, {2, 241, 140}, {3, 241, 93}, {4, 210, 297}};
    for (const auto& s : sheets) {
        setPrint(false, s.paper, 1);
        ASSERT_EQ(receipt("20250300001"), 0) << s.paper;
        const QSizeF size = pageSizeMm(pdf(), 1);
        EXPECT_NEAR(size.width(), s.w, 0.5) << s.paper;
        EXPECT_NEAR(size.height(), s.h, 0.5) << s.paper;
        const QString text = pageText(pdf(), 1);
        for (const char* t : {"欣苗实验幼儿园", "张小明", "大一班", "21天", "2025年3月", "保育费:600元", "伙食退费:-12.5元",
                              "1037.5元", "1000元", "大写:壹仟元整", "单号:20250300001"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << s.paper << " " << t << "\n" << text.toStdString();
    }
}

TEST_F(CliReceipt, FailuresExitWithAMessage) {
    setPrint(true, 1, 1);
    QString err;
    EXPECT_EQ(receipt("20259900001", &err), 1);
    EXPECT_TRUE(err.contains("小票号 20259900001 没有缴费记录")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));

    // A template the data folder lacks is the program's own (shipped) one.
    ASSERT_TRUE(QFile::remove(prog.file("prt/xp76.fr3")));
    EXPECT_EQ(receipt("20250300001", &err), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf()));
    // Missing there too (a program folder whose own files lack it): nothing
    // is printed and the template is named.
    QTemporaryDir bin;
    for (const char* program : {"xinmiao-cli", "xinmiao-cli-full"})
        ASSERT_TRUE(QFile::copy(QDir(test::binDir()).filePath(program), bin.filePath(program)));
    QDir().mkpath(bin.filePath("prt"));
    for (const QString& f : QDir(QDir(test::binDir()).filePath("prt")).entryList(QDir::Files))
        if (f != "xp76.fr3") ASSERT_TRUE(QFile::copy(QDir(test::binDir()).filePath("prt/" + f), bin.filePath("prt/" + f)));
    QFile::remove(pdf());
    QProcess p;
    p.start(bin.filePath("xinmiao-cli"), {"--home", prog.path(), "receipt", "20250300001", "--pdf", pdf()});
    ASSERT_TRUE(p.waitForFinished(60000));
    err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains("prt/xp76.fr3")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));

    EXPECT_EQ(test::runCli({"--home", prog.path(), "receipt", "20250300001"}), 2);
    EXPECT_EQ(test::runCli({"--home", prog.path(), "receipt", "--pdf", pdf()}), 2);
}
