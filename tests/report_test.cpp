// The report engine: templates, named fields, data bands, growth, pages and PDF output.
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QApplication>
#include <QDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "fees/receipt.h"
#include "report/report.h"
#include "kit/reportprint.h"
#include "support/testsupport.h"

using namespace xm;
using report::Object;
using report::Report;

namespace {

const char* kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="list">
  <page width="100" height="60" margin="5"/>
  <band type="pageheader" height="10">
    <text name="title" x="0" y="0" width="90" height="6" font="黑体" size="12" halign="center">标题</text>
    <text name="Sub" x="0" y="6" width="90" height="4" size="8">副标题</text>
  </band>
  <band type="data" source="rows" height="5">
    <text name="mc" x="0" y="0" width="60" height="5">[mc]</text>
    <text name="je" x="60" y="0" width="30" height="5" format="money" halign="right">[rows."je"]</text>
  </band>
  <band type="footer" height="6">
    <text name="total" x="0" y="0" width="90" height="6">合计</text>
  </band>
  <band type="pagefooter" height="4">
    <text name="foot" x="0" y="0" width="90" height="4" size="7">页脚</text>
  </band>
</report>)";

report::DataSource rows(int n) {
    report::DataSource ds;
    ds.columns = {"MC", "je"};
    for (int i = 0; i < n; ++i) ds.rows.append({QStringLiteral("项目%1").arg(i + 1), qlonglong(1250000 + i * 10000)});
    return ds;
}

// The texts of a page (joined lines) in painting order.
QStringList texts(const report::Page& p) {
    QStringList out;
    for (const auto& it : p.items)
        if (it.kind == Object::Kind::Text) out << it.lines.join('\n');
    return out;
}

const report::PlacedItem* item(const report::Page& p, const QString& name) {
    for (const auto& it : p.items)
        if (it.object && it.object->name == name) return &it;
    return nullptr;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class ReportEngine : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
};

TEST_F(ReportEngine, ChineseFacesAreInstalledAndMapped) {
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    EXPECT_EQ(QFontInfo(report::resolveFont("宋体", 10)).family(), "Noto Serif CJK SC");
    EXPECT_EQ(QFontInfo(report::resolveFont("黑体", 10, true)).family(), "Noto Sans CJK SC");
}

TEST_F(ReportEngine, LoadsATemplateAndRejectsBrokenOnes) {
    Report r;
    QString err;
    ASSERT_TRUE(r.loadFromData(kList, &err)) << err.toStdString();
    EXPECT_EQ(r.name(), "list");
    EXPECT_EQ(r.pageSize(), QSizeF(100, 60));
    EXPECT_EQ(r.margins(), QMarginsF(5, 5, 5, 5));
    EXPECT_FALSE(r.isRoll());
    EXPECT_TRUE(r.hasObject("SUB"));
    EXPECT_EQ(r.text("title"), "标题");

    const struct { const char* xml; const char* why; } broken[] = {
        {"<report><band type=\"data\" height=\"5\"><text x=\"a\"/></band></report>", "不是数字"},
        {"<report><band type=\"middle\" height=\"5\"/></report>", "未知的区域类型"},
        {"<report><text name=\"x\"/></report>", "不在任何区域内"},
        {"<page/>", "report"},
        {"<report><band type=\"data\" height=\"5\">", ""},
    };
    for (const auto& b : broken) {
        Report x;
        err.clear();
        EXPECT_FALSE(x.loadFromData(b.xml, &err)) << b.xml;
        EXPECT_TRUE(err.contains(QString::fromUtf8(b.why))) << err.toStdString();
        EXPECT_FALSE(x.hasObject("title"));
    }
    Report missing;
    EXPECT_FALSE(missing.load("/nonexistent/prt/none.fr3", &err));
    EXPECT_TRUE(err.contains("/nonexistent/prt/none.fr3"));
}

TEST_F(ReportEngine, EveryShippedReceiptTemplateLoadsWithItsNamedFields) {
    const QStringList vertical{"picture1", "dwmc", "tel", "yemc", "zje", "ssje", "zl", "xjzl", "dysj", "jfyf", "xph", "gg", "tz", "jfxm", "sfje"};
    const QStringList horizontal{"memo2", "memo5", "kq", "memo8", "jfyf", "memo11", "memo12", "memo14", "memo9", "Memo17",
                                 "memo1", "memo15", "memo16", "tz", "memo13", "memo3", "memo4", "memo6"};
    for (bool v : {true, false}) {
        const auto& papers = receiptPapers(v);
        ASSERT_EQ(papers.size(), v ? 2 : 5);
        for (const auto& paper : papers) {
            Report r;
            QString err;
            ASSERT_TRUE(r.load(test::binDir() + "/" + paper.templ, &err)) << err.toStdString();
            for (const QString& f : v ? vertical : horizontal) EXPECT_TRUE(r.hasObject(f)) << paper.templ.toStdString() << " " << f.toStdString();
            EXPECT_EQ(r.isRoll(), v) << paper.templ.toStdString();
        }
    }
    Report r76;
    ASSERT_TRUE(r76.load(test::binDir() + "/prt/xp76.fr3"));
    EXPECT_EQ(r76.pageSize(), QSizeF(76, 297));
    EXPECT_EQ(r76.margins(), QMarginsF(1, 1, 1, 1));
}

TEST_F(ReportEngine, NamedTextsAreSetAndUnknownNamesSkipped) {
    Report r;
    ASSERT_TRUE(r.loadFromData(kList));
    EXPECT_TRUE(r.setText("Title", "幼儿名单"));
    EXPECT_FALSE(r.setText("nosuchfield", "x"));
    EXPECT_FALSE(r.setPicture("title", "/nonexistent/logo.jpg"));
    const auto pages = r.layout();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(texts(pages[0]), (QStringList{"幼儿名单", "副标题", "合计", "页脚"}));
}

TEST_F(ReportEngine, DataBandRepeatsPerRowAndPrintsNothingWithoutRows) {
    Report r;
    ASSERT_TRUE(r.loadFromData(kList));
    r.bindData("ROWS", rows(0));
    auto pages = r.layout();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(texts(pages[0]), (QStringList{"标题", "副标题", "合计", "页脚"}));
    EXPECT_EQ(item(pages[0], "total")->rect.top(), 15);  // right under the header

    r.bindData("rows", rows(3));
    EXPECT_EQ(r.rowCount("rows"), 3);
    pages = r.layout();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(texts(pages[0]), (QStringList{"标题", "副标题", "项目1", "125", "项目2", "126", "项目3", "127", "合计", "页脚"}));
    EXPECT_EQ(item(pages[0], "total")->rect.top(), 30);
    EXPECT_EQ(item(pages[0], "foot")->rect.top(), 51);  // page footer at the bottom of the page
}

TEST_F(ReportEngine, SheetsBreakIntoPagesEachWithItsHeader) {
    Report r;
    ASSERT_TRUE(r.loadFromData(kList));
    r.bindData("rows", rows(12));  // 7 rows fit between the header and the page footer
    const auto pages = r.layout();
    ASSERT_EQ(pages.size(), 2);
    for (const auto& p : pages) {
        EXPECT_EQ(p.size, QSizeF(100, 60));
        EXPECT_EQ(texts(p).mid(0, 2), (QStringList{"标题", "副标题"}));
        EXPECT_EQ(texts(p).last(), "页脚");
    }
    EXPECT_EQ(texts(pages[0]).count(), 2 + 14 + 1);
    EXPECT_TRUE(texts(pages[1]).contains("项目12"));
    EXPECT_TRUE(texts(pages[1]).contains("合计"));
}

TEST_F(ReportEngine, GrowingTextPushesWhatIsBelowAndRollPaperFollowsContent) {
    const char* xml = R"(<report name="roll">
      <page width="58" height="297" margin="1" roll="true"/>
      <band type="pageheader" height="30">
        <picture name="logo" x="0" y="0" width="56" height="20" shrink="true"/>
        <text name="name" x="0" y="20" width="56" height="5" size="10" grow="true">短</text>
        <text name="below" x="0" y="25" width="56" height="5" size="10">下一行</text>
      </band>
      <band type="footer" height="6"><text name="end" x="0" y="0" width="56" height="6">完</text></band>
    </report>)";
    Report r;
    ASSERT_TRUE(r.loadFromData(xml));
    auto pages = r.layout();
    ASSERT_EQ(pages.size(), 1);
    // No logo: its space closes up; the page ends after the footer.
    EXPECT_DOUBLE_EQ(item(pages[0], "name")->rect.top(), 1);
    EXPECT_DOUBLE_EQ(item(pages[0], "below")->rect.top(), 6);
    EXPECT_DOUBLE_EQ(pages[0].size.height(), 1 + 10 + 6 + 1);
    EXPECT_EQ(pages[0].size.width(), 58);

    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(r.setPicture("logo", logo));
    r.setText("name", QString("很长的幼儿园名称").repeated(4));
    pages = r.layout();
    const auto* name = item(pages[0], "name");
    ASSERT_GE(name->lines.size(), 2);
    EXPECT_DOUBLE_EQ(name->rect.top(), 21);
    EXPECT_GT(name->rect.height(), 5);
    EXPECT_NEAR(item(pages[0], "below")->rect.top(), name->rect.bottom(), 1e-9);
    EXPECT_NEAR(pages[0].size.height(), item(pages[0], "end")->rect.bottom() + 1, 1e-9);
}

TEST_F(ReportEngine, AnEmptyShrinkingTextClosesUpBetweenOtherRows) {
    const char* xml = R"(<report name="notice">
      <page width="58" height="297" margin="1" roll="true"/>
      <band type="footer" height="20">
        <text name="left" x="0" y="0" width="20" height="5">总金额：</text>
        <text name="right" x="20" y="0" width="36" height="8" grow="true">100元</text>
        <text name="tz" x="0" y="9" width="56" height="5" grow="true" shrink="true"></text>
        <line x1="0" y1="15" x2="56" y2="15"/>
        <text name="last" x="0" y="15" width="56" height="5">.</text>
      </band>
    </report>)";
    Report r;
    ASSERT_TRUE(r.loadFromData(xml));
    auto pages = r.layout();
    EXPECT_DOUBLE_EQ(item(pages[0], "last")->rect.top(), 1 + 10);
    EXPECT_DOUBLE_EQ(pages[0].size.height(), 1 + 15 + 1);
    EXPECT_EQ(item(pages[0], "tz"), nullptr);

    r.setText("tz", "请妥善保管");  // one 9 pt line: 3.81 mm
    pages = r.layout();
    EXPECT_NEAR(item(pages[0], "tz")->rect.height(), 3.81, 0.005);
    EXPECT_NEAR(item(pages[0], "last")->rect.top(), 1 + 9 + 3.81 + 1, 0.005);
    EXPECT_NEAR(pages[0].size.height(), 14.81 + 5 + 1, 0.005);
    // A neighbour that grows past the row pushes everything below it clear.
    r.setText("right", QString("很长的金额说明").repeated(5));
    pages = r.layout();
    const auto* right = item(pages[0], "right");
    EXPECT_GT(right->rect.bottom(), 1 + 9);
    EXPECT_NEAR(item(pages[0], "tz")->rect.top(), right->rect.bottom() + 1, 1e-9);
}

TEST_F(ReportEngine, WritesAPdfWithThePageSizeAndReadableChinese) {
    QTemporaryDir dir;
    Report r;
    ASSERT_TRUE(r.loadFromData(kList));
    r.setText("title", "伙食费 幼儿园");
    r.bindData("rows", rows(2));
    const QString pdf = dir.filePath("list.pdf");
    QString err;
    ASSERT_TRUE(report::writePdf(r, pdf, &err)) << err.toStdString();
    const QString info = run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+283(\\.\\d+)? x 170(\\.\\d+)? pts"))) << info.toStdString();
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char* t : {"伙食费 幼儿园", "项目1", "125", "项目2", "126", "合计", "页脚"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();

    // Two reports of different paper in one file: one page each, at its own size.
    Report roll;
    ASSERT_TRUE(roll.load(test::binDir() + "/prt/xp58.fr3"));
    ASSERT_TRUE(report::writePdf({&r, &roll}, pdf, &err)) << err.toStdString();
    EXPECT_TRUE(run("pdfinfo", {"-f", "2", "-l", "2", pdf}).contains(QRegularExpression("Page\\s+2 size:\\s+164(\\.\\d+)? x")));

    EXPECT_FALSE(report::writePdf(r, dir.filePath("no/such/dir/x.pdf"), &err));
    EXPECT_TRUE(err.contains("no/such/dir/x.pdf"));
}

// --- printing (src/kit/reportprint): the same pages reach the preview and the printers ---

TEST_F(ReportEngine, PreviewShowsEveryPageAndReportsNotPrintedWhenClosed) {
    Report a, b;
    ASSERT_TRUE(a.loadFromData(kList));
    a.bindData("rows", rows(12));  // two pages
    ASSERT_TRUE(b.load(test::binDir() + "/prt/xp76.fr3"));
    int previewPages = -1;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        if (auto* pw = w->findChild<QPrintPreviewWidget*>()) previewPages = pw->pageCount();
        EXPECT_EQ(w->windowTitle(), "预览");
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(report::preview(stderrMessenger(), {&a, &b}, "预览"));
    EXPECT_EQ(previewPages, 3);
}

TEST_F(ReportEngine, ThePrinterDialogCancelledPrintsNothing) {
    Report a;
    ASSERT_TRUE(a.loadFromData(kList));
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        shown = true;
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(report::printWithDialog({&a}));
    EXPECT_TRUE(shown);
}

TEST_F(ReportEngine, PrintingToAPrinterThatDoesNotExistIsRefused) {
    Report a;
    ASSERT_TRUE(a.loadFromData(kList));
    QString err;
    EXPECT_FALSE(report::printDirect({&a}, "没有这台打印机", &err));
    EXPECT_EQ(err, "打印机“没有这台打印机”不存在，无法打印。");
    if (report::defaultPrinterName().isEmpty()) {
        EXPECT_FALSE(report::printDirect({&a}, "  ", &err));
        EXPECT_EQ(err, "系统中没有默认打印机，无法打印。");
    }
}
