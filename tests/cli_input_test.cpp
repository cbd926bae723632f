// What the command-line program says about faulty input: usage errors as
// one Chinese line, amounts with more than two decimals, a --home folder
// without a database, a settings file that cannot be read, and the key of
// the recovery sheet typed in its different forms.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/money.h"
#include "db/dbkey.h"
#include "goods/goods.h"
#include "management/basicdata.h"
#include "tempreceipts/tempreceipts.h"
#include "support/testsupport.h"

using namespace xm;

namespace cliinput {

struct CliOutcome {
    int code = -1;
    QString out, err;
};

CliOutcome runCommand(const QStringList& args) {
    CliOutcome r;
    r.code = test::runCli(args, &r.out, &r.err);
    return r;
}

// One line of standard error, in Chinese.
void expectOneChineseLine(const CliOutcome& r, const QStringList& args) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    EXPECT_EQ(r.err.trimmed().count('\n'), 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(han)) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("usage")) << r.err.toStdString();
}

TEST(CliInput, UsageErrorsAreOneChineseLine) {
    test::TempProgram prog;
    const QString home = prog.path();
    prog.close();
    const QStringList cases[] = {
        {},
        {"nosuchcommand"},
        {"--home"},
        {"--home", home, "init", "extra"},
        {"--home", home, "rmb"},
        {"--home", home, "pay", "20150001"},
        {"--home", home, "pay", "20150001", "2015-03", "--way", "信用卡"},
        {"--home", home, "pay", "20150001", "2015-03", "--bogus"},
        {"--home", home, "pay", "20150001", "2015-03", "--received"},
        {"--home", home, "fees", "20150001", "2015-03-01", "--view", "nope"},
        {"--home", home, "next", "foo"},
        {"--home", home, "backup"},
        {"--home", home, "restore"},
        {"--home", home, "overview"},
        {"--home", home, "import-children"},  // handed to the full program
        {"--home", home, "receipt", "20150300001"},
    };
    for (const QStringList& args : cases) {
        const CliOutcome r = runCommand(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("用法错误：")) << r.err.toStdString();
        expectOneChineseLine(r, args);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // The list of commands is there when asked for.
    const CliOutcome help = runCommand({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("import-children")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("restore")) << help.out.toStdString();
}

TEST(TypedAmounts, MoreThanTwoDecimalsAreRefusedNotRounded) {
    const struct {
        const char* text;
        bool more;           // hasMoreThanCents
        const char* parsed;  // parseTyped, nullptr when refused
    } cases[] = {
        {"12.34567", true, nullptr}, {"12.345", true, nullptr}, {"0.001", true, nullptr},
        {"12.34", false, "12.34"},   {"12.340", false, "12.34"}, {"12.3", false, "12.3"},
        {"12", false, "12"},         {" 1,200.50 ", false, "1200.5"}, {"12.34元", false, "12.34"},
        {"abc", false, nullptr},     {"", false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::hasMoreThanCents(c.text), c.more) << c.text;
        const auto m = Money::parseTyped(c.text);
        EXPECT_EQ(m.has_value(), c.parsed != nullptr) << c.text;
        if (m && c.parsed) EXPECT_EQ(m->toPlain(), c.parsed) << c.text;
    }
    EXPECT_EQ(Money::parse("12.34567")->toPlain(), "12.3457");  // the reader of stored values keeps rounding
}

// Where a price or an amount is typed and kept: goods prices, fee items,
// the lines of a temporary receipt. More than two decimals are refused with
// a message and nothing is stored; two decimals go through.
TEST(TypedAmounts, PricesFeeItemsAndReceiptLinesRefuseMoreThanCents) {
    test::TempProgram prog;
    for (const char* price : {"1.235", "0.001"}) {
        try {
            goods::checkItemInput({"0001", "铅笔", "", "支", price, ""});
            ADD_FAILURE() << price;
        } catch (const goods::Refused& r) {
            EXPECT_TRUE(r.text().contains("两位小数")) << r.text().toStdString();
        }
    }
    EXPECT_EQ(goods::checkItemInput({"0001", "铅笔", "", "支", "1.20", ""}).toPlain(), "1.2");

    lssj::Receipt r;
    r.xm = QStringLiteral("张三");
    r.rq = QDate(2015, 3, 10);
    r.ssje = Money::fromYuan(12);
    r.lines = {{QStringLiteral("书本费"), QStringLiteral("12.345")}};
    EXPECT_EQ(lssj::checkReceipt(r), "第1行的收费金额“12.345”超过两位小数，请输入到分为止的金额");
    r.lines = {{QStringLiteral("书本费"), QStringLiteral("12.35")}};
    EXPECT_EQ(lssj::checkReceipt(r), "");

    Database& db = prog.db();
    const QString before = test::joinedColumn(db, "select sfbm||':'||coalesce(cast(sfje as text),'') from sfxm order by sfbm");
    QStringList row;
    for (int c = 0; c <= basicdata::FeePrintGroup; ++c) row << QString();
    row[basicdata::FeeCode] = "009";
    row[basicdata::FeeName] = "测试费";
    row[basicdata::FeeAmount] = "300.001";
    row[basicdata::FeePeriod] = "月";
    const basicdata::SaveResult saved = basicdata::savePage(db, basicdata::FeeItems, {row});
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.message.contains("“300.001”超过两位小数")) << saved.message.toStdString();
    EXPECT_EQ(test::joinedColumn(db, "select sfbm||':'||coalesce(cast(sfje as text),'') from sfxm order by sfbm"), before);
}

TEST(CliInput, AReceivedAmountWithMoreThanTwoDecimalsIsRefused) {
    test::TempProgram prog;
    const QString home = prog.path();
    prog.close();
    for (const char* amount : {"12.34567", "12.345", "0.001"}) {
        const QStringList args{"--home", home, "pay", "20150001", "2015-03", "--received", amount};
        const CliOutcome r = runCommand(args);
        EXPECT_EQ(r.code, 1) << amount;
        EXPECT_TRUE(r.err.contains("超过两位小数")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(amount)) << r.err.toStdString();
        expectOneChineseLine(r, args);
    }
    // Two decimals pass that check (and then find no such child).
    const CliOutcome ok = runCommand({"--home", home, "pay", "20150001", "2015-03", "--received", "12.30"});
    EXPECT_EQ(ok.code, 1);
    EXPECT_FALSE(ok.err.contains("小数")) << ok.err.toStdString();
}

// A mistyped --home must not become a new empty installation; init makes one.
// Commands that never open a database (rmb, scramble, pinyin, speak) still run.
TEST(CliInput, AFolderWithoutADatabaseIsRefusedExceptByInit) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty"), missing = dir.filePath("missing");
    QDir().mkpath(empty);
    for (const QString& home : {empty, missing}) {
        for (const QStringList& command : {QStringList{"overview", "2015-03-01"}, QStringList{"next", "xh"}, QStringList{"backup", dir.filePath("b.bak")},
                                           QStringList{"import-children", dir.filePath("x.xls"), "--dry-run"},
                                           QStringList{"restore", dir.filePath("b.bak")}, QStringList{"move-to-server"}}) {
            const QStringList args = QStringList{"--home", home} + command;
            const CliOutcome r = runCommand(args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(home))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("没有本软件的数据库")) << r.err.toStdString();
            expectOneChineseLine(r, args);
            EXPECT_TRUE(r.out.isEmpty());
        }
        // Even a command that needs no database is refused there: only init
        // makes an installation of the folder.
        const CliOutcome rmb = runCommand({"--home", home, "rmb", "12"});
        EXPECT_EQ(rmb.code, 1) << rmb.err.toStdString();
        EXPECT_TRUE(rmb.err.contains("没有本软件的数据库")) << rmb.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home + "/data")) << home.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home + "/config/Config.ini")) << home.toStdString();
    }
    ASSERT_EQ(runCommand({"--home", empty, "init"}).code, 0);
    const CliOutcome after = runCommand({"--home", empty, "overview", "2015-03-01"});
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_TRUE(after.out.contains("\"children\":0")) << after.out.toStdString();
}

// A folder with a key of its own whose settings file was damaged: the
// settings file is named, not the database.
TEST(CliInput, ASettingsFileThatCannotBeReadIsNamed) {
    QTemporaryDir home;
    ASSERT_EQ(runCommand({"--home", home.path(), "init"}).code, 0);
    const CliOutcome rekey = runCommand({"--home", home.path(), "rekey"});
    ASSERT_EQ(rekey.code, 0) << rekey.err.toStdString();
    const QString ini = home.filePath("config/Config.ini");
    const QByteArray good = test::readAll(ini);
    const QByteArray database = test::readAll(home.filePath("data/yey.db"));
    ASSERT_FALSE(good.isEmpty());

    QByteArray noise(2048, 0);
    QRandomGenerator rng(11);
    for (char& c : noise) c = char(1 + rng.bounded(255));  // binary, but without a NUL
    QByteArray utf16;
    for (QChar c : QString::fromUtf8(good)) utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* words;
    } cases[] = {
        {"binary", noise, "不是文本文件"},
        {"UTF-16 without a byte-order mark", utf16, "UTF-16"},
        {"empty", QByteArray(), "是空的"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(ini, c.bytes);
        const QStringList args{"--home", home.path(), "overview", "2015-03-01"};
        const CliOutcome r = runCommand(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("设置文件")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(ini))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("无法读取")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.words)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("不是本软件的数据库")) << r.err.toStdString();
        expectOneChineseLine(r, args);
        EXPECT_EQ(test::readAll(home.filePath("data/yey.db")), database);
    }
    // A file without the key may be a settings file of the shared key: both are said.
    test::writeAll(ini, "[grid]\r\nwidth=3\r\n");
    const QStringList args{"--home", home.path(), "overview", "2015-03-01"};
    const CliOutcome keyless = runCommand(args);
    EXPECT_EQ(keyless.code, 1);
    EXPECT_TRUE(keyless.err.contains("设置文件“" + QDir::toNativeSeparators(ini) + "”中没有数据库密钥")) << keyless.err.toStdString();
    expectOneChineseLine(keyless, args);
    test::writeAll(ini, good);
    EXPECT_EQ(runCommand({"--home", home.path(), "overview", "2015-03-01"}).code, 0);
}

// The key from the recovery sheet, typed with or without its dashes, with
// spaces, in lower case: each restores a backup made under that key.
TEST(CliInput, TheSheetsKeyIsTakenInEveryTypedForm) {
    QTemporaryDir origin, out;
    ASSERT_EQ(runCommand({"--home", origin.path(), "init"}).code, 0);
    const CliOutcome rekey = runCommand({"--home", origin.path(), "rekey"});
    ASSERT_EQ(rekey.code, 0) << rekey.err.toStdString();
    const QString grouped = rekey.out.trimmed();
    const QString key = normalizeDatabaseKey(grouped);
    ASSERT_TRUE(isGeneratedDatabaseKey(key)) << grouped.toStdString();
    // The sheet says what the dashes are and gives the key without them.
    const QString pdf = out.filePath("sheet.pdf");
    ASSERT_EQ(runCommand({"--home", origin.path(), "recovery-sheet", "--pdf", pdf}).code, 0);
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(test::pdfHas(text, grouped)) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, "横线只为便于阅读；其他 SQLCipher 工具使用时请去掉横线：")) << text.toStdString();
    EXPECT_TRUE(test::pdfHas(text, key)) << text.toStdString();
    const QString backup = out.filePath("own.bak");
    ASSERT_EQ(runCommand({"--home", origin.path(), "backup", backup}).code, 0);

    for (const QString& typed : {grouped, QString(key), grouped.toLower(), QString(grouped).replace('-', ' '),
                                 " " + QString(key).toLower() + " "}) {
        SCOPED_TRACE(typed.toStdString());
        QTemporaryDir fresh;
        ASSERT_EQ(runCommand({"--home", fresh.path(), "init"}).code, 0);
        const CliOutcome r = runCommand({"--home", fresh.path(), "restore", backup, "--key", typed});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(runCommand({"--home", fresh.path(), "next", "xh"}).code, 0);
    }
}

}  // namespace cliinput
