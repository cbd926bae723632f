// Receipts of a payment: print groups, printxp, the named fields of the
// vertical and horizontal templates, the notice and the logo, missing templates.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <unistd.h>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "services/head.h"
#include "kit/gridtools.h"
#include "fees/ui/printxb.h"
#include "kit/reportprint.h"
#include "fees/payments.h"
#include "fees/receipt.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

QVariant yuan(double y) { return QVariant::fromValue(Money::fromCents(qRound64(y * 100))); }

// Child 张小明 with a payment for March 2025: 保育费 600 and 伙食费 300 and
// 伙食退费 -12.5 in group 1, 校车费 150 in group 3; due 1037.5, received 1000.
void addPayment(Database& db, const QString& lsh = "20250300001", const QString& jfm = "3") {
    db.exec("insert into yeda (xh,xm,bj,nj,a1,a2,a11,a12) values ('20240001','张小明','大一班','大班',18,21,19,20)");
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('01','保育费','月',?,'1')", {yuan(600)});
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('02','伙食费','月',?,'1')", {yuan(300)});
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('03','校车费','月',?,'3')", {yuan(150)});
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('04','伙食退费','月',0,'1')");
    db.exec("insert into jfjl (xh,jfy,jfm,lsh,jfje,ssje,jmje,jfsj,jffs,jsf,djlb) values "
            "('20240001','2025',?,?,?,?,?,'2025-03-02 09:00:00','现金','否','1')",
            {jfm, lsh, yuan(1037.5), yuan(1000), yuan(37.5)});
    const struct { const char* name; double amount; const char* code; } lines[] = {
        {"保育费", 600, "01"}, {"伙食费", 300, "02"}, {"校车费", 150, "03"}, {"伙食退费", -12.5, "04"}};
    for (const auto& l : lines)
        db.exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values (?,?,?,?,'20240001','2025',?)",
                {lsh, QString::fromUtf8(l.name), yuan(l.amount), QString::fromUtf8(l.code), jfm});
}

void setPrint(bool vertical, int paper, int groups) {
    auto& ini = app().settings();
    ini.writeBool("print", "print_fx", vertical);
    ini.writeInteger("print", "print_w", paper);
    ini.writeInteger("print", "print_zs", groups);
}

class Receipts : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        auto& ini = app().settings();
        ini.writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        ini.writeString("Registration", "tel", "0571-88886666");
        ini.writeString("Registration", "address", "文三路100号");
        ini.writeString("Registration", "skr", "王老师");
        prog.session().clock.fix(QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7)));
        addPayment(prog.db());
    }
    ReceiptJob prepare(const QString& lsh = "20250300001") {
        ReceiptJob job;
        QString err;
        EXPECT_TRUE(prepareReceipts(app(), lsh, &job, &err)) << err.toStdString();
        return job;
    }
    test::TempProgram prog;
};

}  // namespace

TEST_F(Receipts, OneGroupFillsTheVerticalFieldsWithThePaymentsAmounts) {
    setPrint(true, 1, 1);
    {
        QFile f(prog.file("msg.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("  请妥善保管本小票。\r\n");
    }
    const ReceiptJob job = prepare();
    ASSERT_EQ(job.receipts.size(), 1);
    const auto& r = job.receipts[0];
    EXPECT_TRUE(r.fileName().endsWith("prt/xp76.fr3"));
    const struct { const char* field; const char* text; } expected[] = {
        {"dwmc", "欣苗实验幼儿园"},
        {"tel", "电话：0571-88886666"},
        {"yemc", "姓名:张小明 考勤:21天\r班级:大一班\r学号:20240001"},
        {"zje", "1037.5元"},
        {"ssje", "1000元"},
        {"zl", "1037.5元"},
        {"dysj", "2025-3-2 09:05:07"},
        {"xjzl", ""},  // not kept with this payment
        {"jfyf", "2025-3"},
        {"xph", "20250300001"},
        {"gg", "    "},
        {"tz", "请妥善保管本小票。"},
    };
    for (const auto& e : expected) EXPECT_EQ(r.text(e.field), QString::fromUtf8(e.text)) << e.field;
    // Group 1 only: the bus fee of group 3 is on no receipt.
    EXPECT_EQ(r.rowCount("frxdb"), 3);
    EXPECT_EQ(prog.db().scalar("select count(*) from printxp").toInt(), 4);
    EXPECT_EQ(getprintwzzje(prog.db(), "1"), Money::fromCents(88750));
    EXPECT_EQ(getprintwzzje(prog.db(), "3"), Money::fromYuan(150));
    EXPECT_EQ(getprintwzzje(prog.db(), "2"), Money());
}

// The cash handed over is kept with the payment: the roll shows it with the
// change, on the first print and on every reprint alike.
TEST_F(Receipts, TheRollShowsTheCashHandedOverAndTheChange) {
    prog.db().exec("update jfjl set xjje=? where lsh='20250300001'", {yuan(1100)});
    for (int paper : {0, 1}) {
        SCOPED_TRACE(paper);
        setPrint(true, paper, 1);
        for (int print = 0; print < 2; ++print) {
            const ReceiptJob job = prepare();
            ASSERT_EQ(job.receipts.size(), 1);
            EXPECT_EQ(job.receipts[0].text("xjzl"), "收现金：1100元  找零：100元");
        }
    }
    QString error;
    ASSERT_TRUE(renderReceiptsPdf(app(), "20250300001", prog.file("r.pdf"), &error)) << error.toStdString();
    const QString text = test::pdfText(prog.file("r.pdf"));
    EXPECT_TRUE(test::pdfHas(text, "收现金：1100元 找零：100元") || test::pdfHas(text, "收现金：1100元  找零：100元")) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, "2025-3-2 09:05:07")) << text.toStdString();
}

// A payment made another way than in cash says so: "缴费方式：微信" where the
// roll shows the cash handed over, and at the top left of the sheet; a cash
// receipt stays as it was. The printed PDF reads the same.
TEST_F(Receipts, TheReceiptNamesAWayOfPaymentOtherThanCash) {
    const struct { const char* way; const char* roll; const char* sheet; } cases[] = {
        {"现金", "", ""},
        {"刷卡", "缴费方式：刷卡", "缴费方式:刷卡"},
        {"微信", "缴费方式：微信", "缴费方式:微信"},
        {"银行转账", "缴费方式：银行转账", "缴费方式:银行转账"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        prog.db().exec("update jfjl set jffs=? where lsh='20250300001'", {QString::fromUtf8(c.way)});
        setPrint(true, 1, 1);
        ReceiptJob job = prepare();
        ASSERT_EQ(job.receipts.size(), 1);
        EXPECT_EQ(job.receipts[0].text("xjzl"), QString::fromUtf8(c.roll));
        setPrint(false, 0, 1);
        job = prepare();
        ASSERT_EQ(job.receipts.size(), 1);
        EXPECT_EQ(job.receipts[0].text("jffs"), QString::fromUtf8(c.sheet));
        EXPECT_EQ(job.receipts[0].text("memo13"), "收款人:王老师");
    }
    for (bool vertical : {true, false}) {
        setPrint(vertical, 0, 1);
        QString error;
        ASSERT_TRUE(renderReceiptsPdf(app(), "20250300001", prog.file("way.pdf"), &error)) << error.toStdString();
        const QString text = test::pdfText(prog.file("way.pdf"));
        EXPECT_TRUE(test::pdfHas(text, vertical ? "缴费方式：银行转账" : "缴费方式:银行转账")) << text.toStdString();
    }
}

TEST_F(Receipts, ThreeGroupsPrintOneReceiptPerGroupWithLinesAndItsOwnSum) {
    setPrint(true, 0, 3);
    const ReceiptJob job = prepare();
    ASSERT_EQ(job.receipts.size(), 2);
    EXPECT_TRUE(job.receipts[0].fileName().endsWith("prt/xp58.fr3"));
    EXPECT_EQ(job.receipts[0].text("zje"), "887.5元");
    EXPECT_EQ(job.receipts[0].text("ssje"), "887.5元");
    EXPECT_EQ(job.receipts[0].text("zl"), "1037.5元");
    EXPECT_EQ(job.receipts[0].rowCount("frxdb"), 3);
    EXPECT_EQ(job.receipts[1].text("zje"), "150元");
    EXPECT_EQ(job.receipts[1].text("ssje"), "150元");
    EXPECT_EQ(job.receipts[1].text("zl"), "1037.5元");
    EXPECT_EQ(job.receipts[1].rowCount("frxdb"), 1);
}

TEST_F(Receipts, HorizontalFieldsSplitTheLinesInThrees) {
    setPrint(false, 0, 1);
    // Five more items in group 1 make eight lines: 1-3, 4-6, 7-8.
    for (int i = 1; i <= 5; ++i) {
        const QString code = QStringLiteral("1%1").arg(i);
        prog.db().exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values (?,?,'月',0,'1')", {code, QStringLiteral("杂费%1").arg(i)});
        prog.db().exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values ('20250300001',?,?,?,'20240001','2025','3')",
                       {QStringLiteral(" 杂费%1 ").arg(i), yuan(i), code});
    }
    const ReceiptJob job = prepare();
    ASSERT_EQ(job.receipts.size(), 1);
    const auto& r = job.receipts[0];
    EXPECT_TRUE(r.fileName().endsWith("prt/xphx-190-93.fr3"));
    const struct { const char* field; const char* text; } expected[] = {
        {"memo2", "欣苗实验幼儿园"},
        {"memo5", "张小明"},
        {"kq", "出勤"},  // the template's own text in 出勤 mode
        {"memo8", "21天"},
        {"jfyf", "2025年3月"},
        {"memo11", "大写:壹仟元整"},
        {"memo12", "1000元"},
        {"memo14", "1037.5元"},
        {"memo9", "大一班"},
        {"Memo17", "单位盖章:欣苗实验幼儿园"},
        {"memo1", "保育费:600元\r\n伙食费:300元\r\n伙食退费:-12.5元\r\n"},
        {"memo15", "杂费1:1元\r\n杂费2:2元\r\n杂费3:3元\r\n"},
        {"memo16", "杂费4:4元\r\n杂费5:5元\r\n"},
        {"memo13", "收款人:王老师"},
        {"memo3", "地址:文三路100号"},
        {"memo4", "电话:0571-88886666"},
        {"memo6", "单号:20250300001"},
    };
    for (const auto& e : expected) EXPECT_EQ(r.text(e.field), QString::fromUtf8(e.text)) << e.field;
    EXPECT_EQ(r.text("memo11"), "大写:" + ToBigRMB(Money::fromYuan(1000)));
}

TEST_F(Receipts, JanuaryShowsDecemberAttendanceAndAbsenceModeSaysSo) {
    prog.db().exec("insert into jfjl (xh,jfy,jfm,lsh,jfje,ssje,jmje,jfsj,jffs,jsf,djlb) values "
                   "('20240001','2025','1','20250100001',?,?,0,'2025-01-02 09:00:00','现金','否','1')",
                   {yuan(600), yuan(600)});
    prog.db().exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values "
                   "('20250100001','保育费',?,'01','20240001','2025','1')", {yuan(600)});
    setPrint(true, 1, 1);
    EXPECT_EQ(prepare("20250100001").receipts[0].text("yemc"), "姓名:张小明 考勤:20天\r班级:大一班\r学号:20240001");
    app().settings().writeBool("qqts", "kqfs", false);
    EXPECT_EQ(prepare("20250100001").receipts[0].text("yemc"), "姓名:张小明 缺勤:20天\r班级:大一班\r学号:20240001");
    setPrint(false, 4, 1);
    const ReceiptJob sheet = prepare("20250100001");
    EXPECT_EQ(sheet.receipts[0].text("kq"), "缺勤");
    EXPECT_EQ(sheet.receipts[0].text("memo8"), "20天");
    EXPECT_TRUE(sheet.receipts[0].fileName().endsWith("prt/xphx-210-297.fr3"));
}

// A reprint shows the attendance the receipt showed when the payment was
// made, also after an attendance import or a change of the attendance mode;
// payments stored before this was kept show today's count.
TEST_F(Receipts, AReprintShowsTheAttendanceTheFirstPrintShowed) {
    setPrint(true, 1, 1);
    Payment p;
    p.xh = "20240001";
    p.year = 2025;
    p.month = 3;
    p.due = p.received = Money::fromYuan(600);
    p.presenceMode = true;
    // An item of March not paid yet (the fixture's receipt paid the others).
    prog.db().exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('05','书本费','月',?,'1')", {yuan(600)});
    p.lines = {{"05", "书本费", Money::fromYuan(600)}};
    const QString lsh = recordPayment(prog.db(), p);
    const QString shown = "姓名:张小明 考勤:21天\r班级:大一班\r学号:20240001";
    EXPECT_EQ(prepare(lsh).receipts[0].text("yemc"), shown);

    prog.db().exec("update yeda set a2=2 where xh='20240001'");
    app().settings().writeBool("qqts", "kqfs", false);
    EXPECT_EQ(prepare(lsh).receipts[0].text("yemc"), shown);
    setPrint(false, 0, 1);
    const ReceiptJob sheet = prepare(lsh);
    EXPECT_EQ(sheet.receipts[0].text("memo8"), "21天");
    EXPECT_EQ(sheet.receipts[0].text("kq"), "出勤");
    const ReceiptJob older = prepare("20250300001");
    EXPECT_EQ(older.receipts[0].text("memo8"), "2天");
    EXPECT_EQ(older.receipts[0].text("kq"), "缺勤");

    // The printed page says so too.
    setPrint(true, 1, 1);
    const QString pdf = prog.file("reprint.pdf");
    QString err;
    ASSERT_TRUE(renderReceiptsPdf(app(), lsh, pdf, &err)) << err.toStdString();
    EXPECT_TRUE(test::pdfHas(test::pdfText(pdf), "考勤:21天")) << test::pdfText(pdf).toStdString();
}

TEST_F(Receipts, LinesOfDeletedItemsAreLeftOffAndTheLogoIsUsedWhenPresent) {
    setPrint(true, 1, 1);
    prog.db().exec("delete from sfxm where sfbm='02'");
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(prog.file("image/logo.jpg")));
    const ReceiptJob job = prepare();
    ASSERT_EQ(job.receipts.size(), 1);
    EXPECT_EQ(job.receipts[0].rowCount("frxdb"), 2);
    const auto pages = job.receipts[0].layout();
    ASSERT_EQ(pages.size(), 1);
    int pictures = 0;
    QStringList lines;
    for (const auto& it : pages[0].items) {
        if (it.kind == report::Object::Kind::Picture) ++pictures;
        lines << it.lines;
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_TRUE(lines.contains("保育费"));
    EXPECT_FALSE(lines.contains("伙食费"));
    EXPECT_EQ(job.receipts[0].text("tz"), "");  // no msg.dat: the template's own (empty) text
}

TEST_F(Receipts, MissingTemplatesAndUnknownPaymentsPrintNothing) {
    ReceiptJob job;
    QString err;
    setPrint(false, 7, 1);
    EXPECT_FALSE(prepareReceipts(app(), "20250300001", &job, &err));
    EXPECT_EQ(err, "打印模板文件丢失，打印任务已取消有。");
    EXPECT_TRUE(job.receipts.isEmpty());

    setPrint(true, 1, 1);
    ASSERT_TRUE(QFile::remove(prog.file("prt/xp76.fr3")));
    EXPECT_FALSE(prepareReceipts(app(), "20250300001", &job, &err));
    EXPECT_EQ(err, "打印模板文件丢失：prt/xp76.fr3 不存在，打印任务已取消。");

    {
        QFile f(prog.file("prt/xp76.fr3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report><band type=\"data\"");
    }
    EXPECT_FALSE(prepareReceipts(app(), "20250300001", &job, &err));
    EXPECT_TRUE(err.startsWith("报表模板文件格式错误")) << err.toStdString();

    EXPECT_FALSE(prepareReceipts(app(), "20259900001", &job, &err));
    EXPECT_EQ(err, "小票号 20259900001 没有缴费记录，无法打印。");
    EXPECT_FALSE(renderReceiptsPdf(app(), "20259900001", prog.file("x.pdf"), &err));
    EXPECT_FALSE(QFile::exists(prog.file("x.pdf")));
}

// --- printxb: the receipt printer of the fee screens ---

TEST_F(Receipts, PrintxbShowsWhyNothingWasPrinted) {
    ScriptedMessenger msgs{prog.session()};
    EXPECT_TRUE(static_cast<bool>(app().receiptPrinter));  // installed at start-up

    setPrint(false, 9, 1);
    EXPECT_FALSE(printxb(app(), "20250300001"));
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, "打印模板文件丢失，打印任务已取消有。");
    EXPECT_EQ(msgs.shown()[0].caption, "错误");

    setPrint(true, 1, 1);
    app().printname = "没有这台打印机";
    msgs.clear();
    app().receiptPrinter->printReceipt("20250300001");
    EXPECT_EQ(msgs.texts(), QStringList{"打印机“没有这台打印机”不存在，无法打印。"});
    app().printname.clear();

    // A payment whose items are all in groups beyond print_zs prints nothing and says nothing.
    prog.db().exec("update sfxm set printwz='5'");
    msgs.clear();
    EXPECT_TRUE(printxb(app(), "20250300001"));
    EXPECT_TRUE(msgs.shown().isEmpty());
}

// Without any printer the receipt can still be kept: as a PDF file.
TEST_F(Receipts, WithoutAPrinterTheReceiptIsOfferedAsAPdf) {
    if (!report::defaultPrinterName().isEmpty()) GTEST_SKIP() << "a default printer is installed here";
    setPrint(true, 1, 1);
    app().printname.clear();
    ScriptedMessenger msgs{prog.session()};

    msgs.answer(false);  // not wanted: nothing written
    const QString pdf = prog.file("小票.pdf");
    prog.session().saveFileAsker = test::saveFileAnswer(&pdf);
    EXPECT_FALSE(printxb(app(), "20250300001"));
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_TRUE(msgs.shown()[0].question);
    EXPECT_TRUE(msgs.shown()[0].text.startsWith("系统中没有默认打印机，无法打印。"));
    EXPECT_TRUE(msgs.shown()[0].text.contains("PDF"));
    EXPECT_FALSE(QFile::exists(pdf));

    msgs.clear();
    msgs.answer(true);
    EXPECT_TRUE(printxb(app(), "20250300001"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(msgs.lastText(), "小票已保存为 PDF 文件：" + QDir::toNativeSeparators(pdf));
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(test::pdfHas(text, "张小明")) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, "20250300001")) << text.toStdString();
}

// --- printing by printer name through the system's print service ---

namespace {

// The socket of a private print service for this test program; the printing
// layer is pointed at it before anything asks for printers.
QString cupsFolder() {
    static const QString dir = QStringLiteral("/tmp/xm-cups-%1").arg(::getpid());
    return dir;
}
const bool cupsServerSet = [] {
    qputenv("CUPS_SERVER", QStringLiteral("/tmp/xm-cups-%1/cups.sock").arg(::getpid()).toLocal8Bit());
    return true;
}();

bool writeFile(const QString& name, const QByteArray& text, QFile::Permissions perms = {}) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return false;
    f.close();
    return perms ? f.setPermissions(perms) : true;
}

// cupsd on a socket in a private folder with one raw queue "XmReceipt" (also
// the default printer) whose backend copies every job into out().
class PrintService {
public:
    ~PrintService() {
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000)) { cupsd_.kill(); cupsd_.waitForFinished(); }
        }
        QDir(cupsFolder()).removeRecursively();
    }
    QString out() const { return cupsFolder() + "/out"; }
    // False with the reason when no print service can be started here.
    bool start(QString* why) {
        if (::getuid() != 0 || !QFile::exists("/usr/sbin/cupsd") || !QFile::exists("/usr/sbin/lpadmin")) {
            *why = "needs root with Debian's cups-daemon and cups-client";
            return false;
        }
        const QString t = cupsFolder();
        QDir(t).removeRecursively();
        for (const char* d : {"etc/ppd", "spool/tmp", "cache", "state", "log", "serverbin/backend", "serverbin/filter", "out"})
            QDir().mkpath(t + "/" + d);
        QFile::link("/usr/lib/cups/daemon", t + "/serverbin/daemon");
        const QString files = QStringLiteral(
            "ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
            "ServerBin %1/serverbin\nDataDir /usr/share/cups\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
            "PageLog %1/log/page_log\nFileDevice Yes\nSandboxing Relaxed\nSystemGroup root\n").arg(t);
        const QString conf = QStringLiteral(
            "Listen %1/cups.sock\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
            "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
            "<Location /admin>\n Order allow,deny\n Allow all\n</Location>\n"
            "<Policy default>\n <Limit All>\n  Order deny,allow\n </Limit>\n</Policy>\n").arg(t);
        const QByteArray backend =
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'direct xmcopy \"Unknown\" \"Copies jobs into a folder\"'; exit 0; fi\n"
            "dir=\"${DEVICE_URI#xmcopy:}\"\n"
            "if [ $# -ge 6 ]; then cp \"$6\" \"$dir/job-$1.tmp\"; else cat > \"$dir/job-$1.tmp\"; fi\n"
            "mv \"$dir/job-$1.tmp\" \"$dir/job-$1.pdf\"\n";
        if (!writeFile(t + "/etc/cups-files.conf", files.toUtf8()) || !writeFile(t + "/etc/cupsd.conf", conf.toUtf8()) ||
            !writeFile(t + "/serverbin/backend/xmcopy", backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            *why = "cannot write the print service's files";
            return false;
        }
        // Bounded: the service ends by itself even if this program dies on the way.
        cupsd_.start("/usr/bin/timeout", {"300", "/usr/sbin/cupsd", "-f", "-c", t + "/etc/cupsd.conf", "-s", t + "/etc/cups-files.conf"});
        for (int i = 0; i < 100 && !QFile::exists(t + "/cups.sock"); ++i) QThread::msleep(100);
        if (!QFile::exists(t + "/cups.sock")) {
            *why = "cupsd did not start";
            return false;
        }
        const QString sock = t + "/cups.sock";
        if (QProcess::execute("/usr/sbin/lpadmin", {"-h", sock, "-p", "XmReceipt", "-E", "-v", "xmcopy:" + out(), "-m", "raw"}) != 0 ||
            QProcess::execute("/usr/sbin/lpadmin", {"-h", sock, "-d", "XmReceipt"}) != 0) {
            *why = "lpadmin could not add the queue";
            return false;
        }
        return true;
    }
    // Waits for the n-th job to arrive; its file name, empty when none came.
    QString job(int n) const {
        for (int i = 0; i < 300; ++i) {
            const QStringList jobs = QDir(out()).entryList({"job-*.pdf"}, QDir::Files, QDir::Name);
            if (jobs.size() >= n) return out() + "/" + jobs[n - 1];
            QThread::msleep(100);
        }
        return {};
    }

private:
    QProcess cupsd_;
};

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_F(Receipts, PrintxbPrintsByPrinterNameAndOnTheDefaultPrinter) {
    ASSERT_TRUE(cupsServerSet);
    PrintService cups;
    QString why;
    if (!cups.start(&why)) GTEST_SKIP() << "no print service: " << why.toStdString();
    ScriptedMessenger msgs{prog.session()};
    setPrint(true, 1, 3);

    app().printname = "XmReceipt";
    ASSERT_TRUE(printxb(app(), "20250300001")) << msgs.lastText().toStdString();
    const QString byName = cups.job(1);
    ASSERT_FALSE(byName.isEmpty());
    EXPECT_TRUE(runTool("pdfinfo", {byName}).contains(QRegularExpression("Pages:\\s+2\\b")));
    EXPECT_TRUE(runTool("pdfinfo", {byName}).contains(QRegularExpression("Page size:\\s+215(\\.\\d+)? x")));
    const QString text = runTool("pdftotext", {"-layout", byName, "-"});
    for (const char* t : {"20250300001", "887.5", "1037.5", "2025-3"}) EXPECT_TRUE(text.contains(t)) << t;

    app().printname.clear();  // blank: the system's default printer
    ASSERT_TRUE(printxb(app(), "20250300001")) << msgs.lastText().toStdString();
    EXPECT_FALSE(cups.job(2).isEmpty());
    EXPECT_TRUE(msgs.shown().isEmpty());
}
