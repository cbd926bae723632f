// Fee notices and payment statements: a class's notices against the fee
// computation child by child and item by item; the statement of a year with a
// deleted payment, a temporary receipt and a deposit taken and refunded; a
// child without payments; the mail of a notice through a real SMTP server;
// both papers written as PDF and read back as text, also by xinmiao-cli.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/mount.h>

#include "services/session.h"
#include "common/clock.h"
#include "services/head.h"
#include "common/inifile.h"
#include "common/scramble.h"
#include "common/xls.h"
#include "deposits/deposits.h"
#include "fees/explain.h"
#include "fees/feeengine.h"
#include "fees/paymentcode.h"
#include "fees/payments.h"
#include "notices/noticeprint.h"
#include "notices/notices.h"
#include "reports/arrears.h"
#include "services/pictures.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"
#include "tempreceipts/tempreceipts.h"

using namespace xm;
using namespace xm::notices;

namespace {

const QString kClass = QStringLiteral("小一班");

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 2), QTime(9, 0)));
        app().public_datetime = QDateTime(QDate(2015, 3, 2), QTime(0, 0));
        IniFile& ini = app().settings();
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("欣苗实验幼儿园"));
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("address"), QStringLiteral("花园路8号"));
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("tel"), QStringLiteral("0571-8888"));
        // 缺勤 mode (counts are days absent), 20 full days in February and in
        // every month; childcare rule 1: pro rata at 10 days attended or fewer.
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        for (int m = 1; m <= 12; ++m) ini.writeInteger(QStringLiteral("qqts"), QString::number(m), 20);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("type"), 1);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values1"), 10);
        Database& db = prog.db();
        test::addFeeItem(db, "001", "保育费", Money::fromYuan(400));
        test::addFeeItem(db, "002", "伙食费", Money::fromYuan(10));
        test::addFeeItem(db, "003", "伙食退费", Money::fromYuan(5));
        test::addFeeItem(db, "004", "书本费", Money::fromYuan(50), QStringLiteral("全部年级"), "101010101010");
        db.exec(QStringLiteral("insert into bj(bjmc,njmc) values(?,?)"), {kClass, QStringLiteral("小班")});
    }
    void TearDown() override { prog.session().clock.fix(std::nullopt); }

    void child(const QString& xh, const QString& xm, int febAbsent, QVariant zkl = {}, const QString& bj = kClass,
               int isly = 0, const QString& email = {}) {
        test::ChildRow c;
        c.xh = xh;
        c.xm = xm;
        c.bj = bj;
        c.sfgl = QStringLiteral("001,002,003,004");
        c.zkl = zkl;
        c.isly = isly;
        c.rysj = QStringLiteral("2014-09-01");
        c.days = {{1, 0}, {2, febAbsent}};
        test::addChild(prog.db(), c);
        if (!email.isEmpty()) prog.db().exec(QStringLiteral("update yeda set email=? where xh=?"), {email, xh});
    }

    // Pays every ticked line of the month for xh, as the fee screen does, on day.
    QString payMonth(const QString& xh, int year, int month, const QDate& day, Money less = Money(),
                     const QString& way = QStringLiteral("现金")) {
        prog.session().clock.fix(QDateTime(day, QTime(10, 0)));
        const fees::FeeComputation c = fees::compute_month_fees(prog.db(), app().settings(), xh, QDate(year, month, 1));
        Payment p;
        p.xh = xh;
        p.year = year;
        p.month = month;
        p.due = c.due;
        p.received = c.due - less;
        p.refund = c.refund;
        p.way = way;
        for (const fees::FeeItemLine& l : c.lines)
            if (l.ticked) p.lines << PaymentLine{l.sfbm, l.sfxm, l.amount};
        const QString lsh = recordPayment(prog.db(), p);
        prog.session().clock.fix(QDateTime(QDate(2015, 3, 2), QTime(9, 0)));
        return lsh;
    }

    QString file(const QString& name) { return prog.file(name); }

    test::TempProgram prog;
};

// ---- Notices ---------------------------------------------------------------------------

TEST_F(NoticesTest, ClassNoticesEqualTheFeeComputationChildByChildAndItemByItem) {
    child("20140001", "安安", 0);                    // full attendance
    child("20140002", "贝贝", 5, 8.5);               // 5 days absent: refund; 8.5 折
    child("20140003", "楚楚", 18);                   // 2 days attended: childcare pro rata
    child("20140004", "丁丁", 0);                    // February unpaid
    child("20140005", "恩恩", 0);                    // March already paid
    child("20140006", "方方", 0, {}, kClass, 1);     // left the kindergarten
    child("20140007", "高高", 0, {}, QStringLiteral("大一班"));  // another class
    for (const char* xh : {"20140001", "20140002", "20140003", "20140004", "20140005"}) {
        payMonth(xh, 2015, 1, QDate(2015, 1, 5));
        if (QString::fromLatin1(xh) != "20140004") payMonth(xh, 2015, 2, QDate(2015, 2, 3));
    }
    payMonth("20140005", 2015, 3, QDate(2015, 3, 1));

    const QVector<Notice> list = buildNotices(prog.db(), app().settings(), {Scope::Class, kClass}, 2015, 3);
    QStringList names;
    for (const Notice& n : list) names << n.child.xm;
    EXPECT_EQ(names, (QStringList{"安安", "贝贝", "楚楚", "丁丁"}));

    for (const Notice& n : list) {
        SCOPED_TRACE(n.child.xm.toStdString());
        const fees::FeeComputation c = fees::compute_month_fees(prog.db(), app().settings(), n.child.xh, QDate(2015, 3, 15));
        EXPECT_EQ(n.due, c.due);
        EXPECT_EQ(n.refund, c.refund);
        EXPECT_FALSE(n.settled);
        QVector<std::pair<QString, Money>> expected, got;
        for (const fees::FeeItemLine& l : c.lines)
            if (l.ticked && l.amount) expected.push_back({l.sfbm, *l.amount});
        for (const NoticeLine& l : n.lines) {
            got.push_back({l.sfbm, l.amount});
            EXPECT_EQ(l.reason, fees::feeLineReason(c, *std::find_if(c.lines.begin(), c.lines.end(),
                                                                     [&](const auto& x) { return x.sfbm == l.sfbm; })));
        }
        EXPECT_EQ(got, expected);
        Money sum;
        for (const NoticeLine& l : n.lines) sum += l.amount;
        EXPECT_EQ(sum, n.due);
    }
    // What the rules give, worked by hand: 400 + 200 + 50 for full attendance;
    // 8.5 折 of 400 and 5 days refunded at 5 yuan; 400 / 20 x 2 days.
    auto amount = [&](int child, const char* sfbm) {
        for (const NoticeLine& l : list[child].lines)
            if (l.sfbm == QLatin1String(sfbm)) return l.amount;
        return Money::fromYuan(-99999);
    };
    EXPECT_EQ(list[0].due, Money::fromYuan(650));
    EXPECT_EQ(amount(1, "001"), Money::fromYuan(340));
    EXPECT_EQ(amount(1, "003"), Money::fromYuan(-25));
    EXPECT_EQ(list[1].refund, Money::fromYuan(25));
    EXPECT_TRUE(list[1].lines[0].reason.contains(QStringLiteral("8.5 折")) ||
                list[1].lines[1].reason.contains(QStringLiteral("8.5 折")));
    EXPECT_EQ(amount(2, "001"), Money::fromYuan(40));

    // The earlier unpaid month is listed apart, as the fee computation of February gives it.
    for (int i : {0, 1, 2}) EXPECT_TRUE(list[i].earlier.isEmpty()) << i;
    ASSERT_EQ(list[3].earlier.size(), 1);
    EXPECT_EQ(list[3].earlier[0].month, 2);
    const fees::FeeComputation feb = fees::compute_month_fees(prog.db(), app().settings(), "20140004", QDate(2015, 2, 1));
    EXPECT_EQ(list[3].earlier[0].due, feb.due);
    EXPECT_EQ(list[3].total(), list[3].due + feb.due);

    // Asked for, the child already paid comes too, saying so.
    const QVector<Notice> all = buildNotices(prog.db(), app().settings(), {Scope::Class, kClass}, 2015, 3, true);
    ASSERT_EQ(all.size(), 5);
    EXPECT_TRUE(all[4].settled);
    EXPECT_EQ(all[4].due, Money());

    // The paper: two to a sheet, read back as text, the CLI gives the same.
    report::Report sheets;
    QString error;
    const Letterhead head = letterheadFrom(app().settings(), app().path);
    ASSERT_TRUE(noticeSheets(list, head, 2, app().path, prog.session().today(), &sheets, &error)) << error.toStdString();
    EXPECT_EQ(sheets.layout().size(), 2);
    report::Report quarters;
    ASSERT_TRUE(noticeSheets(list, head, 4, app().path, prog.session().today(), &quarters, &error)) << error.toStdString();
    EXPECT_EQ(quarters.layout().size(), 1);
    ASSERT_TRUE(writePdfSafely({&sheets}, file("notices.pdf"), &error)) << error.toStdString();
    const QString text = test::pdfText(file("notices.pdf"));
    for (const char* s : {"欣苗实验幼儿园", "缴 费 通 知 单", "贝贝", "小一班", "20140003", "2015年3月", "保育费", "340",
                          "-25", "8.5 折", "往月未缴", "花园路8号", "0571-8888"})
        EXPECT_TRUE(test::pdfHas(text, QString::fromUtf8(s))) << s << "\n" << text.toStdString();

    QString out, err;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-03", "--class", kClass, "--pdf", file("cli.pdf")},
                           &out, &err), 0) << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    Money total;
    for (const Notice& n : list) total += n.due;
    EXPECT_EQ(o.value("children").toInt(), 4);
    EXPECT_EQ(o.value("total").toString(), total.toPlain());
    EXPECT_TRUE(test::pdfHas(test::pdfText(file("cli.pdf")), QStringLiteral("楚楚")));
    // Every enrolled child of the kindergarten, the other class's too.
    ASSERT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-03", "--pdf", file("all.pdf")}, &out, &err), 0);
    EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).object().value("children").toInt(), 5);
    // Bad input.
    EXPECT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-13", "--pdf", file("x.pdf")}, &out, &err), 1);
    EXPECT_FALSE(err.trimmed().isEmpty());
    EXPECT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-03", "--class", "没有这个班", "--pdf", file("x.pdf")},
                           &out, &err), 1);
    EXPECT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-03"}, &out, &err), 2);
    EXPECT_FALSE(QFile::exists(file("x.pdf")));
}

namespace {
// The number of pictures in a PDF, as pdfimages lists them.
int picturesIn(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return int(lines.size()) - 2;  // below the heading and its rule
}
}  // namespace

// Each notice of a family that has something to pay carries the child's
// payment code and the words for a transfer, on the paper, in the mail and
// in the spreadsheet; a notice with nothing to pay carries none. The
// kindergarten's collection code, kept in the database, is printed beside
// it on every notice when set, and left out when not set or when what is
// kept is no picture.
TEST_F(NoticesTest, EachNoticeCarriesThePaymentCodeAndTheCollectionCodeWhenSet) {
    child("20140001", "安安", 0);
    child("20140002", "贝贝", 5);
    child("20140003", "楚楚", 0);
    for (int m : {1, 2, 3}) payMonth("20140003", 2015, m, QDate(2015, 3, 1));
    const QVector<Notice> list = buildNotices(prog.db(), app().settings(), {Scope::Class, kClass}, 2015, 3, true);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].paymentCode, fees::paymentCode("20140001", QDate(2015, 3, 1)));
    EXPECT_EQ(list[1].paymentCode, fees::paymentCode("20140002", QDate(2015, 3, 1)));
    EXPECT_TRUE(list[2].settled);
    EXPECT_TRUE(list[2].paymentCode.isEmpty());
    const QString code = list[0].paymentCode;
    ASSERT_TRUE(code.startsWith(QStringLiteral("JF1503")));
    const MailMessage mail = noticeMail(list[0], letterheadFrom(prog.db(), app().settings(), app().path),
                                        QStringLiteral("office@example.test"), QDate(2015, 3, 2));
    EXPECT_TRUE(mail.body.contains(QStringLiteral("缴费码：") + code + QStringLiteral("（转账时请在备注中填写缴费码）")))
        << mail.body.toStdString();
    const XlsWriter sheet = noticeSheet(list);
    EXPECT_EQ(sheet.cell(0, 10).toString(), QStringLiteral("缴费码"));
    EXPECT_EQ(sheet.cell(1, 10).toString(), code);

    auto printed = [&](const QString& name) {
        QString out, err;
        EXPECT_EQ(test::runCli({"--home", prog.path(), "notices", "2015-03", "--class", kClass, "--pdf", file(name)}, &out,
                               &err),
                  0)
            << err.toStdString();
        return file(name);
    };
    // No collection code set: the payment codes and the words, no picture.
    const QString plain = printed(QStringLiteral("plain.pdf"));
    const QString text = test::pdfText(plain);
    for (const Notice& n : list.mid(0, 2)) {
        EXPECT_TRUE(test::pdfHas(text, QStringLiteral("缴费码：") + n.paymentCode)) << n.paymentCode.toStdString() << "\n"
                                                                                   << text.toStdString();
    }
    EXPECT_EQ(text.count(QStringLiteral("转账时请在备注中填写缴费码")), 2) << text.toStdString();
    EXPECT_EQ(picturesIn(plain), 0);

    // The collection code set: on each notice, beside the code.
    QImage qr(120, 120, QImage::Format_RGB32);
    qr.fill(Qt::white);
    for (int y = 0; y < 120; y += 8)
        for (int x = (y / 8) % 2 * 8; x < 120; x += 16)
            for (int d = 0; d < 64; ++d) qr.setPixel(x + d % 8, y + d / 8, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(qr.save(&buffer, "PNG"));
    storeKindergartenPicture(prog.db(), collectionCodePicture(), png, QStringLiteral("admin"));
    EXPECT_EQ(kindergartenPicture(prog.db(), collectionCodePicture()), png);
    const QString withCode = printed(QStringLiteral("with-code.pdf"));
    EXPECT_EQ(picturesIn(withCode), 2);
    EXPECT_TRUE(test::pdfHas(test::pdfText(withCode), QStringLiteral("缴费码：") + code));

    // What is kept cannot be read as a picture: the notices print without it.
    storeKindergartenPicture(prog.db(), collectionCodePicture(), QByteArray("no picture"), QStringLiteral("admin"));
    const QString unreadable = printed(QStringLiteral("unreadable.pdf"));
    EXPECT_EQ(picturesIn(unreadable), 0);
    EXPECT_TRUE(test::pdfHas(test::pdfText(unreadable), QStringLiteral("缴费码：") + code));
    // Removed: none kept.
    storeKindergartenPicture(prog.db(), collectionCodePicture(), {}, QStringLiteral("admin"));
    EXPECT_EQ(prog.db().scalar(QStringLiteral("select count(*) from yeytp")).toInt(), 0);
}

TEST_F(NoticesTest, TheSpreadsheetListsEveryNotice) {
    child("20140001", "安安", 0);
    child("20140002", "贝贝", 5, 8.5);
    const QVector<Notice> list = buildNotices(prog.db(), app().settings(), {Scope::All, {}}, 2015, 3);
    ASSERT_EQ(list.size(), 2);
    const XlsWriter w = noticeSheet(list);
    EXPECT_EQ(w.rowCount(), 3);
    EXPECT_EQ(w.cell(0, 6).toString(), QStringLiteral("本月应缴"));
    EXPECT_EQ(w.cell(2, 2).toString(), QStringLiteral("贝贝"));
    EXPECT_DOUBLE_EQ(w.cell(2, 6).toDouble(), list[1].due.toDouble());
    // Both children owe January and February: listed apart and added up.
    EXPECT_EQ(list[0].earlier.size(), 2);
    EXPECT_DOUBLE_EQ(w.cell(1, 8).toDouble(), list[0].total().toDouble());
}

// ---- Mail -----------------------------------------------------------------------------

TEST_F(NoticesTest, TheNoticeArrivesByMailAndAChildWithoutAddressIsMarked) {
    XM_NEED_SMTP_SERVER();
    const QString user = QStringLiteral("office@xinmiao.test"), password = QStringLiteral("pw-1");
    test::SmtpTestServer server(user, password);
    IniFile& ini = app().settings();
    const QString pass = scramblePassphrase(ini);
    ini.writeString(QStringLiteral("email"), QStringLiteral("username"), Elah(user, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("userpaw"), Elah(password, pass));
    ini.writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(server.port()));
    child("20140001", "张喆", 5, {}, kClass, 0, QStringLiteral("family@example.test"));
    child("20140002", "李四", 0);
    for (const char* xh : {"20140001", "20140002"}) {
        payMonth(xh, 2015, 1, QDate(2015, 1, 5));
        payMonth(xh, 2015, 2, QDate(2015, 2, 3));
    }
    const QVector<Notice> list = buildNotices(prog.db(), ini, {Scope::Class, kClass}, 2015, 3);
    ASSERT_EQ(list.size(), 2);
    QString error, caption;
    const auto account = reports::reminderAccount(ini, &error, &caption);
    ASSERT_TRUE(account) << error.toStdString();
    const Letterhead head = letterheadFrom(ini, app().path);
    QVector<MailMessage> mails;
    for (const Notice& n : list) mails << noticeMail(n, head, account->user, QDate(2015, 3, 2));
    QVector<int> reported;
    const QVector<MailOutcome> out = sendMails(*account, mails, [&](int i, const MailOutcome&) { reported << i; });
    EXPECT_EQ(reported, (QVector<int>{0, 1}));
    EXPECT_EQ(out[0].status, MailStatus::Sent) << out[0].error.toStdString();
    EXPECT_EQ(out[1].status, MailStatus::NoAddress);
    EXPECT_EQ(mailStatusText(out[1].status), QStringLiteral("未登记电子邮件地址"));

    const QList<QByteArray> got = server.messages();
    ASSERT_EQ(got.size(), 1);
    const test::ReceivedMail m = test::ReceivedMail::parse(got[0]);
    EXPECT_EQ(m.charset, QByteArray("GB18030"));
    EXPECT_EQ(m.subject, QStringLiteral("张喆小朋友2015年3月缴费通知单"));
    EXPECT_TRUE(m.body.contains(QStringLiteral("本月应缴：") + list[0].due.toPlain() + QStringLiteral("元"))) << m.body.toStdString();
    EXPECT_TRUE(m.body.contains(QStringLiteral("伙食退费 -25元"))) << m.body.toStdString();
    EXPECT_TRUE(m.body.contains(QStringLiteral("欣苗实验幼儿园")));

    // Cancelled before the first message: nothing goes out, nothing is marked.
    std::atomic<bool> stop{true};
    const QVector<MailOutcome> none = sendMails(*account, mails, {}, &stop);
    EXPECT_EQ(none[0].status, MailStatus::NotSent);
    EXPECT_EQ(server.messages().size(), 1);
}

// ---- Statements --------------------------------------------------------------------

TEST_F(NoticesTest, TheStatementCountsTheYearsPaymentsLessDeletedOnesAndListsDepositsApart) {
    child("20140001", "安安", 0, {}, kClass, 0, QStringLiteral("a@example.test"));
    Database& db = prog.db();
    const QString dec = payMonth("20140001", 2014, 12, QDate(2014, 12, 30));  // the year before
    const QString jan = payMonth("20140001", 2015, 1, QDate(2015, 1, 5));
    const QString feb = payMonth("20140001", 2015, 2, QDate(2015, 2, 3), Money::fromYuan(20));  // 20 yuan less taken
    const QString mar = payMonth("20140001", 2015, 3, QDate(2015, 3, 1));
    ASSERT_EQ(deletePayment(db, mar, QStringLiteral("admin")), 1);  // voided
    const QString mar2 = payMonth("20140001", 2015, 3, QDate(2015, 10, 9));  // paid again, dated later
    // A temporary receipt for the child, in the year.
    lssj::Receipt r;
    r.xm = QStringLiteral("安安");
    r.rq = QDate(2015, 6, 1);
    r.xslb = lssj::kOld;
    r.oldxh = QStringLiteral("20140001");
    r.bj = kClass;
    r.lines = {{QStringLiteral("校服"), QStringLiteral("120")}};
    r.ssje = Money::fromYuan(120);
    const lssj::Saved temp = lssj::save(prog.session(), r);
    ASSERT_EQ(temp.xh, QStringLiteral("20140001"));
    // A deposit taken in March and refunded in July.
    const deposits::Taken taken = deposits::take(db, "20140001", "安安", kClass, QDate(2015, 3, 1), Money::fromYuan(1000), {});
    const qint64 id = db.scalar(QStringLiteral("select id from yjgl where lsh=?"), {taken.lsh}).toLongLong();
    const QString bz = db.scalar(QStringLiteral("select bz from yjgl where id=?"), {id}).toString();
    ASSERT_EQ(deposits::refund(db, id, "20140001", Money::fromYuan(1000), QStringLiteral("毕业"),
                               deposits::remarkWith(bz, QDate(2015, 7, 1), deposits::kRefunded, Money::fromYuan(1000)), false),
              2);
    // Another year's payment after the year.
    payMonth("20140001", 2016, 1, QDate(2016, 1, 2));

    const notices::Statement s = statementFor(db, *childByXh(db, "20140001"), 2015);
    QStringList order;
    for (const StatementPayment& p : s.payments) order << p.lsh;
    EXPECT_EQ(order, (QStringList{jan, feb, mar2}));
    EXPECT_FALSE(order.contains(dec));
    EXPECT_FALSE(order.contains(mar));
    ASSERT_EQ(s.tempReceipts.size(), 1);
    EXPECT_EQ(s.tempReceipts[0].lsh, temp.lsh);
    EXPECT_EQ(s.tempReceipts[0].received, Money::fromYuan(120));
    const Money expected =
        Money::fromRaw(db.scalar(QStringLiteral("select sum(ssje) from jfjl where xh='20140001' and jfsj>='2015-01-01' "
                                                "and jfsj<'2016-01-01' and jffs<>''")).toLongLong());
    EXPECT_EQ(s.total, expected);
    EXPECT_EQ(s.count(), 4);
    const Money janDue = s.payments[0].received;
    EXPECT_EQ(s.payments[1].received + Money::fromYuan(20),
              Money::fromRaw(db.scalar(QStringLiteral("select jfje from jfjl where lsh=?"), {feb}).toLongLong()));
    EXPECT_EQ(s.total, janDue + s.payments[1].received + s.payments[2].received + Money::fromYuan(120));
    ASSERT_EQ(s.deposits.size(), 2);
    EXPECT_FALSE(s.deposits[0].refund);
    EXPECT_EQ(s.deposits[0].date, QDate(2015, 3, 1));
    EXPECT_TRUE(s.deposits[1].refund);
    EXPECT_EQ(s.deposits[1].date, QDate(2015, 7, 1));
    EXPECT_EQ(s.deposits[1].amount, Money::fromYuan(1000));

    // On paper, and by the CLI.
    QString out, err;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "statement", "20140001", "2015", "--pdf", file("s.pdf")}, &out, &err), 0)
        << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(o.value("payments").toInt(), 4);
    EXPECT_EQ(o.value("total").toString(), s.total.toPlain());
    const QString text = test::pdfText(file("s.pdf"));
    for (const QString& want : QStringList{QStringLiteral("2015年度缴费证明"), QStringLiteral("欣苗实验幼儿园"), QStringLiteral("安安"), jan,
                                mar2, QStringLiteral("临时收据"), QStringLiteral("校服 120元"), QStringLiteral("入园押金"),
                                QStringLiteral("退押金"), taken.lsh, QStringLiteral("不计入合计"), QStringLiteral("2015-07-01"),
                                QStringLiteral("合计：") + s.total.toFixed(2), ToBigRMB(s.total),
                                QStringLiteral("盖章"), QStringLiteral("打印日期")})
        EXPECT_TRUE(test::pdfHas(text, want)) << want.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(mar)) << "the deleted payment is not listed";
    EXPECT_FALSE(text.contains(dec));

    EXPECT_EQ(test::runCli({"--home", prog.path(), "statement", "29990001", "2015", "--pdf", file("n.pdf")}, &out, &err), 1);
    EXPECT_EQ(test::runCli({"--home", prog.path(), "statement", "20140001", "15", "--pdf", file("n.pdf")}, &out, &err), 1);
    EXPECT_EQ(test::runCli({"--home", prog.path(), "statement", "20140001", "2015"}, &out, &err), 2);
}

// The statement shows how each payment was made, as stored: the older two
// ways and the newer ones, for fee payments and temporary receipts alike. A
// temporary receipt keeps the way it was taken by and refuses one there is not.
TEST_F(NoticesTest, TheStatementShowsEveryWayOfPayment) {
    child("20140001", "安安", 0);
    Database& db = prog.db();
    const QString jan = payMonth("20140001", 2015, 1, QDate(2015, 1, 5), Money(), QStringLiteral("刷卡"));
    const QString feb = payMonth("20140001", 2015, 2, QDate(2015, 2, 3), Money(), QStringLiteral("微信"));
    const QString mar = payMonth("20140001", 2015, 3, QDate(2015, 3, 1), Money(), QStringLiteral("支付宝"));
    lssj::Receipt r;
    r.xm = QStringLiteral("安安");
    r.rq = QDate(2015, 6, 1);
    r.xslb = lssj::kOld;
    r.oldxh = QStringLiteral("20140001");
    r.bj = kClass;
    r.lines = {{QStringLiteral("校服"), QStringLiteral("120")}};
    r.ssje = Money::fromYuan(120);
    r.way = QStringLiteral("信用卡");
    EXPECT_TRUE(lssj::checkReceipt(r).contains(QStringLiteral("缴费方式"))) << lssj::checkReceipt(r).toStdString();
    EXPECT_THROW(lssj::save(prog.session(), r), std::invalid_argument);
    r.way = QStringLiteral("银行转账");
    const lssj::Saved temp = lssj::save(prog.session(), r);
    EXPECT_EQ(db.scalar(QStringLiteral("select jffs from jfjl where lsh=?"), {temp.lsh}).toString(), "银行转账");

    const notices::Statement s = statementFor(db, *childByXh(db, "20140001"), 2015);
    QStringList ways;
    for (const StatementPayment& p : s.payments) ways << p.lsh + QLatin1Char(' ') + p.jffs;
    EXPECT_EQ(ways, (QStringList{jan + " 刷卡", feb + " 微信", mar + " 支付宝"}));
    ASSERT_EQ(s.tempReceipts.size(), 1);
    EXPECT_EQ(s.tempReceipts[0].jffs, "银行转账");
    QString out, err;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "statement", "20140001", "2015", "--pdf", file("ways.pdf")}, &out, &err), 0)
        << err.toStdString();
    const QString text = test::pdfText(file("ways.pdf"));
    for (const char* way : {"刷卡", "微信", "支付宝", "银行转账"})
        EXPECT_TRUE(test::pdfHas(text, QString::fromUtf8(way))) << way << "\n" << text.toStdString();
}

TEST_F(NoticesTest, AChildWithoutPaymentsGetsAStatementSayingSoAndAClassAPagePerChild) {
    child("20140001", "安安", 0);
    child("20140002", "贝贝", 0);
    payMonth("20140002", 2015, 1, QDate(2015, 1, 5));
    QVector<notices::Statement> list;
    for (const ChildInfo& c : childrenOf(prog.db(), {Scope::Class, kClass})) list << statementFor(prog.db(), c, 2015);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].count(), 0);
    EXPECT_EQ(list[0].total, Money());
    QVector<std::shared_ptr<report::Report>> reports;
    QString error;
    ASSERT_TRUE(statementReports(list, letterheadFrom(app().settings(), app().path), app().path, prog.session().today(), &reports,
                                 &error));
    QVector<const report::Report*> pages;
    for (const auto& r : reports) pages << r.get();
    ASSERT_TRUE(writePdfSafely(pages, file("class.pdf"), &error)) << error.toStdString();
    const QString text = test::pdfText(file("class.pdf"));
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(sheets.size(), 2);
    EXPECT_TRUE(test::pdfHas(sheets[0], QStringLiteral("安安")));
    EXPECT_TRUE(test::pdfHas(sheets[0], QStringLiteral("本年度没有缴费记录。")));
    EXPECT_TRUE(test::pdfHas(sheets[0], QStringLiteral("人民币（大写）：零元整"))) << sheets[0].toStdString();
    EXPECT_TRUE(test::pdfHas(sheets[1], QStringLiteral("贝贝")));
    EXPECT_FALSE(test::pdfHas(sheets[1], QStringLiteral("本年度没有缴费记录。")));

    QString out, err;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "statement", "20140001", "2015", "--pdf", file("one.pdf")}, &out, &err), 0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("{\"payments\":0,\"total\":\"0\"}"));
    EXPECT_TRUE(test::pdfHas(test::pdfText(file("one.pdf")), QStringLiteral("本年度没有缴费记录。")));
}

TEST_F(NoticesTest, APdfThatDoesNotFitOnTheDiskLeavesTheOldFileAsItWas) {
    const QString dir = file("small");
    QDir().mkpath(dir);
    if (::mount("tmpfs", dir.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    struct Unmount {
        QString d;
        ~Unmount() { ::umount2(d.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{dir};
    const QString target = dir + QStringLiteral("/notices.pdf");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    for (int i = 0; i < 60; ++i) child(QStringLiteral("2014%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("幼儿%1").arg(i), i % 20);
    const QVector<Notice> list = buildNotices(prog.db(), app().settings(), {Scope::All, {}}, 2015, 3);
    report::Report sheets;
    QString error;
    ASSERT_TRUE(noticeSheets(list, letterheadFrom(app().settings(), app().path), 2, app().path, prog.session().today(), &sheets, &error));
    EXPECT_FALSE(writePdfSafely({&sheets}, target, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old content"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

// ---- The explanation of a whole month -------------------------------------------------

TEST_F(NoticesTest, TheWholeMonthIsExplainedLineByLineThenTheTotal) {
    child("20140002", "贝贝", 5, 8.5);
    const fees::FeeComputation c = fees::compute_month_fees(prog.db(), app().settings(), "20140002", QDate(2015, 3, 1));
    const fees::FeeExplanation e = fees::explainFeeMonth(c, c.lines);
    EXPECT_EQ(e.title, QStringLiteral("贝贝 2015年3月 应收金额 为什么是这个金额？"));
    const QString all = e.sentences.join(QLatin1Char('\n'));
    for (const fees::FeeItemLine& l : c.lines) {
        // Each line's own explanation is there in full.
        for (const QString& s : fees::explainFeeLine(c, l).sentences)
            EXPECT_TRUE(all.contains(QStringLiteral("    ") + s)) << s.toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("保育费 340 元 + 伙食费 200 元 + （伙食退费 -25 元） + 书本费 50 元 = 565 元")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("其中退费 25 元已从应收金额中扣除"))) << all.toStdString();
    EXPECT_EQ(e.sentences.last(), QStringLiteral("应收金额：565 元。"));
    EXPECT_EQ(c.due, Money::fromYuan(565));
}

}  // namespace
