// Child import from real spreadsheet files: an .xls and an .xlsx written by
// LibreOffice, an .xlsx written by openpyxl; broken, foreign and
// password-protected files; the import-children command.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <vector>
#include <quazip.h>
#include <quazipfile.h>

#include "children/childimport.h"
#include "children/sheetreader.h"
#include "common/clock.h"
#include "services/head.h"
#include "common/xls.h"
#include "support/testsupport.h"
#include "db/numbers.h"
#include "fees/feedesk.h"
#include "fees/openingbalance.h"
#include "fees/receipt.h"

using namespace xm;
using namespace xm::children;

namespace {

// The program folder's pinyin table gives the names' initials.
ImportOptions inThisFolder() {
    ImportOptions o;
    o.folder = app().path;
    return o;
}


QString fixture(const QString& name) { return test::sourceDir() + QStringLiteral("/tests/fixtures/") + name; }

// The openpyxl twin of the LibreOffice file, made at run time; empty when
// python3-openpyxl is missing.
QString makeOpenpyxlFile(const QString& dir) {
    const QString out = dir + QStringLiteral("/children_openpyxl.xlsx");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {fixture(QStringLiteral("make_children_xlsx.py")), out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return out;
}

bool writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class ChildImport : public ::testing::Test {
protected:
    void SetUp() override {
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(10, 0)));
        Database& db = prog.db();
        db.exec("insert into nj(njmc) values('小班')");  // exists before the import
        db.exec("insert into yeda(xh,xm,nj,bj) values('20150012','老生','小班','小二班')");
        db.exec("insert into yeda(xh,xm,nj,bj) values('20140099','去年的','小班','小二班')");
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }

    int count(const char* sql) { return prog.db().scalar(QString::fromUtf8(sql)).toInt(); }
    // What a failed import must leave: the same children, grades and classes.
    QString snapshot() {
        QStringList out;
        for (const char* t : {"select xh||xm from yeda order by id", "select njmc from nj order by id",
                              "select njmc||bjmc from bj order by id"})
            out << test::joinedColumn(prog.db(), QString::fromUtf8(t));
        return out.join('|');
    }

    void expectThreeChildren(const QString& file) {
        SCOPED_TRACE(file.toStdString());
        Database& db = prog.db();
        const ImportResult r = importChildrenFile(db, file, inThisFolder());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.imported, 3);
        EXPECT_EQ(r.numbers, QStringList({"20150013", "20150014", "20150015"}));
        EXPECT_EQ(r.log.first(), "正在导入，请稍后...");
        EXPECT_EQ(r.log.last(), "导入完毕，共计成功导入3个幼儿信息，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。");

        const auto a = db.queryOne("select * from yeda where xh='20150013'");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text("xm"), "张小明");
        EXPECT_EQ(a->text("yesfzh"), "110101201103050011");
        EXPECT_EQ(a->text("csny"), "2011-03-05");  // a date cell
        EXPECT_EQ(a->text("rysj"), "2014-09-01");
        EXPECT_EQ(a->text("xb"), "男");
        EXPECT_EQ(a->text("mz"), "汉族");
        EXPECT_EQ(a->text("jg"), "北京");
        EXPECT_EQ(a->text("dzf"), "是");
        EXPECT_EQ(a->text("jkdaf"), "是");
        EXPECT_EQ(a->text("ybf"), "否");
        EXPECT_EQ(a->text("nj"), "大班");
        EXPECT_EQ(a->text("bj"), "大一班");
        EXPECT_EQ(a->text("mq"), "张大明");
        EXPECT_EQ(a->text("jzsfzh"), "110101198001010011");
        EXPECT_EQ(a->text("jzgzdw"), "欣苗公司");
        EXPECT_EQ(a->text("sj"), "13800138000");  // a number cell, no decimals or exponent
        EXPECT_EQ(a->text("jtdz"), "北京市海淀区");
        EXPECT_EQ(a->text("email"), "zxm@example.com");
        EXPECT_EQ(a->text("bydh"), "备注一");
        EXPECT_EQ(a->text("bydh1"), "备注二");
        EXPECT_EQ(a->text("bm"), get_namepy("张小明", app().path));
        EXPECT_FALSE(a->text("bm").isEmpty());
        EXPECT_TRUE(a->text("sfgl").isEmpty());  // no fee items until associated
        EXPECT_EQ(a->integer("isly"), 0);

        const auto b = db.queryOne("select * from yeda where xh='20150014'");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text("xm"), "李小红");  // blanks around the name removed
        EXPECT_EQ(b->text("csny"), "2011-11-20");
        EXPECT_EQ(b->text("rysj"), "2014-09-01");  // text "2014/9/1"
        EXPECT_EQ(b->text("sj"), "010-62345678");
        EXPECT_EQ(b->text("bm"), get_namepy("李小红", app().path));
        const auto c = db.queryOne("select * from yeda where xh='20150015'");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->text("xm"), "王小刚");
        EXPECT_EQ(c->text("csny"), "2012-01-08");
        EXPECT_EQ(c->text("rysj"), "2015-03-02");  // text "2015年3月2日"
        EXPECT_EQ(c->text("nj"), "小班");
        EXPECT_EQ(c->text("bj"), "小一班");

        // Grades and classes once; the blank-name row created nothing and took no number.
        EXPECT_EQ(count("select count(*) from nj where njmc='大班'"), 1);
        EXPECT_EQ(count("select count(*) from nj where njmc='小班'"), 1);
        EXPECT_EQ(count("select count(*) from bj where bjmc='大一班' and njmc='大班'"), 1);
        EXPECT_EQ(count("select count(*) from bj where bjmc='小一班' and njmc='小班'"), 1);
        EXPECT_EQ(count("select count(*) from nj where njmc='中班'"), 0);
        EXPECT_EQ(count("select count(*) from bj where bjmc='中九班'"), 0);
        EXPECT_EQ(count("select count(*) from yeda"), 5);
        EXPECT_EQ(count("select count(*) from yeda where xm='赵六'"), 0);  // only the first sheet
    }

    test::TempProgram prog;
};

TEST_F(ChildImport, XlsWrittenByLibreOffice) { expectThreeChildren(fixture("children_lo.xls")); }

TEST_F(ChildImport, XlsxWrittenByLibreOffice) { expectThreeChildren(fixture("children_lo.xlsx")); }

TEST_F(ChildImport, XlsxWrittenByOpenpyxlWithTheUsedAreaAtB2) {
    QTemporaryDir dir;
    const QString f = makeOpenpyxlFile(dir.path());
    if (f.isEmpty()) GTEST_SKIP() << "/usr/bin/python3 with openpyxl (python3-openpyxl) is needed";
    const Sheet s = readFirstSheet(f);
    EXPECT_EQ(s.firstRow, 1);
    EXPECT_EQ(s.firstColumn, 1);
    EXPECT_EQ(s.displayRow(1), 3);
    expectThreeChildren(f);
}

TEST_F(ChildImport, DryRunReportsAndStoresNothing) {
    const QString before = snapshot();
    ImportOptions o = inThisFolder();
    o.dryRun = true;
    const ImportResult r = importChildrenFile(prog.db(), fixture("children_lo.xls"), o);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_TRUE(r.log.last().contains("20150013至20150015")) << r.log.last().toStdString();
    EXPECT_TRUE(r.log.last().contains("没有保存任何数据"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ChildImport, ProgressFollowsTheStoredRows) {
    QVector<int> seen;
    ImportOptions o = inThisFolder();
    o.progress = [&](int row, int rows) {
        EXPECT_EQ(rows, 4);
        seen << row;
    };
    ASSERT_TRUE(importChildrenFile(prog.db(), fixture("children_lo.xls"), o).ok);
    EXPECT_EQ(seen, QVector<int>({1, 3, 4}));  // the blank-name row does not move it
}

TEST_F(ChildImport, BrokenForeignAndPasswordProtectedFilesStoreNothing) {
    QTemporaryDir dir;
    const QByteArray xls = test::readAll(fixture("children_lo.xls"));
    const QByteArray xlsx = test::readAll(fixture("children_lo.xlsx"));
    ASSERT_FALSE(xls.isEmpty());
    ASSERT_FALSE(xlsx.isEmpty());
    QByteArray noise(4096, 0);
    QRandomGenerator rng(7);
    for (char& c : noise) c = char(rng.bounded(256));
    // A compound file holding an "EncryptedPackage" stream is what an office
    // program writes for an .xlsx with an opening password.
    QByteArray encrypted = xls::compoundFile(QByteArray(5000, 'x'));
    {
        QByteArray from, to;
        for (char c : QByteArrayLiteral("Workbook")) from.append(c).append('\0');
        for (char c : QByteArrayLiteral("EncryptedPackage")) to.append(c).append('\0');
        const int at = encrypted.indexOf(from);
        ASSERT_GE(at, 0);
        encrypted.replace(at, to.size(), to);
    }
    QByteArray zipNotWorkbook;
    {
        // A zip without a workbook: the .xlsx with its parts renamed.
        zipNotWorkbook = xlsx;
        zipNotWorkbook.replace("xl/workbook.xml", "xl/workbook.xmm");
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* words;  // part of the message
    };
    const Case cases[] = {
        {"random.xls", noise, "不是Excel工作簿"},
        {"truncated.xls", xls.left(xls.size() / 2), "已损坏"},
        {"truncated.xlsx", xlsx.left(xlsx.size() / 2), "已损坏"},
        {"text.xls", QByteArray("姓名,性别\n张三,男\n"), "不是Excel工作簿"},
        {"empty.xls", QByteArray(), "是空的"},
        {"document.xlsx", zipNotWorkbook, "不是Excel工作簿"},
        {"secret.xlsx", encrypted, "密码"},
    };
    const QString before = snapshot();
    for (const Case& c : cases) {
        const QString f = dir.filePath(c.name);
        ASSERT_TRUE(writeFile(f, c.bytes));
        const ImportResult r = importChildrenFile(prog.db(), f, inThisFolder());
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.words))) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(c.name)) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // An .xls saved by LibreOffice with the opening password "secret".
    const ImportResult locked = importChildrenFile(prog.db(), fixture("children_password.xls"), inThisFolder());
    EXPECT_FALSE(locked.ok);
    EXPECT_TRUE(locked.error.contains("密码")) << locked.error.toStdString();
    EXPECT_EQ(snapshot(), before);
    const ImportResult missing = importChildrenFile(prog.db(), dir.filePath("missing.xls"), inThisFolder());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("找不到文件"));
}

TEST_F(ChildImport, BadDatesAndHugeCellsRefuseTheWholeFile) {
    QTemporaryDir dir;
    XlsWriter w;
    w.setCell(0, 0, "姓名");
    w.setCell(1, 0, "甲");
    w.setCell(1, 2, "2011-02-30");  // no such day
    w.setCell(1, 10, "大班");
    w.setCell(1, 11, "大一班");
    w.setCell(2, 0, "乙");
    w.setCell(2, 9, "明年");
    w.setCell(3, 0, "丙");
    w.setCell(3, 16, QString(300, QChar(u'长')));
    w.setCell(4, 0, "丁");  // a good row: still not stored
    const QString f = dir.filePath("bad.xls");
    ASSERT_TRUE(w.save(f));
    const QString before = snapshot();
    const ImportResult r = importChildrenFile(prog.db(), f, inThisFolder());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.log.contains("第2行C列（出生日期）“2011-02-30”不是日期。")) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log.contains("第3行J列（入园时间）“明年”不是日期。"));
    EXPECT_TRUE(r.log.contains("第4行Q列（家庭住址）的内容太长（300个字）。"));
    EXPECT_TRUE(r.error.contains("3处错误"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ChildImport, AForeignSheetIsRefused) {
    // A fee-item list saved from another program: codes in A, amounts in D.
    QTemporaryDir dir;
    XlsWriter w;
    const char* rows[][5] = {{"收费编码", "收费项目", "周期", "金额", "是否必收"},
                             {"001", "伙食费", "月", "300", "必收"},
                             {"002", "保育费", "月", "500", "选收"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) w.setCell(r, c, QString::fromUtf8(rows[r][c]));
    // Column G (only child) of the first row.
    w.setCell(1, 6, "独生");
    const QString f = dir.filePath("fees.xls");
    ASSERT_TRUE(w.save(f));
    const QString before = snapshot();
    const ImportResult r = importChildrenFile(prog.db(), f, inThisFolder());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.log.contains("第2行D列（性别）“300”应为“男”或“女”。")) << r.log.join('\n').toStdString();
    EXPECT_TRUE(r.log.contains("第2行G列（是否独生子女）“独生”应为“是”或“否”。"));
    EXPECT_TRUE(r.log.contains("第3行D列（性别）“500”应为“男”或“女”。"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ChildImport, ADatabaseFailureMidFileRollsBackEverything) {
    Database& db = prog.db();
    test::refuseWrites(db, "refuse_wang", "yeda", "new.xm='王小刚'", "拒绝");
    const QString before = snapshot();
    const ImportResult r = importChildrenFile(db, fixture("children_lo.xls"), inThisFolder());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("拒绝")) << r.error.toStdString();
    EXPECT_FALSE(r.log.join('\n').contains("导入完毕"));
    EXPECT_EQ(snapshot(), before);  // the children, grades and classes of the first rows too
}

TEST(ImportDates, CellsAsDatesAndAsText) {
    using K = SheetCell::Kind;
    struct Case {
        K kind;
        const char* text;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {K::Date, "2011-03-05", "2011-03-05"},
        {K::DateTime, "2011-03-05 08:30:00", "2011-03-05"},
        {K::Text, "2011-3-5", "2011-03-05"},
        {K::Text, " 2011/03/05 ", "2011-03-05"},
        {K::Text, "2011.3.5", "2011-03-05"},
        {K::Text, "2011年3月5日", "2011-03-05"},
        {K::Text, "2011-03-05 08:30", "2011-03-05"},
        {K::Text, "20110305", "2011-03-05"},
        {K::Number, "20110305", "2011-03-05"},
        {K::Text, "", ""},
        {K::Empty, "", ""},
        {K::Text, "   ", ""},
        {K::Text, "2011-13-01", nullptr},
        {K::Text, "2011-02-29", nullptr},
        {K::Text, "05/03/2011", nullptr},  // day and month order unknown
        {K::Number, "40607", nullptr},     // a bare serial without a date format
        {K::Time, "08:30:00", nullptr},
        {K::Text, "三月", nullptr},
    };
    for (const Case& c : cases) {
        SheetCell cell;
        cell.kind = c.kind;
        cell.text = QString::fromUtf8(c.text);
        bool ok = false;
        const QString got = importDateText(cell, &ok);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        if (c.expected) EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(ImportNumbers, ShownAsASpreadsheetShowsThem) {
    EXPECT_EQ(numberText(13800138000.0), "13800138000");
    EXPECT_EQ(numberText(2.5), "2.5");
    EXPECT_EQ(numberText(-3), "-3");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberText(0), "0");
}

TEST_F(ChildImport, CommandLineImportsAndDryRuns) {
    const QString home = prog.path();
    prog.close();
    QString out, err;
    ASSERT_EQ(test::runCli({"--home", home, "import-children", fixture("children_lo.xls"), "--dry-run"}, &out, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(out.startsWith("正在导入，请稍后...\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("没有保存任何数据"));
    ASSERT_EQ(test::runCli({"--home", home, "import-children", fixture("children_lo.xls")}, &out, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("导入完毕，共计成功导入3个幼儿信息，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。"))
        << out.toStdString();
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.xls");
    ASSERT_TRUE(writeFile(broken, "not a workbook"));
    EXPECT_EQ(test::runCli({"--home", home, "import-children", broken}, &out, &err), 1);
    EXPECT_TRUE(err.contains("不是Excel工作簿")) << err.toStdString();
    EXPECT_EQ(err.trimmed().count('\n'), 0);
    EXPECT_EQ(test::runCli({"--home", home, "import-children"}, &out, &err), 2);
    prog.open();
    // The dry run stored nothing, the real run three children (numbers of the real year).
    EXPECT_EQ(count("select count(*) from yeda where xm in ('张小明','李小红','王小刚')"), 3);
    EXPECT_EQ(count("select count(*) from yeda"), 5);
}

}  // namespace

TEST(ImportNumbers, LongWholeNumbersAreTheirDigits) {
    EXPECT_EQ(numberText(110101202001011234.0), "110101202001011000");  // 15 digits kept, as a spreadsheet keeps them
    EXPECT_EQ(numberText(-1e16), "-10000000000000000");
    EXPECT_EQ(numberText(999999999999999.0), "999999999999999");
}

// Every row names a grade and a class of that grade: a row with one of them
// missing, or with a class that belongs to another grade (in the database or
// further up the file), is listed with the other faulty cells. A row with
// neither joins the grade and class of new pupils, and the log says which.
// An identity number stored as a number has lost its last digits: reported.
TEST_F(ChildImport, GradesClassesAndLongNumbersAreCheckedRowByRow) {
    prog.db().exec("insert into bj(njmc,bjmc) values('小班','小二班')");
    QTemporaryDir dir;
    auto sheet = [&](const QString& name, const std::vector<std::array<QVariant, 4>>& rows) {
        // name, identity number, grade, class
        XlsWriter w;
        w.setCell(0, 0, "姓名");
        for (int r = 0; r < int(rows.size()); ++r) {
            w.setCell(r + 1, 0, rows[r][0]);
            w.setCell(r + 1, 1, rows[r][1]);
            w.setCell(r + 1, 10, rows[r][2]);
            w.setCell(r + 1, 11, rows[r][3]);
        }
        const QString f = dir.filePath(name);
        EXPECT_TRUE(w.save(f));
        return f;
    };

    const QString before = snapshot();
    const QString bad = sheet("bad.xls", {{"甲", "110101201103050011", "大班", ""},
                                          {"乙", "", "", "大一班"},
                                          {"丙", "", "大班", "小二班"},
                                          {"丁", "", "中班", "中一班"},
                                          {"戊", "", "大班", "中一班"},
                                          {"己", 110101201103050011.0, "中班", "中一班"}});
    const ImportResult r = importChildrenFile(prog.db(), bad, inThisFolder());
    EXPECT_FALSE(r.ok);
    const QString log = r.log.join('\n');
    for (const char* line : {"第2行L列（班级）没有填写", "第3行K列（年级）没有填写", "第4行L列（班级）“小二班”属于年级“小班”，不属于年级“大班”",
                             "第6行L列（班级）“中一班”在第5行属于年级“中班”，这里却是年级“大班”",
                             "第7行B列（幼儿身份证号）“110101201103050000”是数字格式，超过15位"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    EXPECT_TRUE(r.error.contains("5处错误")) << r.error.toStdString();
    EXPECT_EQ(snapshot(), before);

    const QString good = sheet("good.xls", {{"庚", "110101201103050011", "", ""}, {"辛", "", "小班", "小二班"}});
    const ImportResult ok = importChildrenFile(prog.db(), good, inThisFolder());
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_TRUE(ok.log.contains("第2行（庚）没有填写年级和班级，放入“新生年级”的“新生班级”。")) << ok.log.join('\n').toStdString();
    const auto row = prog.db().queryOne("select nj,bj,yesfzh from yeda where xm='庚'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("nj"), "新生年级");
    EXPECT_EQ(row->text("bj"), "新生班级");
    EXPECT_EQ(row->text("yesfzh"), "110101201103050011");
    EXPECT_EQ(count("select count(*) from bj where bjmc='新生班级' and njmc='新生年级'"), 1);
}

namespace {

// A minimal .xlsx as a program that does not calculate writes it: each cell
// is inline text, or a formula ("=...") without a result, or "=...|value"
// for a formula whose text result is kept.
bool writeXlsx(const QString& file, const std::vector<std::vector<QString>>& rows) {
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    for (int r = 0; r < int(rows.size()); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < int(rows[r].size()); ++c) {
            const QString v = rows[r][c];
            if (v.isEmpty()) continue;
            const QString ref = QString(QChar(u'A' + c)) + QString::number(r + 1);
            if (v.startsWith('=')) {
                const QString f = v.section('|', 0, 0).mid(1).toHtmlEscaped();
                if (v.contains('|'))
                    sheet += QStringLiteral("<c r=\"%1\" t=\"str\"><f>%2</f><v>%3</v></c>").arg(ref, f, v.section('|', 1).toHtmlEscaped());
                else
                    sheet += QStringLiteral("<c r=\"%1\"><f>%2</f><v></v></c>").arg(ref, f);
            } else {
                sheet += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, v.toHtmlEscaped());
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    const std::pair<const char*, QByteArray> parts[] = {
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheets><sheet name=\"幼儿\" sheetId=\"1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", sheet.toUtf8()},
    };
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const auto& [name, bytes] : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromUtf8(name)))) return false;
        if (f.write(bytes) != bytes.size()) return false;
        f.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

// Name, identity number, birth date, grade, class in columns A, B, C, K, L.
QString childSheet(const QString& file, const std::vector<std::array<QString, 5>>& children) {
    XlsWriter w;
    w.setCell(0, 0, "姓名");
    for (int r = 0; r < int(children.size()); ++r)
        for (int i = 0; i < 5; ++i)
            if (!children[r][i].isEmpty()) w.setCell(r + 1, std::array{0, 1, 2, 10, 11}[i], children[r][i]);
    EXPECT_TRUE(w.save(file));
    return file;
}

// The same sheet a second time: every child is already on file, listed with
// its student number, name and class, and nothing is stored; the command's
// dry run lists the same.
TEST_F(ChildImport, TheSameSheetTwiceStoresNothingTheSecondTime) {
    QTemporaryDir dir;
    std::vector<std::array<QString, 5>> children;
    for (int i = 1; i <= 60; ++i)
        children.push_back({QStringLiteral("孩子%1").arg(i), QStringLiteral("1101012011030500%1").arg(i, 2, 10, QChar('0')),
                            QStringLiteral("2011-03-05"), "大班", i <= 30 ? "大一班" : "大二班"});
    const QString file = childSheet(dir.filePath("sixty.xls"), children);
    const ImportResult first = importChildrenFile(prog.db(), file, inThisFolder());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.imported, 60);
    EXPECT_TRUE(first.duplicates.isEmpty());
    const QString after = snapshot();

    const ImportResult again = importChildrenFile(prog.db(), file, inThisFolder());
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.imported, 0);
    ASSERT_EQ(again.duplicates.size(), 60);
    EXPECT_EQ(again.duplicates.first(), "第2行（孩子1）已有档案（身份证号相同）：学号20150013 孩子1 大一班，本行不导入。");
    EXPECT_TRUE(again.duplicates.last().startsWith("第61行（孩子60）已有档案（身份证号相同）：学号20150072 孩子60 大二班"))
        << again.duplicates.last().toStdString();
    EXPECT_TRUE(again.log.last().contains("另有60个幼儿已有档案或在表格中重复，没有导入")) << again.log.last().toStdString();
    EXPECT_TRUE(again.rows.isEmpty());
    EXPECT_TRUE(again.places.isEmpty());
    EXPECT_EQ(snapshot(), after);
    EXPECT_EQ(peekxh(prog.db()), "20150073");  // no number used up either

    const QString home = prog.path();
    prog.close();
    QString out, err;
    ASSERT_EQ(test::runCli({"--home", home, "import-children", file, "--dry-run"}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out.count("已有档案（身份证号相同）"), 60) << out.toStdString();
    EXPECT_TRUE(out.contains("第31行（孩子30）已有档案（身份证号相同）：学号20150042 孩子30 大一班，本行不导入。"));
    prog.open();
    EXPECT_EQ(snapshot(), after);
}

// Who counts as the same child: the identity number (in either letter case),
// or the name with the birth date where one of the two has no identity
// number. Rows of the file that are the same child are all listed and none
// is stored; the other rows go in.
TEST_F(ChildImport, ChildrenOnFileAndTwiceInTheFileAreListedAndLeftOut) {
    Database& db = prog.db();
    db.exec("insert into yeda(xh,xm,nj,bj,csny) values('20150020','老三','小班','小二班','2010-01-01')");
    db.exec("insert into yeda(xh,xm,nj,bj,yesfzh,isly) values('20150021','老四','小班','','11010120110305001x',1)");
    db.exec("insert into yeda(xh,xm,nj,bj,csny,yesfzh) values('20150022','双胞','小班','小二班','2011-06-01','110101201106010022')");
    QTemporaryDir dir;
    const QString file = childSheet(dir.filePath("dups.xls"), {
        {"甲", "110101201103050033", "2011-03-05", "大班", "大一班"},  // 2: stored
        {"乙", "110101201103050044", "", "大班", "大一班"},            // 3: same as 5
        {"丙", "", "2011-05-01", "大班", "大一班"},                    // 4: same as 6
        {"乙二", "110101201103050044", "", "大班", "大一班"},          // 5: same number as 3
        {"丙", "", "2011/5/1", "大班", "大一班"},                      // 6: same name and date as 4
        {"老三", "", "2010-01-01", "大班", "大一班"},                  // 7: on file by name and date
        {"老四", "11010120110305001X", "", "大班", "大一班"},          // 8: on file by number, has left
        {"双胞", "110101201106010099", "2011-06-01", "大班", "大二班"},  // 9: same name and date, other number: stored
    });
    const ImportResult r = importChildrenFile(db, file, inThisFolder());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(test::joinedColumn(db, "select xm from yeda where xh>'20150022' order by xh"), "甲,双胞");
    EXPECT_EQ(r.duplicates, QStringList({
        "第3行（乙）与表格第5行是同一个幼儿（身份证号相同），这几行都不导入，请核对后只保留一行。",
        "第4行（丙）与表格第6行是同一个幼儿（姓名和出生日期相同），这几行都不导入，请核对后只保留一行。",
        "第5行（乙二）与表格第3行是同一个幼儿（身份证号相同），这几行都不导入，请核对后只保留一行。",
        "第6行（丙）与表格第4行是同一个幼儿（姓名和出生日期相同），这几行都不导入，请核对后只保留一行。",
        "第7行（老三）已有档案（姓名和出生日期相同）：学号20150020 老三 小二班，本行不导入。",
        "第8行（老四）已有档案（身份证号相同）：学号20150021 老四 （无班级）（已离园），本行不导入。",
    })) << r.duplicates.join('\n').toStdString();
    EXPECT_EQ(r.places, QStringList({"新建年级：大班", "新建班级：大一班（大班）", "新建班级：大二班（大班）"}));
}

// A formula without its result (a file written by a script or converter)
// is a fault of its row, whichever column holds it; one with its result is
// read as that result.
TEST_F(ChildImport, AFormulaWithoutItsResultIsAFaultOfItsRow) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("formulas.xlsx");
    ASSERT_TRUE(writeXlsx(bad, {{"姓名", "幼儿身份证号", "出生日期"},
                                {"=CONCAT(\"张\",\"三\")", "", "2011-03-05"},
                                {"李四", "", "=DATE(2011,3,5)"},
                                {"王五", "=B1&\"1\""},
                                {"赵六", "110101201103050011", "2011-03-05"}}));
    const QString before = snapshot();
    const ImportResult r = importChildrenFile(prog.db(), bad, inThisFolder());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.faults, QStringList({
        "第2行A列（姓名）是公式“=CONCAT(\"张\",\"三\")”，文件中没有它的计算结果，请在电子表格程序中打开并保存一次，或把公式换成数值。",
        "第3行C列（出生日期）是公式“=DATE(2011,3,5)”，文件中没有它的计算结果，请在电子表格程序中打开并保存一次，或把公式换成数值。",
        "第4行B列（幼儿身份证号）是公式“=B1&\"1\"”，文件中没有它的计算结果，请在电子表格程序中打开并保存一次，或把公式换成数值。",
    })) << r.faults.join('\n').toStdString();
    EXPECT_TRUE(r.error.contains("3处错误")) << r.error.toStdString();
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(snapshot(), before);

    const QString good = dir.filePath("calculated.xlsx");
    ASSERT_TRUE(writeXlsx(good, {{"姓名"}, {"=CONCAT(\"张\",\"三\")|张三"}}));
    const ImportResult ok = importChildrenFile(prog.db(), good, inThisFolder());
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.rows, QStringList({"第2行：张三，新生年级 新生班级，学号20150013"}));
}

}  // namespace

// Column U holds what a family already owed when the kindergarten started
// using the program: stored with the child, shown at the fee desk as a line of
// its own, paid once and printed on the receipt; a value that is no amount is a
// fault of its row.
TEST_F(ChildImport, AnOpeningBalanceIsImportedShownAtTheDeskAndPaidOnce) {
    QTemporaryDir dir;
    auto sheet = [&](const QString& name, const std::vector<std::array<QVariant, 2>>& rows) {
        XlsWriter w;
        w.setCell(0, 0, "姓名");
        w.setCell(0, 20, "期初欠费");
        for (int r = 0; r < int(rows.size()); ++r) {
            w.setCell(r + 1, 0, rows[r][0]);
            w.setCell(r + 1, 20, rows[r][1]);
        }
        const QString f = dir.filePath(name);
        EXPECT_TRUE(w.save(f));
        return f;
    };
    const QString before = snapshot();
    const ImportResult bad = importChildrenFile(prog.db(), sheet("bad.xls", {{"甲", "12.345"}, {"乙", "-5"}}), inThisFolder());
    EXPECT_FALSE(bad.ok);
    for (const char* line : {"第2行U列（期初欠费）“12.345”不是金额", "第3行U列（期初欠费）“-5”不是金额"})
        EXPECT_TRUE(bad.log.join('\n').contains(QString::fromUtf8(line))) << line << "\n" << bad.log.join('\n').toStdString();
    EXPECT_EQ(snapshot(), before);

    const ImportResult ok = importChildrenFile(prog.db(), sheet("good.xls", {{"丙", 350.5}, {"丁", ""}}), inThisFolder());
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(prog.db().scalar("select qcqf from yeda where xm='丙'").toLongLong(), 3505000);
    EXPECT_TRUE(prog.db().scalar("select qcqf from yeda where xm='丁'").isNull());

    const QString xh = prog.db().scalar("select xh from yeda where xm='丙'").toString();
    test::addFeeItem(prog.db(), "SB", "书本费", Money::fromYuan(400), "全部年级");
    prog.db().exec("update yeda set sfgl='SB' where xh=?", {xh});
    const QDate month = prog.session().today();
    auto owedLine = [&](const fees::FeeComputation& c) -> const fees::FeeItemLine* {
        for (const fees::FeeItemLine& l : c.lines)
            if (l.sfbm == fees::openingBalanceCode()) return &l;
        return nullptr;
    };
    const fees::FeeComputation c = fees::deskComputation(prog.db(), prog.session().settings(), xh, month);
    const fees::FeeItemLine* line = owedLine(c);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->sfxm, "期初欠费");
    EXPECT_TRUE(line->ticked);
    EXPECT_EQ(c.due, Money::fromYuan(400) + Money::parse("350.5").value());

    ScriptedMessenger msg(prog.session());
    msg.setDefaultAnswer(true);
    struct Printed : fees::PaymentFollowUp {
        void announce(Money, Money) override {}
        bool printReceipt(const QString&) override { return true; }
        bool mailReceipt(const QString&, const QString&) override { return false; }
    } after;
    fees::FeeDesk desk(prog.session());
    desk.setAnnounce(false);
    ASSERT_TRUE(desk.load(xh, month));
    const QString lsh = desk.payAndPrint(after);
    ASSERT_FALSE(lsh.isEmpty()) << msg.texts().join('\n').toStdString();
    EXPECT_EQ(prog.db().scalar("select count(*) from jflsb where lsh=? and sfbm='QCQF'", {lsh}).toInt(), 1);
    // Paid once: it is no line of any month after, and the receipt prints it.
    EXPECT_FALSE(owedLine(fees::deskComputation(prog.db(), prog.session().settings(), xh, month)));
    EXPECT_FALSE(owedLine(fees::deskComputation(prog.db(), prog.session().settings(), xh, month.addMonths(1))));
    ReceiptJob job;
    QString error;
    ASSERT_TRUE(prepareReceipts(prog.session(), lsh, &job, &error)) << error.toStdString();
    int lines = 0;
    for (const auto& r : job.receipts) lines += r.rowCount("frxdb");
    EXPECT_EQ(lines, 2);
}

// Two programs importing the same sheet at once: the children on file are
// read in the transaction that stores the new ones, so the sheet is stored
// once and the other import lists its rows as already on file.
TEST_F(ChildImport, TheSameSheetImportedByTwoProgramsAtOnceIsStoredOnce) {
    const QString home = prog.path();
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QDir(test::binDir()).filePath("xinmiao-cli"),
                           {"--home", home, "import-children", fixture("children_lo.xls")});
        runs.back()->closeWriteChannel();
    }
    int stored = 0;
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << QString::fromUtf8(p->readAllStandardError()).toStdString();
        if (out.contains("共计成功导入3个")) ++stored;
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(count("select count(*) from yeda where xm in ('张小明','李小红','王小刚')"), 3);
}
