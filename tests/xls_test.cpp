// The Excel 97 writer, checked by reading its files back with libfreexl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/money.h"
#include "common/xls.h"
#include "xls_readback.h"

using namespace xm;
using xm::test::readXls;

namespace {

QString saveTo(const QTemporaryDir& dir, const XlsWriter& w, const QString& name = QStringLiteral("out.xls")) {
    const QString file = QDir(dir.path()).filePath(name);
    QString error;
    EXPECT_TRUE(w.save(file, &error)) << error.toStdString();
    return file;
}

}  // namespace

TEST(XlsWriter, CellKindsReadBack) {
    QTemporaryDir dir;
    XlsWriter w(QStringLiteral("幼儿"));
    const QStringList header = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("金额"),
                                QStringLiteral("入园日期"), QStringLiteral("备注")};
    for (int c = 0; c < header.size(); ++c) w.setCell(0, c, header[c]);
    w.setCell(1, 0, QStringLiteral("20150001"));                   // text stays text
    w.setCell(1, 1, QStringLiteral("张三丰"));
    w.setCell(1, 2, QVariant::fromValue(Money::fromCents(35050)));  // 350.5
    w.setCell(1, 3, QDate(2015, 3, 7));
    w.setCell(1, 4, QStringLiteral("O'Brien \"喆\" 堃"));
    w.setCell(2, 0, 42);
    w.setCell(2, 1, -12.25);
    w.setCell(2, 2, QVariant());                                    // empty
    w.setCell(2, 3, QDateTime(QDate(2013, 11, 1), QTime(9, 5, 2)));
    w.setCell(2, 4, QString());                                     // empty text: no cell
    w.setCell(3, 2, true);                                          // a Boolean cell
    w.setCell(4, 1, QDateTime(QDate(2013, 1, 2), QTime(0, 0)));
    w.setCell(4, 6, 1e15);

    const auto s = readXls(saveTo(dir, w));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.sheets, 1);
    EXPECT_EQ(s.sheetName, QStringLiteral("幼儿"));
    EXPECT_EQ(s.rows, 5u);
    EXPECT_EQ(s.columns, 7);
    for (int c = 0; c < header.size(); ++c) EXPECT_EQ(s.text(0, c), header[c]);
    EXPECT_EQ(s.at(1, 0), QVariant(QStringLiteral("20150001")));
    EXPECT_EQ(s.text(1, 1), QStringLiteral("张三丰"));
    EXPECT_EQ(s.at(1, 2), QVariant(350.5));
    EXPECT_EQ(s.at(1, 3), QVariant(QStringLiteral("2015-3-7")));
    EXPECT_EQ(s.text(1, 4), QStringLiteral("O'Brien \"喆\" 堃"));
    EXPECT_EQ(s.at(2, 0), QVariant(42.0));
    EXPECT_EQ(s.at(2, 1), QVariant(-12.25));
    EXPECT_FALSE(s.at(2, 2).isValid());
    EXPECT_EQ(s.text(2, 3), QStringLiteral("2013-11-1 09:05:02"));
    EXPECT_FALSE(s.at(2, 4).isValid());
    EXPECT_EQ(s.at(3, 2), QVariant(1.0));
    EXPECT_TRUE(s.cells.count({3, 0}) == 0 && s.cells.count({3, 5}) == 0);
    EXPECT_EQ(s.text(4, 1), QStringLiteral("2013-1-2"));
    EXPECT_EQ(s.at(4, 6), QVariant(1e15));
    EXPECT_EQ(s.cells.size(), 16u);
}

TEST(XlsWriter, SmallFileIsOneCompoundFileWithoutMiniStream) {
    XlsWriter w;
    w.setCell(0, 0, QStringLiteral("a"));
    const QByteArray b = w.toBytes();
    EXPECT_TRUE(b.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));
    // Header, eight stream sectors (padded to 4096 bytes), directory, FAT.
    EXPECT_EQ(b.size(), 512 + 4096 + 512 + 512);
    QTemporaryDir dir;
    const auto s = readXls(saveTo(dir, w));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.sheetName, QStringLiteral("Sheet1"));
    EXPECT_EQ(s.text(0, 0), QStringLiteral("a"));
}

TEST(XlsWriter, EmptySheetOpens) {
    QTemporaryDir dir;
    const auto s = readXls(saveTo(dir, XlsWriter()));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_TRUE(s.cells.empty());
}

// 3000 rows of distinct Chinese text: the shared string table runs over many
// CONTINUE records, and one string of 5000 characters is itself split.
TEST(XlsWriter, ThreeThousandRowsAndLongStrings) {
    QTemporaryDir dir;
    XlsWriter w;
    w.setCell(0, 0, QStringLiteral("序号"));
    w.setCell(0, 1, QStringLiteral("姓名"));
    w.setCell(0, 2, QStringLiteral("金额"));
    for (int r = 1; r <= 3000; ++r) {
        w.setCell(r, 0, r);
        w.setCell(r, 1, QStringLiteral("幼儿第%1名（大班）").arg(r));
        w.setCell(r, 2, QVariant::fromValue(Money::fromCents(r * 101)));
    }
    const QString longText = QString(5000, QChar(0x6C34)) + QStringLiteral("end");
    w.setCell(3001, 1, longText);
    w.setCell(3002, 1, QStringLiteral("幼儿第7名（大班）"));  // repeated string

    const auto s = readXls(saveTo(dir, w));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rows, 3003u);
    EXPECT_EQ(s.text(0, 1), QStringLiteral("姓名"));
    for (int r = 1; r <= 3000; ++r) {
        ASSERT_EQ(s.at(r, 0), QVariant(double(r))) << r;
        ASSERT_EQ(s.text(r, 1), QStringLiteral("幼儿第%1名（大班）").arg(r)) << r;
        ASSERT_EQ(s.at(r, 2), QVariant(r * 101 / 100.0)) << r;
    }
    EXPECT_EQ(s.text(3001, 1), longText);
    EXPECT_EQ(s.text(3002, 1), QStringLiteral("幼儿第7名（大班）"));
}

// A stream larger than 109 FAT sectors cover (about 7 MB) needs DIFAT sectors.
TEST(XlsWriter, FullHeightSheetNeedsDifat) {
    QTemporaryDir dir;
    XlsWriter w;
    for (int r = 0; r < XlsWriter::kMaxRows; ++r)
        for (int c = 0; c < 7; ++c) w.setCell(r, c, r * 10 + c);
    EXPECT_FALSE(w.setCell(XlsWriter::kMaxRows, 0, 1));
    EXPECT_FALSE(w.setCell(0, XlsWriter::kMaxColumns, 1));
    const QString file = saveTo(dir, w);
    EXPECT_GT(QFile(file).size(), 109LL * 128 * 512);
    const auto s = readXls(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rows, 65536u);
    EXPECT_EQ(s.at(0, 0), QVariant(0.0));
    EXPECT_EQ(s.at(40000, 3), QVariant(400003.0));
    EXPECT_EQ(s.at(65535, 6), QVariant(655356.0));
}

TEST(XlsWriter, SaveFailureSaysWhy) {
    QTemporaryDir dir;
    XlsWriter w;
    w.setCell(0, 0, QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(w.save(QDir(dir.path()).filePath(QStringLiteral("missing/out.xls")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A second independent reader, when LibreOffice is installed
// (apt-get install --no-install-recommends libreoffice-calc-nogui).
TEST(XlsWriter, OpensInLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "soffice not installed";
    QTemporaryDir dir;
    XlsWriter w;
    w.setCell(0, 0, QStringLiteral("姓名"));
    w.setCell(0, 1, QStringLiteral("金额"));
    for (int r = 1; r <= 3000; ++r) {
        w.setCell(r, 0, QStringLiteral("幼儿第%1名").arg(r));
        w.setCell(r, 1, QVariant::fromValue(Money::fromCents(r * 150)));
    }
    const QString file = saveTo(dir, w, QStringLiteral("kids.xls"));
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"), dir.path(), file});
    ASSERT_TRUE(p.waitForFinished(180000));
    QFile csv(QDir(dir.path()).filePath(QStringLiteral("kids.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3001);
    EXPECT_EQ(lines[0], QStringLiteral("\"姓名\",\"金额\""));
    EXPECT_EQ(lines[1], QStringLiteral("\"幼儿第1名\",1.5"));
    EXPECT_EQ(lines[3000], QStringLiteral("\"幼儿第3000名\",4500"));
}
