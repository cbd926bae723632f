// xinmiao-cli fees: the computation as one line of JSON per view.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/inifile.h"
#include "db/numbers.h"
#include "deposits/deposits.h"
#include "management/dbgl.h"
#include "services/seatnews.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

void insertItem(Database& db, const QString& sfbm, const QString& name, const QString& sfje, const QString& yybj) {
    test::addFeeItem(db, sfbm, name, Money::parse(sfje).value(), yybj);
}

class CliFees : public ::testing::Test {
protected:
    void SetUp() override {
        Database& db = program.db();
        db.exec("insert into yeda(xh,xm,nj,bj,sfgl,zkl,a2) values(?,?,?,?,?,?,?)",
                {"20150001", "王\"小明\"", "大班", "大一班", "BY,TF,HS", 8.5, 3});
        IniFile& ini = app().settings();
        ini.writeBool("qqts", "kqfs", false);  // 缺勤: three days absent in February
        ini.writeInteger("qqts", "2", 20);
        ini.writeInteger("qqts", "3", 22);
        ini.writeInteger("byf", "type", 1);
        ini.writeInteger("byf", "values1", 5);
    }
    QString run(const QStringList& args, int expectedExit = 0) {
        QString out, err;
        const int rc = test::runCli(QStringList{"--home", program.path()} + args, &out, &err);
        EXPECT_EQ(rc, expectedExit) << err.toStdString();
        lastErr = err;
        return out;
    }
    test::TempProgram program;
    QString lastErr;
};

TEST_F(CliFees, NoFeeItemsAtAll) {
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01"}), "{\"message\":\"请设置收费项目\",\"lines\":[]}\n");
}

TEST_F(CliFees, EveryView) {
    Database& db = program.db();
    insertItem(db, "BY", "保育费", "400", "大班");
    insertItem(db, "HS", "伙食费", "12.5", "大班");
    insertItem(db, "TF", "伙食退费", "12.5", "大班");
    insertItem(db, "SB", "书本费", "120.5", "全部年级");
    db.exec("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)",
            {"2015030000001", "伙食费", QVariant::fromValue(Money::fromYuan(275)), "HS", "20150001", "2015", "3"});

    // R = 3 absent, F = 22, A = 17: childcare 400 x 0.85 = 340, meal 12.5 x 22 = 275 (paid),
    // refund 12.5 x 3 = 37.5 -> -38.
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15"}),
              "{\"xh\":\"20150001\",\"caption\":\"王\\\"小明\\\"2015年3月缴费详情\",\"R\":3,\"F\":22,\"A\":17,\"lines\":["
              "{\"sfbm\":\"BY\",\"sfxm\":\"保育费\",\"sflx\":\"月\",\"amount\":\"340\",\"charged\":true,\"listed\":true,"
              "\"paid\":false,\"ticked\":true},"
              "{\"sfbm\":\"TF\",\"sfxm\":\"伙食退费\",\"sflx\":\"月\",\"amount\":\"-38\",\"charged\":true,\"listed\":true,"
              "\"paid\":false,\"ticked\":true},"
              "{\"sfbm\":\"HS\",\"sfxm\":\"伙食费\",\"sflx\":\"月\",\"amount\":\"275\",\"charged\":true,\"listed\":true,"
              "\"paid\":true,\"ticked\":false},"
              "{\"sfbm\":\"SB\",\"sfxm\":\"书本费\",\"sflx\":\"月\",\"amount\":\"120.5\",\"charged\":true,\"listed\":false,"
              "\"paid\":false,\"ticked\":false}],"
              "\"due\":\"302\",\"refund\":\"38\"}\n");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15", "--view", "arrears"}),
              "{\"owes\":true,\"attended\":17,\"total\":\"302元\",\"items\":\" 保育费:340元 伙食退费:-38元\"}\n");
    EXPECT_EQ(run({"fees", "--view", "class", "20150001", "2015-03-15"}),
              "{\"total\":\"578\",\"items\":\" 保育费:340元 伙食费:275元 伙食退费:-38元\"}\n");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15", "--view", "overview"}), "{\"total\":\"577.5\"}\n");
}

TEST_F(CliFees, BadInput) {
    insertItem(program.db(), "BY", "保育费", "400", "大班");
    EXPECT_EQ(run({"fees", "20150001", "2015-02-30"}, 1), "");
    EXPECT_TRUE(lastErr.contains("2015-02-30"));
    EXPECT_EQ(run({"fees", "20150001", "March"}, 1), "");
    EXPECT_EQ(run({"fees", "20990009", "2015-03-01"}, 1), "");
    EXPECT_TRUE(lastErr.contains("20990009"));
    EXPECT_EQ(run({"fees", "20150001"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "extra"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "--view", "chart"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "--view"}, 2), "");
}

// Nothing before the start month is owed, a fee worked out to 0 is not owed,
// and the notices go to the families that owe.
TEST_F(CliFees, OwingStartsWithTheStartMonthAndIsMoreThanZero) {
    Database& db = program.db();
    insertItem(db, "BY", "保育费", "400", "大班");
    insertItem(db, "HS", "伙食费", "12.5", "大班");
    insertItem(db, "TF", "伙食退费", "12.5", "大班");
    insertItem(db, "XQ", "兴趣班", "0", "全部年级");
    db.exec("insert into bj(bjmc,njmc) values(?,?)", {"大一班", "大班"});
    // Another child whose only item is worth 0, and one who left.
    db.exec("insert into yeda(xh,xm,nj,bj,sfgl,a2,isly) values(?,?,?,?,?,?,0)", {"20150002", "李四", "大班", "大一班", "XQ", 0});
    db.exec("insert into yeda(xh,xm,nj,bj,sfgl,a2,isly) values(?,?,?,?,?,?,1)", {"20150003", "赵五", "大班", "大一班", "BY", 0});
    const QString none = "{\"owes\":false,\"attended\":0,\"total\":\"0元\",\"items\":\"\"}\n";
    EXPECT_EQ(run({"fees", "20150002", "2015-03-15", "--view", "arrears"}), "{\"owes\":false,\"attended\":20,\"total\":\"0元\",\"items\":\"\"}\n");
    const QString pdf = program.file("notices.pdf");
    // February and March are owed without a start month.
    EXPECT_EQ(run({"notices", "2015-03", "--pdf", pdf}), "{\"children\":1,\"total\":\"577\"}\n");
    EXPECT_NE(run({"fees", "20150001", "2015-02-15", "--view", "arrears"}), none);

    app().settings().writeString("sfms", "ksyf", "2015-03");
    EXPECT_EQ(run({"fees", "20150001", "2015-02-15", "--view", "arrears"}), none);
    EXPECT_EQ(run({"fees", "20150001", "2014-12-01", "--view", "arrears"}), none);
    EXPECT_EQ(run({"fees", "20150001", "2015-02-15", "--view", "overview"}), "{\"total\":\"0\"}\n");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15", "--view", "arrears"}),
              "{\"owes\":true,\"attended\":17,\"total\":\"577元\",\"items\":\" 保育费:340元 伙食费:275元 伙食退费:-38元\"}\n");
    EXPECT_EQ(run({"notices", "2015-02", "--pdf", pdf}, 1), "");
    EXPECT_TRUE(lastErr.contains("没有需要打印的缴费通知单")) << lastErr.toStdString();
    EXPECT_EQ(run({"notices", "2015-03", "--pdf", pdf}), "{\"children\":1,\"total\":\"577\"}\n");
}


// ---------------------------------------------------------------- pay

class CliPay : public CliFees {
protected:
    void SetUp() override {
        CliFees::SetUp();
        Database& db = program.db();
        insertItem(db, "BY", "保育费", "400", "大班");
        insertItem(db, "HS", "伙食费", "12.5", "大班");
        insertItem(db, "TF", "伙食退费", "12.5", "大班");
        insertItem(db, "SB", "书本费", "120.5", "全部年级");
    }
    QJsonObject json(const QString& line) { return QJsonDocument::fromJson(line.trimmed().toUtf8()).object(); }
    int payments() { return program.db().scalar("select count(*) from jfjl").toInt(); }
};

// The payment is recorded as the fee screen records the lines it ticks: the
// items due and not paid, the due amount received in cash today.
TEST_F(CliPay, RecordsTheTickedLinesOfTheMonth) {
    const QJsonObject screen = json(run({"fees", "20150001", "2015-03-01"}));
    QStringList ticked;
    for (const auto v : screen["lines"].toArray())
        if (v.toObject()["ticked"].toBool()) ticked << v.toObject()["sfbm"].toString() + "=" + v.toObject()["amount"].toString();
    ASSERT_EQ(ticked.size(), 3);

    const QString out = run({"pay", "20150001", "2015-03"});
    const QJsonObject paid = json(out);
    const QString lsh = paid["lsh"].toString();
    EXPECT_TRUE(QRegularExpression("^\\d{6}00001$").match(lsh).hasMatch()) << out.toStdString();
    EXPECT_EQ(out, QString("{\"lsh\":\"%1\",\"due\":\"%2\",\"received\":\"%2\"}\n").arg(lsh, screen["due"].toString()));
    const auto row = program.db().queryOne("select * from jfjl where lsh=?", {lsh});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->money("jfje").toPlain(), screen["due"].toString());
    EXPECT_EQ(row->money("ssje").toPlain(), screen["due"].toString());
    EXPECT_EQ(row->money("jmje").toPlain(), screen["refund"].toString());
    EXPECT_EQ(row->text("jffs"), "现金");
    EXPECT_EQ(row->text("jfy") + "-" + row->text("jfm"), "2015-3");
    EXPECT_EQ(row->text("djlb"), "1");
    const QString today = row->text("jfsj");
    EXPECT_TRUE(today == QDate::currentDate().toString("yyyy-MM-dd") ||
                today == QDate::currentDate().addDays(-1).toString("yyyy-MM-dd")) << today.toStdString();
    QStringList lines;
    for (const Row& l : program.db().query("select sfbm,jfje from jflsb where lsh=? order by id", {lsh}))
        lines << l.text("sfbm") + "=" + l.money("jfje").toPlain();
    EXPECT_EQ(lines, ticked);

    // Everything of the month is paid now: the same as the screen, nothing to record.
    EXPECT_EQ(run({"pay", "20150001", "2015-03"}, 1), "");
    EXPECT_FALSE(lastErr.trimmed().isEmpty());
    EXPECT_EQ(payments(), 1);
}

// On a server, a payment from the command line refreshes the open lists of
// the seats as a payment at another seat does.
TEST_F(CliPay, APaymentOnAServerIsAnnouncedToTheSeats) {
    if (!program.db().isServer()) GTEST_SKIP() << "seats share a server only";
    shareChangesWithOtherSeats(program.session());
    int refreshed = 0;
    QObject::connect(&program.session(), &Session::paymentsChanged, [&] { ++refreshed; });
    ASSERT_FALSE(json(run({"pay", "20150001", "2015-03"}))["lsh"].toString().isEmpty());
    // The news travels through the server: look for it a while.
    for (int i = 0; i < 50 && refreshed == 0; ++i) {
        takeOtherSeatsNews(program.session());
        if (refreshed == 0) QThread::msleep(100);
    }
    EXPECT_EQ(refreshed, 1);
}

TEST_F(CliPay, WayReceivedAndDate) {
    const QJsonObject paid = json(run({"pay", "20150001", "2015-03", "--way", "刷卡", "--received", "500", "--date", "2015-03-05"}));
    const auto row = program.db().queryOne("select * from jfjl where lsh=?", {paid["lsh"].toString()});
    ASSERT_TRUE(row);
    EXPECT_EQ(paid["received"].toString(), "500");
    EXPECT_EQ(row->money("ssje"), Money::fromYuan(500));
    EXPECT_EQ(row->money("jfje").toPlain(), paid["due"].toString());
    EXPECT_EQ(row->text("jffs"), "刷卡");
    EXPECT_EQ(row->text("jfsj"), "2015-03-05");

    // Refused input records nothing: exit 1 with a message, or 2 for a usage error.
    const struct { QStringList args; int exit; } cases[] = {
        {{"pay", "20150001", "2015-04", "--received", "100000"}, 1},
        {{"pay", "20150001", "2015-04", "--received", "abc"}, 1},
        {{"pay", "20150001", "2015-04", "--received", "-5"}, 1},
        {{"pay", "20150001", "2015-04", "--date", "2015-02-30"}, 1},
        {{"pay", "20150001", "2015-13"}, 1},
        {{"pay", "20990009", "2015-04"}, 1},
        {{"pay", "20150001", "2015-04", "--way", "信用卡"}, 2},
        {{"pay", "20150001", "2015-04", "--way", ""}, 2},
        {{"pay", "20150001"}, 2},
        {{"pay", "20150001", "2015-04", "extra"}, 2},
        {{"pay", "20150001", "2015-04", "--received"}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args, c.exit), "") << c.args.join(' ').toStdString();
        if (c.exit == 1) {
            EXPECT_FALSE(lastErr.trimmed().isEmpty()) << c.args.join(' ').toStdString();
        }
    }
    EXPECT_EQ(payments(), 1);
}

// Each way of payment is stored as given (jffs) and read back so; only cash
// keeps the cash handed over (xjje). An unknown way is a usage error naming
// the ways, in Chinese.
TEST_F(CliPay, EachWayIsStoredAsGiven) {
    const struct { const char* way; const char* month; } cases[] = {
        {"现金", "2015-03"}, {"刷卡", "2015-04"}, {"微信", "2015-05"}, {"支付宝", "2015-06"}, {"银行转账", "2015-07"},
    };
    for (const auto& c : cases) {
        const QJsonObject paid = json(run({"pay", "20150001", c.month, "--way", c.way}));
        const auto row = program.db().queryOne("select jffs, xjje, ssje from jfjl where lsh=?", {paid["lsh"].toString()});
        ASSERT_TRUE(row) << c.way;
        EXPECT_EQ(row->text("jffs"), QString::fromUtf8(c.way));
        EXPECT_EQ(row->isNull("xjje"), QString::fromUtf8(c.way) != "现金") << c.way;
        EXPECT_EQ(row->money("ssje").toPlain(), paid["received"].toString()) << c.way;
    }
    EXPECT_EQ(payments(), 5);

    QString out, err;
    EXPECT_EQ(test::runCli({"--home", program.path(), "pay", "20150001", "2015-08", "--way", "Paypal"}, &out, &err), 2);
    EXPECT_TRUE(out.isEmpty());
    for (const char* named : {"现金", "刷卡", "微信", "支付宝", "银行转账", "Paypal"})
        EXPECT_TRUE(err.contains(QString::fromUtf8(named))) << err.toStdString();
    EXPECT_TRUE(err.startsWith("用法错误：")) << err.toStdString();
    EXPECT_EQ(payments(), 5);
}

// A receipt number is never handed out twice: not after a refunded deposit
// took the child's payments with it, not after all payments were cleared.
TEST_F(CliPay, ReceiptNumbersNeverRepeatAfterDeletions) {
    Database& db = program.db();
    db.exec("insert into yeda(xh,xm,nj,bj,sfgl,a2) values('20150002','李小红','大班','大一班','BY,HS,TF',1)");
    const QString a = json(run({"pay", "20150001", "2015-03"}))["lsh"].toString();
    ASSERT_FALSE(a.isEmpty());

    // Refund of the deposit with "退押金后自动删除学籍档案".
    db.exec("update yeda set yjf='是' where xh='20150001'");
    db.exec("insert into yjgl(xh,lsh,xm,bj,yjsj,yjlb,je,yjyy,bz) values('20150001','20150001','王小明','大一班',"
            "'2015-03-01','入园押金',5000000,'入园押金','')");
    const qint64 id = db.scalar("select ID from yjgl").toLongLong();
    EXPECT_EQ(deposits::refund(db, id, "20150001", Money::fromYuan(500), "毕业", "退押金", true, "admin"), 2);
    EXPECT_EQ(db.scalar("select count(*) from jfjl where xh='20150001'").toInt(), 0);
    // The deleted payment is in the log of deleted payments, with its lines.
    const auto logged = db.queryOne("select * from zfjl where lsh=?", {a});
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->text("xm"), "王\"小明\"");
    EXPECT_EQ(logged->text("zfr"), "admin");
    EXPECT_TRUE(logged->text("jfmx").contains("保育费")) << logged->text("jfmx").toStdString();

    const QString b = json(run({"pay", "20150002", "2015-03"}))["lsh"].toString();
    EXPECT_TRUE(numberAbove(b, a)) << a.toStdString() << " " << b.toStdString();

    // 清空收费记录信息.
    clearData(db, {1}, "admin");
    EXPECT_EQ(payments(), 0);
    EXPECT_EQ(db.scalar("select count(*) from zfjl where lsh=?", {b}).toInt(), 1);
    const QString c = json(run({"pay", "20150002", "2015-03"}))["lsh"].toString();
    EXPECT_TRUE(numberAbove(c, b)) << b.toStdString() << " " << c.toStdString();
    const QString next = run({"next", "lsh"}).trimmed();
    EXPECT_TRUE(numberAbove(next, c)) << next.toStdString();
    // Numbers only shown are not taken.
    EXPECT_EQ(run({"next", "lsh"}).trimmed(), next);
}

}  // namespace
