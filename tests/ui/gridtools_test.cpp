// Export of a grid to an .xls file and the grid print preview, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "kit/frm_preview.h"
#include "kit/gridtools.h"
#include "services/session.h"
#include "common/messages.h"
#include "common/money.h"
#include "common/xls.h"
#include "support/testsupport.h"
#include "xls_readback.h"

using namespace xm;
using xm::test::pdfHas;
using xm::test::pdfText;

namespace {

// A small list as the screens show them: header, Chinese text, numbers, a date.
std::unique_ptr<QStandardItemModel> sampleModel(int rows = 2) {
    // Four columns match the four header labels set below; rows defaults to 2, and the tests ask
    // for 1, 2 or 200.
    auto m = std::make_unique<QStandardItemModel>(rows, 4);
    m->setHorizontalHeaderLabels({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("欠费金额"),
                                  QStringLiteral("入园日期")});
    for (int r = 0; r < rows; ++r) {
        // Ids are 2015 followed by r+1 padded to four digits: row 0 gives 20150001 and row 199
        // gives 20150200, which is the id the long-list test looks for on the last page.
        m->setData(m->index(r, 0), QStringLiteral("2015%1").arg(r + 1, 4, 10, QLatin1Char('0')));
        // Row 0 gets a fixed name. Every later row gets the same prefix followed by r, so row 1's
        // name ends in 1.
        m->setData(m->index(r, 1), r == 0 ? QStringLiteral("张三") : QStringLiteral("李小%1").arg(r));
        // Amounts are stored as Money, not as text. 35050 + r*100 cents gives 350.50 for row 0 and
        // 351.50 for row 1. The export reads them back as the numbers 350.5 and 351.5, and the
        // print shows 350.50.
        m->setData(m->index(r, 2), QVariant::fromValue(Money::fromCents(35050 + r * 100)));
        // Every row gets the same date, which both the export and the print render as 2015-3-7,
        // without zero padding.
        m->setData(m->index(r, 3), QDate(2015, 3, 7));
    }
    return m;
}


// Each test exports through a Session whose save-file question is answered by a string. The
// messages it shows are recorded instead of opening boxes.
class GridExport : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // The save dialog puts this unit name in front of the title when it proposes a file name.
        session.dwmc = QStringLiteral("欣苗幼儿园");
    }
    // Paths inside the temporary folder, which is removed with the fixture, so the tests write
    // nowhere else.
    QString inDir(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // The save dialog answers with chosen.
    void answerWith(const QString& chosen) {
        answer = chosen;
        // The asker gets the address of the member, so the answer lives as long as the fixture. An
        // empty answer stands for a cancelled dialog.
        session.saveFileAsker = test::saveFileAnswer(&answer);
    }
    QString exportAs(const QString& chosen, const QAbstractItemModel& m) {
        answerWith(chosen);
        // Always exports under the same title. Returns the written path, or an empty string when
        // nothing was written.
        return exportGridToXls(session, &m, QStringLiteral("(欠费情况表)"));
    }
    QTemporaryDir dir;
    Session session;  // without a save dialog of its own: the file dialog
    QString answer;
    // Declared after session because it is built from it, and members are initialised in
    // declaration order.
    ScriptedMessenger msgs{session};
};

}  // namespace

TEST_F(GridExport, WritesHeaderAndCellsReadBackByFreexl) {
    auto m = sampleModel();
    const QString file = exportAs(inDir(QStringLiteral("欠费.xls")), *m);
    EXPECT_EQ(file, inDir(QStringLiteral("欠费.xls")));
    // Exactly one message, the success note: there is no replace question because the file did not
    // exist.
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("导出成功！"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("信息提示"));

    const auto s = test::readXls(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    // Three rows, the header plus the two sample rows; the indices below count the header as row
    // 0.
    EXPECT_EQ(s.rows, 3u);
    EXPECT_EQ(s.columns, 4);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("学号"));
    EXPECT_EQ(s.text(0, 2), QStringLiteral("欠费金额"));
    // The id comes back as a string even though it is all digits, while the amount in column 2
    // comes back as a double.
    EXPECT_EQ(s.at(1, 0), QVariant(QStringLiteral("20150001")));
    EXPECT_EQ(s.text(1, 1), QStringLiteral("张三"));
    EXPECT_EQ(s.at(1, 2), QVariant(350.5));
    EXPECT_EQ(s.at(2, 2), QVariant(351.5));
    EXPECT_EQ(s.at(1, 3), QVariant(QStringLiteral("2015-3-7")));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("李小1"));
}

// The screens show texts; a spreadsheet should still get counts and amounts
// as numbers, and codes that only look like numbers as text.
TEST_F(GridExport, CountsAndAmountsAreNumbersCodesStayText) {
    // Nine columns hold only text. Codes are recognised by their header; counts and amounts are
    // recognised by their cells.
    QStandardItemModel m(2, 9);
    m.setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("小   票   号"),
                                 QStringLiteral("联系电话"), QStringLiteral("幼儿身份证号"), QStringLiteral("三月份"),
                                 QStringLiteral("缴费金额(单位：元)"), QStringLiteral("备注"), QStringLiteral("折扣")});
    // Every cell is set as a plain string, the way the screens hold them. Row 2 gives the phone
    // column a dash, the ID column an empty cell and the remark column non-numeric text.
    const char* rows[2][9] = {
        {"1", "20150001", "20150300001", "13800138000", "110101201001011234", "18", "1,200.50", "12", "0.9"},
        {"2", "20150002", "20150300002", "0571-88886666", "", "0", "-12.5", "一月未到", "1"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 9; ++c) m.setItem(r, c, new QStandardItem(QString::fromUtf8(rows[r][c])));
    const QString file = exportAs(inDir(QStringLiteral("混合.xls")), m);
    ASSERT_FALSE(file.isEmpty());
    const auto s = test::readXls(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.at(1, 0), QVariant(1.0));
    EXPECT_EQ(s.at(2, 0), QVariant(2.0));
    EXPECT_EQ(s.at(1, 1), QVariant(QStringLiteral("20150001")));
    EXPECT_EQ(s.at(1, 2), QVariant(QStringLiteral("20150300001")));
    EXPECT_EQ(s.at(1, 3), QVariant(QStringLiteral("13800138000")));
    EXPECT_EQ(s.at(2, 3), QVariant(QStringLiteral("0571-88886666")));
    EXPECT_EQ(s.at(1, 4), QVariant(QStringLiteral("110101201001011234")));
    EXPECT_EQ(s.at(1, 5), QVariant(18.0));
    EXPECT_EQ(s.at(2, 5), QVariant(0.0));
    // The thousands comma is dropped: 1,200.50 is read back as 1200.5.
    EXPECT_EQ(s.at(1, 6), QVariant(1200.5));
    EXPECT_EQ(s.at(2, 6), QVariant(-12.5));
    EXPECT_EQ(s.at(1, 7), QVariant(QStringLiteral("12")));  // a column with any other text stays text
    EXPECT_EQ(s.at(1, 8), QVariant(0.9));
}

TEST(XlsCells, WhatCountsAsANumber) {
    // Each case gives the text, whether plainNumber must accept it, and the value when it does.
    // Accepted: digits with an optional leading minus, commas in groups of three, and a decimal
    // point. Refused: a leading zero before more digits, a plus sign, an exponent, a misplaced
    // comma, blank or full-width text, a 16-digit string and a trailing unit.
    const struct { const char* text; bool number; double value; } cases[] = {
        {"18", true, 18},       {"-12.50", true, -12.5},  {"1,200.00", true, 1200}, {"0", true, 0},
        {"0.05", true, 0.05},   {"007", false, 0},        {"+5", false, 0},         {"1e5", false, 0},
        {"12,34", false, 0},    {"", false, 0},           {"  ", false, 0},         {"１８", false, 0},
        {"1234567890123456", false, 0},                   {"12 元", false, 0},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the failing text, since all cases share one loop.
        SCOPED_TRACE(c.text);
        const auto n = xls::plainNumber(QString::fromUtf8(c.text));
        // The ASSERT ends the case before an empty result would be dereferenced on the next line.
        ASSERT_EQ(n.has_value(), c.number);
        if (n) EXPECT_DOUBLE_EQ(*n, c.value);
    }
    // These headers count as codes, so their columns stay text whatever the cells hold.
    for (const char* h : {"学号", "小   票   号", "家长联系电话", "手机", "幼儿身份证号", "收费编码", "考勤卡版ID"})
        EXPECT_TRUE(xls::isCodeHeader(QString::fromUtf8(h))) << h;
    // Headers of counts, amounts and names are not codes.
    for (const char* h : {"序号", "三月份", "缴费金额(单位：元)", "姓名", "人数"})
        EXPECT_FALSE(xls::isCodeHeader(QString::fromUtf8(h))) << h;
}

TEST_F(GridExport, SaveDialogProposesUnitNameAndSuffix) {
    auto m = sampleModel(1);
    QString proposed;
    QStringList filters;
    // Fires once exportGridToXls enters the real file dialog's modal loop. No asker is set in this
    // test, so the session falls back to that dialog.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // With no modal dialog the callback does nothing, so proposed stays empty and the checks
        // below fail.
        if (!d) return;
        proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
        filters = d->nameFilters();
        // The chosen name has no suffix, so the export must add it: via-dialog becomes
        // via-dialog.xls.
        d->selectFile(inDir(QStringLiteral("via-dialog")));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as the dialog's button does
    });
    const QString file = exportGridToXls(session, m.get(), QStringLiteral("(欠费情况表)"));
    // The proposal is the unit name set in SetUp followed by the title passed to the export.
    EXPECT_EQ(proposed, QStringLiteral("欣苗幼儿园(欠费情况表)"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.xls")});
    EXPECT_EQ(file, inDir(QStringLiteral("via-dialog.xls")));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("导出成功！")});
}

TEST_F(GridExport, SuffixIsAddedOnlyWhenMissing) {
    auto m = sampleModel(1);
    struct Case { QString chosen, written; };
    // Each case pairs the name answered to the dialog with the path the export must write and
    // return. The suffix check ignores case, so B.XLS is kept; .xlsx is not .xls, so .xls is
    // appended.
    const Case cases[] = {
        {QStringLiteral("a.xls"), QStringLiteral("a.xls")},
        {QStringLiteral("B.XLS"), QStringLiteral("B.XLS")},
        {QStringLiteral("欣苗幼儿园(欠费情况表)"), QStringLiteral("欣苗幼儿园(欠费情况表).xls")},
        {QStringLiteral("c.xlsx"), QStringLiteral("c.xlsx.xls")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportAs(inDir(c.chosen), *m), inDir(c.written)) << c.chosen.toStdString();
        EXPECT_TRUE(QFile::exists(inDir(c.written)));
    }
    // Names that already ended in .xls did not get a doubled suffix.
    EXPECT_FALSE(QFile::exists(inDir(QStringLiteral("a.xls.xls"))));
    EXPECT_FALSE(QFile::exists(inDir(QStringLiteral("B.XLS.xls"))));
    // Four files in all, one per case, so no case wrote a second file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(GridExport, ExistingFileAnsweredNoWritesNothingAndShowsNothingMore) {
    const QString file = inDir(QStringLiteral("old.xls"));
    {
        // A file already sits at the answered path; the inner block closes it before the export
        // looks.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    msgs.answer(false);
    auto m = sampleModel();
    // Answering No ends the export with an empty path. The question is the only message, and the
    // old bytes are untouched.
    EXPECT_TRUE(exportAs(file, *m).isEmpty());
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_TRUE(msgs.shown()[0].question);
    EXPECT_EQ(msgs.shown()[0].text, QStringLiteral("文件已存在，要替换吗？"));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("询问"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
}

TEST_F(GridExport, ExistingFileAnsweredYesIsReplaced) {
    const QString file = inDir(QStringLiteral("old.xls"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // Yes replaces the file: the question comes first, then the success note.
    msgs.answer(true);
    auto m = sampleModel();
    EXPECT_EQ(exportAs(file, *m), file);
    EXPECT_EQ(msgs.texts(), (QStringList{QStringLiteral("文件已存在，要替换吗？"), QStringLiteral("导出成功！")}));
    // The replaced file reads back as a sheet, with the first sample name in row 1.
    EXPECT_EQ(test::readXls(file).text(1, 1), QStringLiteral("张三"));
}

TEST_F(GridExport, CancelledDialogDoesNothing) {
    auto m = sampleModel();
    // An empty answer is a cancelled dialog: no message is shown and the folder stays empty.
    EXPECT_TRUE(exportAs(QString(), *m).isEmpty());
    EXPECT_TRUE(msgs.shown().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(GridExport, WriteFailureIsReportedNotSuccess) {
    auto m = sampleModel();
    // The folder does not exist, so the write fails. The export returns an empty path and shows
    // only the error.
    EXPECT_TRUE(exportAs(inDir(QStringLiteral("no/such/folder/x.xls")), *m).isEmpty());
    ASSERT_EQ(msgs.shown().size(), 1);
    // Only the start of the error text is fixed; what follows it is not checked.
    EXPECT_TRUE(msgs.shown()[0].text.startsWith(QStringLiteral("导出失败")));
    EXPECT_EQ(msgs.shown()[0].caption, QStringLiteral("错误"));
    EXPECT_FALSE(msgs.contains(QStringLiteral("导出成功！")));
}

// ---------------------------------------------------------------------------

class GridPrint : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // To look at the pages by eye: XM_KEEP_TEST_FILES=1 keeps the PDF.
        if (qEnvironmentVariableIsSet("XM_KEEP_TEST_FILES")) {
            // The folder and its PDFs outlive the test, and the path is printed so they can be
            // found.
            dir.setAutoRemove(false);
            std::printf("PDF folder: %s\n", qPrintable(dir.path()));
        }
    }
    // Paints the grid into an A4 PDF at 300 dpi and returns its path; pages, if given, receives
    // the count paintGridPages returns. The writer is destroyed on return, so the file is complete
    // before the caller reads it. Every call reuses the same file name and overwrites it.
    QString pdf(const QAbstractItemModel& m, const QString& title, int pt, int* pages = nullptr) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("grid.pdf"));
        QPdfWriter w(file);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setResolution(300);
        const int n = paintGridPages(&w, &m, title, pt);
        if (pages) *pages = n;
        return file;
    }
    QTemporaryDir dir;
    // Built with nullptr where the export tests pass a session.
    ScriptedMessenger msgs{nullptr};  // handed to the preview windows
};

TEST_F(GridPrint, PdfHoldsTitleHeaderAndCells) {
    auto m = sampleModel();
    int pages = 0;
    // Title at 18 points. Two sample rows fit on one page, so the foot reads page 1 of 1.
    const QString text = pdfText(pdf(*m, QStringLiteral("欣苗幼儿园欠费情况表"), 18, &pages));
    EXPECT_EQ(pages, 1);
    for (const char* s : {"欣苗幼儿园欠费情况表", "学号", "欠费金额", "20150001", "张三", "李小1", "350.50", "2015-3-7",
                          "第 1 页 / 共 1 页"})
        EXPECT_TRUE(pdfHas(text, QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST_F(GridPrint, LongListRunsOverPagesWithTitleOnEach) {
    auto m = sampleModel(200);
    int pages = 0;
    // 200 rows at 12 points do not fit on one page.
    const QString text = pdfText(pdf(*m, QStringLiteral("幼儿名单"), 12, &pages));
    EXPECT_GT(pages, 1);
    // pdfText separates pages with form feeds. Splitting on them gives one string per page, so the
    // count must match the pages painted.
    const QStringList perPage = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(perPage.size(), pages);
    for (int i = 0; i < pages; ++i) {
        EXPECT_TRUE(pdfHas(perPage[i], QStringLiteral("幼儿名单"))) << i;
        EXPECT_TRUE(perPage[i].contains(QStringLiteral("学号"))) << i;  // header repeated
        // The foot numbers each page against the total; for example, the second of three pages
        // reads 第 2 页 / 共 3 页.
        EXPECT_TRUE(pdfHas(perPage[i], QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(pages))) << i;
    }
    EXPECT_TRUE(perPage.first().contains(QStringLiteral("20150001")));
    // Row 199 is the last sample row, so its id on the last page shows that no row was dropped.
    EXPECT_TRUE(perPage.last().contains(QStringLiteral("20150200")));
}

TEST_F(GridPrint, WideGridIsShrunkToThePageWidth) {
    // Thirty columns with long headers, far wider than A4 at 12 points.
    QStandardItemModel m(3, 30);
    QStringList headers;
    for (int c = 0; c < 30; ++c) headers << QStringLiteral("第%1列标题").arg(c + 1);
    m.setHorizontalHeaderLabels(headers);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 30; ++c) m.setData(m.index(r, c), QStringLiteral("R%1C%2").arg(r + 1).arg(c + 1));
    int pages = 0;
    const QString text = pdfText(pdf(m, QStringLiteral("宽表"), 12, &pages));
    // The result is still one page and the last cell of the last column is there, so the columns
    // were narrowed rather than cut off or moved to another page.
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("R3C30"))) << text.toStdString();
    EXPECT_TRUE(pdfHas(text, QStringLiteral("宽表")));
}

TEST_F(GridPrint, PreviewWindowPagesAndButtons) {
    auto m = sampleModel(200);
    GridPrintOptions o;
    o.title = QStringLiteral("幼儿名单");
    // The preview gets a snapshot taken from the model, plus the options that carry the title.
    FrmPreview w(msgs, GridSnapshot::fromModel(m.get()), o);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印预览"));
    QStringList captions;
    for (auto* b : w.findChildren<QPushButton*>()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("打印"),
                                     QStringLiteral("关闭")}));
    // Pages are counted from 1, and 200 rows need more than one.
    ASSERT_GT(w.pageCount(), 1);
    EXPECT_EQ(w.currentPage(), 1);
    w.nextPage();
    EXPECT_EQ(w.currentPage(), 2);
    w.previousPage();
    // A second step back from page 1 stays on page 1.
    w.previousPage();
    EXPECT_EQ(w.currentPage(), 1);
}

TEST_F(GridPrint, PreviewGridOpensMaximisedAndCloses) {
    auto m = sampleModel();
    QString caption;
    bool maximised = false;
    // previewGrid blocks in a modal window. This callback runs inside that window's loop: it
    // records the caption and the maximised state, then clicks the close button so previewGrid
    // returns.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        caption = w->windowTitle();
        maximised = w->isMaximized();
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("关闭")) b->click();
    });
    previewGrid(msgs, m.get(), QStringLiteral("标题"), 12);
    EXPECT_EQ(caption, QStringLiteral("打印预览"));
    EXPECT_TRUE(maximised);
}

// What a grid on screen hides stays off paper and out of exports (a column
// of parents' e-mail addresses kept for the mailing), whether hidden or
// squeezed to nothing; a summary row spanning the grid spans it on paper and
// keeps its whole text, however long.
TEST_F(GridPrint, HiddenColumnsStayOffPaperAndASpanningSummaryKeepsItsText) {
    auto m = sampleModel(2);
    m->insertColumns(4, 2);
    // Column 4 gets an empty header and is squeezed to width 0 below; column 5 has a header and is
    // hidden.
    m->setHeaderData(4, Qt::Horizontal, QString());
    m->setHeaderData(5, Qt::Horizontal, QStringLiteral("邮箱"));
    for (int r = 0; r < 2; ++r) {
        m->setData(m->index(r, 4), QStringLiteral("parent%1@kids.example").arg(r));
        m->setData(m->index(r, 5), QStringLiteral("hidden%1@kids.example").arg(r));
    }
    const QString summary = QStringLiteral("现金1人,应收:400元,实收:400元;刷卡1人,应收:2055元,实收:2031.75元。"
                                           "共计:2人,应收金额:2455元,实收金额:2431.75元。作废1笔,原实收金额:80元(不计入合计)。");
    // The summary row goes after the two sample rows and fills only column 0; the view span makes
    // it cover all six model columns.
    m->insertRows(2, 1);
    m->setData(m->index(2, 0), summary);
    QTableView view;
    view.setModel(m.get());
    view.setColumnHidden(5, true);
    view.setColumnWidth(4, 0);
    view.setSpan(2, 0, 1, m->columnCount());

    // The snapshot keeps only the four visible columns, and the span shrinks from 6 to 4 with
    // them.
    const GridSnapshot g = GridSnapshot::fromView(&view);
    EXPECT_EQ(g.headers, (QStringList{"学号", "姓名", "欠费金额", "入园日期"}));
    ASSERT_EQ(g.rows.size(), 3);
    EXPECT_EQ(g.rows[2][0].span, 4);

    const QString file = QDir(dir.path()).filePath(QStringLiteral("grid.pdf"));
    {
        QPdfWriter w(file);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setResolution(300);
        GridPrintOptions o;
        o.title = QStringLiteral("结算明细表");
        // The overload taking a snapshot and options; even the long summary fits on one page.
        EXPECT_EQ(paintGridPages(&w, g, o), 1);
    }
    // The long summary wraps inside its cell: compared without the line breaks.
    const QString text = pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
    // No address from either hidden column reaches the paper.
    EXPECT_FALSE(text.contains(QLatin1Char('@'))) << text.toStdString();
    for (const char* s : {"张三", "实收金额:2431.75元。", "作废1笔,原实收金额:80元(不计入合计)。"})
        EXPECT_TRUE(pdfHas(text, QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST_F(GridExport, HiddenColumnsAreNotExported) {
    auto m = sampleModel(2);
    m->insertColumns(4, 2);
    for (int r = 0; r < 2; ++r) {
        m->setData(m->index(r, 4), QStringLiteral("parent%1@kids.example").arg(r));
        m->setData(m->index(r, 5), QStringLiteral("hidden%1@kids.example").arg(r));
    }
    QTableView view;
    view.setModel(m.get());
    // Column 4 is squeezed to width 0 and column 5 is hidden, as in the print test, but this time
    // they go through the export.
    view.setColumnWidth(4, 0);
    view.setColumnHidden(5, true);
    const QString chosen = inDir(QStringLiteral("名单.xls"));
    answerWith(chosen);
    // Passing the view rather than the model lets the export see which columns are hidden.
    ASSERT_EQ(exportGridToXls(session, &view, QStringLiteral("(欠费情况表)")), chosen);
    const auto s = test::readXls(chosen);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    // Six model columns, four written.
    EXPECT_EQ(s.columns, 4);
    for (unsigned r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c) EXPECT_FALSE(s.text(int(r), c).contains(QLatin1Char('@')));
    EXPECT_EQ(s.text(1, 1), QStringLiteral("张三"));
}

namespace {

// A chart page after the table counts like the other pages: the preview, the
// foot of every page (the chart's too) and the number of pages agree; a text
// asked for at the bottom right (the date of printing) is on every page.
TEST_F(GridPrint, AppendixPageIsNumberedWithTheOthersAndEveryPageHasItsFoot) {
    // Each case gives the row count and whether a chart page is drawn after the table; 200 rows
    // give several table pages.
    struct Case {
        int rows;
        bool appendix;
    };
    for (const Case c : {Case{2, true}, Case{200, true}, Case{2, false}}) {
        auto m = sampleModel(c.rows);
        GridPrintOptions o;
        o.title = QStringLiteral("欣苗幼儿园2015年5月出勤统计表");
        // footRight is the bottom-right text that every page, the chart page included, must carry.
        o.footRight = QStringLiteral("2015年5月20日");
        bool painted = false;
        if (c.appendix)
            o.appendix = [&painted](QPainter& p, const QRect& r) {
                painted = true;
                p.drawText(r, Qt::AlignCenter, QStringLiteral("图表页"));
            };
        FrmPreview preview(msgs, GridSnapshot::fromModel(m.get()), o);
        // The preview's count includes the appendix page, and its page label starts at page 1 of
        // that count.
        const int shown = preview.pageCount();
        EXPECT_EQ(preview.pageText(), QStringLiteral("第 1 页 / 共 %1 页").arg(shown)) << c.rows;

        const QString file = QDir(dir.path()).filePath(QStringLiteral("appendix.pdf"));
        int pages = 0;
        {
            QPdfWriter w(file);
            w.setPageSize(QPageSize(QPageSize::A4));
            w.setResolution(300);
            // paintTo returns the pages it wrote, which must equal what the preview showed. The
            // block ends the writer, so the PDF is complete before it is read.
            pages = preview.paintTo(&w);
        }
        EXPECT_EQ(pages, shown) << c.rows;
        EXPECT_EQ(painted, c.appendix);
        const QStringList perPage = pdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(perPage.size(), pages) << c.rows;
        for (int i = 0; i < pages; ++i) {
            EXPECT_TRUE(pdfHas(perPage[i], QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(pages)))
                << c.rows << " page " << i + 1 << "\n" << perPage[i].toStdString();
            EXPECT_TRUE(pdfHas(perPage[i], QStringLiteral("2015年5月20日"))) << c.rows << " page " << i + 1;
            EXPECT_TRUE(pdfHas(perPage[i], o.title)) << c.rows << " page " << i + 1;
        }
        // The appendix is the last page.
        if (c.appendix) EXPECT_TRUE(pdfHas(perPage.last(), QStringLiteral("图表页")));
    }
}

}  // namespace
