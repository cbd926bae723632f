// AccountStatement files read into lines: the two mobile-payment bills with their
// header and trailer lines (UTF-8 with or without a byte-order mark, GBK),
// bank statements (CSV and spreadsheet) through a layout saved by name,
// amounts exact to the fen.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringEncoder>

#include "common/textfile.h"
#include "common/xls.h"
#include "db/database.h"
#include "reconcile/statement.h"
#include "support/statements.h"
#include "support/testsupport.h"

using namespace xm;
using namespace xm::reconcile;

namespace {

QVector<test::BillLine> mixedLines() {
    QVector<test::BillLine> v;
    v << test::BillLine{QStringLiteral("2026-09-03 08:15:02"), QStringLiteral("王建国"), QStringLiteral("785.50"),
                        QStringLiteral("JF2609202600014"), QStringLiteral("4200001")};
    v << test::BillLine{QStringLiteral("2026-09-04 12:00:00"), QStringLiteral("李秀英"), QStringLiteral("1200.05"),
                        QStringLiteral("九月, 托管费 \"全月\""), QStringLiteral("4200002")};
    test::BillLine refund{QStringLiteral("2026-09-05 09:00:00"), QStringLiteral("张志强"), QStringLiteral("300.00"),
                          QString(), QStringLiteral("4200003")};
    refund.status = QStringLiteral("已全额退款");
    v << refund;
    test::BillLine out{QStringLiteral("2026-09-06 10:00:00"), QStringLiteral("文具店"), QStringLiteral("36.80"), QString(),
                       QStringLiteral("4200004")};
    out.direction = QStringLiteral("支出");
    out.type = QStringLiteral("商户消费");
    v << out;
    test::BillLine fee{QStringLiteral("2026-09-07 10:00:00"), QStringLiteral("财付通"), QStringLiteral("2.10"), QString(),
                       QStringLiteral("4200005")};
    fee.direction = QStringLiteral("支出");
    fee.type = QStringLiteral("提现手续费");
    v << fee;
    test::BillLine neutral{QStringLiteral("2026-09-08 10:00:00"), QStringLiteral("零钱通"), QStringLiteral("1000.00"),
                           QString(), QStringLiteral("4200006")};
    neutral.direction = QStringLiteral("/");
    neutral.type = QStringLiteral("零钱通转入");
    v << neutral;
    return v;
}

StatementRows rowsOf(const QByteArray& bytes) { return parseCsv(decodeTextFile(bytes)); }

// The kinds, amounts and numbers of the lines read, one text each.
QStringList summary(const AccountStatement& s) {
    QStringList out;
    for (const StatementLine& l : s.lines)
        out << QStringLiteral("%1 %2 %3 %4").arg(lineKindText(l.kind), l.amount.toFixed(2), l.number, l.payer);
    return out;
}

const QStringList kMixedSummary = {QStringLiteral("收入 785.50 4200001 王建国"), QStringLiteral("收入 1200.05 4200002 李秀英"),
                                   QStringLiteral("退款 300.00 4200003 张志强"), QStringLiteral("支出 36.80 4200004 文具店"),
                                   QStringLiteral("手续费 2.10 4200005 财付通"), QStringLiteral("其他 1000.00 4200006 零钱通")};

}  // namespace

TEST(StatementFile, WeChatBillsWithOrWithoutTheirTitleLines) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int firstRow;  // of the first line, as an editor shows it
    };
    const QVector<Case> cases = {
        {"UTF-8 with BOM", test::weChatBill(mixedLines(), true, true), 18},
        {"UTF-8 without BOM", test::weChatBill(mixedLines(), false, true), 18},
        {"columns only", test::weChatBill(mixedLines(), true, false), 2},
        {"GBK", QStringEncoder("GB18030").encode(decodeTextFile(test::weChatBill(mixedLines(), true, true))), 18},
    };
    for (const Case& c : cases) {
        const StatementRows rows = rowsOf(c.bytes);
        EXPECT_EQ(detectSource(rows), Source::WeChat) << c.name;
        const AccountStatement s = readStatement(rows);
        EXPECT_EQ(s.format, "微信支付") << c.name;
        EXPECT_EQ(s.way, "微信") << c.name;
        EXPECT_EQ(summary(s), kMixedSummary) << c.name;
        ASSERT_EQ(s.lines.size(), 6);
        EXPECT_EQ(s.lines[0].remark, "JF2609202600014");
        EXPECT_EQ(s.lines[0].time, QDateTime(QDate(2026, 9, 3), QTime(8, 15, 2)));
        EXPECT_EQ(s.lines[1].remark, "九月, 托管费 \"全月\"");  // quoted, with a comma and quotes inside
        EXPECT_TRUE(s.lines[3].remark.isEmpty());  // the bill's "/"
        EXPECT_EQ(s.lines[0].row, c.firstRow) << c.name;
        EXPECT_EQ(s.total(LineKind::Received), Money::fromCents(198555));
        EXPECT_EQ(s.count(LineKind::Received), 2);
    }
}

// The WeChat bill as a spreadsheet (newer versions send one): read from its cells.
TEST(StatementFile, AWeChatBillAsASpreadsheet) {
    test::TempProgram prog;
    const StatementRows csv = parseCsv(decodeTextFile(test::weChatBill(mixedLines())));
    XlsWriter w(QStringLiteral("微信支付账单明细"));
    for (int r = 0; r < csv.cells.size(); ++r)
        for (int c = 0; c < csv.cells[r].size(); ++c) w.setCell(r, c, csv.cells[r][c]);
    const QString file = prog.file(QStringLiteral("微信支付账单.xls"));
    ASSERT_TRUE(w.save(file));
    const AccountStatement s = readStatementFile(file);
    EXPECT_EQ(s.format, "微信支付");
    EXPECT_EQ(summary(s), kMixedSummary);
    // The row as the spreadsheet program shows it: the sheet holds the bill's
    // rows without its empty ones.
    int first = 0;
    while (first < csv.cells.size() && !csv.cells[first].value(0).startsWith(QStringLiteral("2026-09-03"))) ++first;
    EXPECT_EQ(s.lines[0].row, first + 1);
}

TEST(StatementFile, AlipayBillsInGbkInBothLayouts) {
    for (const bool older : {false, true}) {
        const QByteArray bytes = test::alipayBill(mixedLines(), older);
        // GBK, not UTF-8: the text is told by its bytes.
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QStringLiteral("支付宝")));
        const StatementRows rows = rowsOf(bytes);
        EXPECT_EQ(detectSource(rows), Source::Alipay) << older;
        const AccountStatement s = readStatement(rows);
        EXPECT_EQ(s.format, "支付宝");
        EXPECT_EQ(s.way, "支付宝");
        EXPECT_EQ(summary(s), kMixedSummary) << older;
        ASSERT_FALSE(s.lines.isEmpty());
        EXPECT_EQ(s.lines[0].remark, "JF2609202600014") << older;
        EXPECT_EQ(s.lines[0].time, QDateTime(QDate(2026, 9, 3), QTime(8, 15, 2))) << older;
    }
}

TEST(StatementFile, BankStatementsThroughASavedLayout) {
    test::TempProgram prog;
    Database& db = prog.db();
    // A CSV with the bank's own lines above the columns and a credit column.
    const QString text = QStringLiteral(
        "中国农业银行账户交易明细\n"
        "账号：6228480000000000000,户名：欣苗幼儿园\n"
        "起止日期：20260901-20260930\n"
        "交易日期,交易时间,收入金额,支出金额,本次余额,对方户名,对方账号,交易用途,交易流水号\n"
        "20260906,101500,785.50,,12345.50,赵振华,6222000011112222,JF2609202600014学费,B0001\n"
        "20260907,090000,,12.00,12333.50,,,手续费,B0002\n"
        "20260908,090000,,500.00,11833.50,文具店,6222000033334444,办公用品,B0003\n"
        "2026-09-09,110000,\"1,000.00\",,12833.50,周海涛,6222000055556666,托管费,\n"
        "合计,,1785.50,512.00,,,,,\n");
    const QString csvFile = prog.file(QStringLiteral("bank.csv"));
    test::writeAll(csvFile, QStringEncoder("GB18030").encode(text));

    ColumnLayout l = guessLayout(readStatementRows(csvFile).cells.at(guessHeaderRow(readStatementRows(csvFile))));
    EXPECT_EQ(l.date, "交易日期");
    EXPECT_EQ(l.credit, "收入金额");
    EXPECT_EQ(l.amount, "支出金额");
    EXPECT_EQ(l.payer, "对方户名");
    EXPECT_EQ(l.remark, "交易用途");
    EXPECT_EQ(l.number, "交易流水号");
    l.name = QStringLiteral("农行");
    saveLayout(db, l);
    // Saved again under the same name: replaced, not doubled.
    l.way = QStringLiteral("银行转账");
    saveLayout(db, l);
    EXPECT_EQ(savedLayouts(db).size(), 1);
    const std::optional<ColumnLayout> saved = savedLayout(db, QStringLiteral("农行"));
    ASSERT_TRUE(saved);
    const AccountStatement s = readStatementFile(csvFile, &*saved);
    EXPECT_EQ(s.format, "农行");
    EXPECT_EQ(s.way, "银行转账");
    const QStringList lines = summary(s);
    ASSERT_EQ(lines.size(), 4) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines[0], "收入 785.50 B0001 赵振华");
    EXPECT_EQ(lines[1], "手续费 12.00 B0002 ");
    EXPECT_EQ(lines[2], "支出 500.00 B0003 文具店");
    EXPECT_TRUE(lines[3].startsWith("收入 1000.00 #")) << qPrintable(lines[3]);  // a number made from the line
    EXPECT_EQ(s.lines[3].time.date(), QDate(2026, 9, 9));
    // The made number is the same at every reading.
    EXPECT_EQ(readStatementFile(csvFile, &*saved).lines[3].number, s.lines[3].number);

    // The same statement as a spreadsheet, with a signed amount column and a 借贷 column.
    XlsWriter w;
    const QStringList header = {QStringLiteral("记账日期"), QStringLiteral("借贷标志"), QStringLiteral("发生额"),
                                QStringLiteral("对方名称"), QStringLiteral("附言"), QStringLiteral("凭证号")};
    w.setCell(0, 0, QStringLiteral("交通银行对账单"));
    for (int c = 0; c < header.size(); ++c) w.setCell(2, c, header[c]);
    const QVector<QVariantList> data = {
        {QStringLiteral("2026-09-06"), QStringLiteral("贷"), QVariant::fromValue(Money::fromCents(78550)), QStringLiteral("赵振华"),
         QStringLiteral("学费"), QStringLiteral("V1")},
        {QStringLiteral("2026-09-07"), QStringLiteral("借"), QVariant::fromValue(Money::fromCents(1200)), QString(),
         QStringLiteral("转出"), QStringLiteral("V2")},
    };
    for (int r = 0; r < data.size(); ++r)
        for (int c = 0; c < data[r].size(); ++c) w.setCell(3 + r, c, data[r][c]);
    const QString xls = prog.file(QStringLiteral("bank.xls"));
    ASSERT_TRUE(w.save(xls));
    const StatementRows rows = readStatementRows(xls);
    ColumnLayout x = guessLayout(rows.cells.at(guessHeaderRow(rows)));
    EXPECT_EQ(x.date, "记账日期");
    EXPECT_EQ(x.direction, "借贷标志");
    EXPECT_EQ(x.receivedWord, "贷");
    EXPECT_EQ(x.amount, "发生额");
    x.name = QStringLiteral("交行");
    saveLayout(db, x);
    EXPECT_EQ(savedLayouts(db).size(), 2);
    const AccountStatement t = readStatementFile(xls, &x);
    EXPECT_EQ(summary(t), (QStringList{QStringLiteral("收入 785.50 V1 赵振华"), QStringLiteral("支出 12.00 V2 ")}));
    EXPECT_EQ(t.lines[0].row, 4);  // as the spreadsheet program shows it

    // A layout naming columns the file lacks says which.
    ColumnLayout wrong = *saved;
    wrong.remark = QStringLiteral("摘要");
    try {
        readStatementFile(csvFile, &wrong);
        ADD_FAILURE() << "read with a wrong layout";
    } catch (const StatementError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("摘要"))) << qPrintable(e.message());
    }
    EXPECT_TRUE(deleteLayout(db, QStringLiteral("交行")));
    EXPECT_FALSE(deleteLayout(db, QStringLiteral("交行")));
    EXPECT_THROW(saveLayout(db, ColumnLayout{}), StatementError);
}

TEST(StatementFile, WhatIsNotAStatementIsSaidSo) {
    test::TempProgram prog;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char16_t* message;
    };
    const QVector<Case> cases = {
        {"text", QByteArray("hello,world\n1,2\n"), u"无法识别对账单"},
        {"empty", QByteArray(), u"无法识别对账单"},
        {"binary", QByteArray("\x01\x02\x00\x03garbage", 11), u"不是对账单文件"},
        {"broken workbook", QByteArray("PK\x03\x04not really a zip", 22), u""},
    };
    for (const Case& c : cases) {
        const QString f = prog.file(QStringLiteral("x.csv"));
        test::writeAll(f, c.bytes);
        try {
            readStatementFile(f);
            ADD_FAILURE() << c.name;
        } catch (const StatementError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.message))) << c.name << ": " << qPrintable(e.message());
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_THROW(readStatementFile(prog.file(QStringLiteral("missing.csv"))), StatementError);
}

TEST(StatementFile, AmountsAndTimesAsStatementsWriteThem) {
    const QVector<QPair<QString, QString>> amounts = {
        {QStringLiteral("¥785.50"), QStringLiteral("785.5")},   {QStringLiteral("￥100.00"), QStringLiteral("100")},
        {QStringLiteral("1,200.05\t"), QStringLiteral("1200.05")}, {QStringLiteral("-36.80"), QStringLiteral("-36.8")},
        {QStringLiteral("+0.01"), QStringLiteral("0.01")},         {QStringLiteral("(5.00)"), QStringLiteral("-5")},
        {QStringLiteral("100元"), QStringLiteral("100")},          {QStringLiteral("CNY 9.99"), QStringLiteral("9.99")},
        {QStringLiteral("abc"), QString()},                        {QString(), QString()},
        {QStringLiteral("1.2.3"), QString()},
    };
    for (const auto& [text, plain] : amounts) {
        const std::optional<Money> m = parseStatementAmount(text);
        EXPECT_EQ(m ? m->toPlain() : QString(), plain) << qPrintable(text);
    }
    const QVector<QPair<QString, QDateTime>> times = {
        {QStringLiteral("2026-09-03 08:15:02"), QDateTime(QDate(2026, 9, 3), QTime(8, 15, 2))},
        {QStringLiteral("2026/9/3"), QDateTime(QDate(2026, 9, 3), QTime(0, 0))},
        {QStringLiteral("20260903"), QDateTime(QDate(2026, 9, 3), QTime(0, 0))},
        {QStringLiteral("2026年9月3日 8:15"), QDateTime(QDate(2026, 9, 3), QTime(8, 15))},
        {QStringLiteral("2026-09-03T08:15:02"), QDateTime(QDate(2026, 9, 3), QTime(8, 15, 2))},
        {QStringLiteral("2026-02-30"), QDateTime()},
        {QStringLiteral("共3笔记录"), QDateTime()},
    };
    for (const auto& [text, t] : times) EXPECT_EQ(parseStatementTime(text), t) << qPrintable(text);
}
