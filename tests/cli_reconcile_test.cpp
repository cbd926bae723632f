// xinmiao-cli reconcile: a statement of money received matched and its exact
// lines recorded, never twice, also by two programs reading the same
// statement at once.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <memory>

#include "db/database.h"
#include "fees/paymentcode.h"
#include "reconcile/statement.h"
#include "support/statements.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

class CliReconcile : public ::testing::Test {
protected:
    struct Run {
        int code = -1;
        QString out, err;
        QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
        // The counts as one text: lines matched suggested unmatched recorded already.
        QString counts() const {
            const QJsonObject o = json();
            QStringList v;
            for (const char* k : {"lines", "matched", "suggested", "unmatched", "recorded", "already"})
                v << (o.contains(QLatin1String(k)) ? QString::number(o[QLatin1String(k)].toInt()) : QStringLiteral("-"));
            return v.join(' ');
        }
    };
    Run cli(const QStringList& args) {
        Run r;
        r.code = test::runCli(QStringList{"--home", program.path()} + args, &r.out, &r.err);
        return r;
    }
    int count(const QString& sql, const Params& p = {}) { return program.db().scalar(sql, p).toInt(); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString f = program.file(name);
        test::writeAll(f, bytes);
        return f;
    }
    test::TempProgram program;
};

test::BillLine paid(const QString& number, int family, const QString& amount = QStringLiteral("785.50")) {
    test::BillLine l;
    l.time = QStringLiteral("2026-09-03 08:15:02");
    l.payer = QStringLiteral("微信用户");
    l.amount = amount;
    l.remark = QStringLiteral("学费") + test::familyCode(family);
    l.number = number;
    return l;
}

}  // namespace

TEST_F(CliReconcile, RecordsTheExactLinesOnceWithTheStatementsWay) {
    test::addTransferFamilies(program.db(), 8);
    QVector<test::BillLine> lines = {paid("W1", 0), paid("W2", 1), paid("W3", 2), paid("W4", 3, "700.00")};
    test::BillLine byName = paid("W5", 4);
    byName.remark.clear();
    byName.payer = test::familyParentName(4);
    lines << byName;
    test::BillLine nobody = paid("W6", 5);
    nobody.remark = QStringLiteral("学费");
    nobody.payer = QStringLiteral("路人");
    lines << nobody;
    test::BillLine refund = paid("W7", 6);
    refund.status = QStringLiteral("已全额退款");
    lines << refund;
    const QString wechat = write("微信支付账单.csv", test::weChatBill(lines));

    Run r = cli({"reconcile", wechat, "--dry-run"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.counts(), "6 3 2 1 0 0") << qPrintable(r.out);
    EXPECT_FALSE(r.out.trimmed().contains('\n'));
    EXPECT_EQ(count("select count(*) from jfjl"), 0);

    r = cli({"reconcile", wechat});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.counts(), "6 3 2 1 3 0") << qPrintable(r.out);
    EXPECT_EQ(count("select count(*) from jfjl where jffs=?", {QStringLiteral("微信")}), 3);
    EXPECT_EQ(count("select count(*) from dzjl"), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(program.db().scalar("select ssje from jfjl where xh=?", {test::familyXh(f)}).toLongLong(),
                  test::familyMonthDue().raw());

    // The same statement again: nothing is recorded twice.
    r = cli({"reconcile", wechat});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.counts(), "6 0 2 1 0 3") << qPrintable(r.out);
    EXPECT_EQ(count("select count(*) from jfjl"), 3);

    // Alipay, in GBK: the way 支付宝.
    const QString alipay = write("alipay.csv", test::alipayBill({paid("A1", 5), paid("A2", 6)}));
    r = cli({"reconcile", alipay});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.counts(), "2 2 0 0 2 0") << qPrintable(r.out);
    EXPECT_EQ(count("select count(*) from jfjl where jffs=?", {QStringLiteral("支付宝")}), 2);

    // A bank's statement through the layout saved by name.
    reconcile::ColumnLayout layout;
    layout.name = QStringLiteral("农行");
    layout.date = QStringLiteral("交易日期");
    layout.credit = QStringLiteral("收入金额");
    layout.amount = QStringLiteral("支出金额");
    layout.payer = QStringLiteral("对方户名");
    layout.remark = QStringLiteral("交易用途");
    layout.number = QStringLiteral("交易流水号");
    reconcile::saveLayout(program.db(), layout);
    const QString bank = write("bank.csv", QStringEncoder("GB18030").encode(
        QStringLiteral("账户明细\n交易日期,收入金额,支出金额,对方户名,交易用途,交易流水号\n"
                       "20260906,785.50,,赵振华,%1,B1\n20260907,,5.00,,手续费,B2\n").arg(test::familyCode(7))));
    r = cli({"reconcile", bank});
    EXPECT_EQ(r.code, 1);  // not a mobile-payment bill: the layout must be named
    EXPECT_TRUE(r.err.contains(QStringLiteral("无法识别对账单"))) << qPrintable(r.err);
    r = cli({"reconcile", bank, "--format", "农行"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.counts(), "1 1 0 0 1 0") << qPrintable(r.out);
    EXPECT_EQ(program.db().scalar("select jffs from jfjl where xh=?", {test::familyXh(7)}).toString(), "银行转账");

    // Bad input: one Chinese line and exit 1; usage errors exit 2.
    r = cli({"reconcile", bank, "--format", "工行"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有名为“工行”的对账单格式"))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("农行"))) << qPrintable(r.err);
    r = cli({"reconcile", program.file("missing.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("找不到对账单文件"))) << qPrintable(r.err);
    EXPECT_EQ(cli({"reconcile"}).code, 2);
    EXPECT_EQ(cli({"reconcile", wechat, "--format"}).code, 2);
    EXPECT_EQ(cli({"reconcile", wechat, bank}).code, 2);
    EXPECT_EQ(count("select count(*) from jfjl"), 6);
}

TEST_F(CliReconcile, TwoProgramsReconcilingOneStatementAtOnceRecordEachLineOnce) {
    constexpr int kFamilies = 24;
    test::addTransferFamilies(program.db(), kFamilies);
    QVector<test::BillLine> lines;
    for (int i = 0; i < kFamilies; ++i) lines << paid(QStringLiteral("C%1").arg(i), i);
    const QString file = write("wechat.csv", test::weChatBill(lines));

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int k = 0; k < 2; ++k) {
        auto p = std::make_unique<QProcess>();
        p->start(QDir(test::binDir()).filePath("xinmiao-cli"), {"--home", program.path(), "reconcile", file});
        p->closeWriteChannel();
        runs.push_back(std::move(p));
    }
    int recorded = 0, already = 0;
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(180000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const QString err = QString::fromUtf8(p->readAllStandardError());
        ASSERT_EQ(p->exitCode(), 0) << qPrintable(err);
        const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
        EXPECT_EQ(o["lines"].toInt(), kFamilies) << qPrintable(out);
        EXPECT_EQ(o["matched"].toInt() + o["already"].toInt(), kFamilies) << qPrintable(out);
        recorded += o["recorded"].toInt();
        already += o["already"].toInt();
    }
    EXPECT_EQ(recorded, kFamilies);
    EXPECT_EQ(already, kFamilies);
    EXPECT_EQ(count("select count(*) from jfjl"), kFamilies);
    EXPECT_EQ(count("select count(*) from dzjl"), kFamilies);
    EXPECT_EQ(count("select count(distinct jyh) from dzjl"), kFamilies);
    EXPECT_EQ(count("select count(distinct xh) from jfjl"), kFamilies);
}
