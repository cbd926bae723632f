// The receipt e-mail against a real SMTP server on 127.0.0.1: the bill that
// arrives, children without an address, and failures that leave the payment
// as it was.
#include <gtest/gtest.h>

#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "fees/payments.h"
#include "fees/receiptmail.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

const QString kUser = QStringLiteral("office@xinmiao.test");
const QString kPassword = QStringLiteral("s3cret");
const QString kCancelled = QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。");

class ReceiptMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Working date in March 2015; the payment below is for February.
        program.session().clock.fix(QDateTime(QDate(2015, 3, 10), QTime(9, 30)));
        app().public_datetime = QDateTime(QDate(2015, 3, 10), QTime(0, 0));
        app().dwmc = QStringLiteral("欣苗堃园幼儿园");
        app().emailzf = QStringLiteral(" ") + kUser + QStringLiteral(" ");
        app().emailzfpaw = kPassword;
    }

    void addChild(const QString& xh, const QString& xm, const QVariant& email) {
        program.db().exec(QStringLiteral("insert into yeda(xh,xm,email) values(?,?,?)"), {xh, xm, email});
    }

    QString pay(const QString& xh, QVector<PaymentLine> lines) {
        Payment p;
        p.xh = xh;
        p.year = 2015;
        p.month = 2;
        p.due = Money::fromCents(52050);
        p.received = p.due;
        p.lines = std::move(lines);
        return recordPayment(program.db(), p);
    }

    void useServer(int port) {
        app().settings().writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral(" 127.0.0.1 "));
        app().settings().writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(port));
    }

    // What is stored of payment lsh, to compare before and after.
    QString stored(const QString& lsh) {
        QStringList out;
        for (const Row& r : program.db().query(QStringLiteral("select * from jfjl where lsh=?"), {lsh}))
            for (int i = 0; i < r.size(); ++i) out << r[i].toString();
        for (const Row& r : program.db().query(QStringLiteral("select * from jflsb where lsh=? order by id"), {lsh}))
            for (int i = 0; i < r.size(); ++i) out << r[i].toString();
        return out.join(QLatin1Char('|'));
    }

    test::TempProgram program;
    ScriptedMessenger messages{program.session()};
};

const QVector<PaymentLine> kLines = {
    {QStringLiteral("01"), QStringLiteral("保育费"), Money::fromYuan(350)},
    {QStringLiteral("02"), QStringLiteral("伙食费"), Money::fromCents(20050)},
    {QStringLiteral("03"), QStringLiteral("伙食退费"), Money::fromYuan(-30)},
};

TEST_F(ReceiptMailTest, TheBillArrivesWithItsSubjectAndBody) {
    XM_NEED_SMTP_SERVER();
    test::SmtpTestServer server(kUser, kPassword);
    useServer(server.port());
    addChild(QStringLiteral("20150001"), QStringLiteral("张喆"), QStringLiteral("  family@example.test "));
    const QString lsh = pay(QStringLiteral("20150001"), kLines);
    ASSERT_FALSE(lsh.isEmpty());

    EXPECT_TRUE(send_email(app(), lsh, QStringLiteral("20150001")));

    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("邮件已发送至：family@example.test"));
    EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("发送完毕"));

    const QList<QByteArray> received = server.messages();
    ASSERT_EQ(received.size(), 1);
    const test::ReceivedMail mail = test::ReceivedMail::parse(received[0]);
    // The month of the working date, not of the month paid; refunds lower the total.
    EXPECT_EQ(mail.subject, QStringLiteral("张喆小朋友2015年03月缴费帐单"));
    EXPECT_EQ(mail.body, QStringLiteral("保育费 350元\r\n"
                                        "伙食费 200.5元\r\n"
                                        "伙食退费 -30元\r\n"
                                        "本月合计：520.5元\r\n"
                                        "欣苗堃园幼儿园\r\n"
                                        "2015年03月10日"));
    EXPECT_EQ(mail.charset.toUpper(), QByteArray("GB18030"));
    EXPECT_EQ(mail.headers.value(QStringLiteral("content-transfer-encoding")).toLower(), QStringLiteral("base64"));
    EXPECT_TRUE(mail.headers.value(QStringLiteral("from")).contains(kUser));
    EXPECT_TRUE(mail.headers.value(QStringLiteral("to")).contains(QStringLiteral("family@example.test")));
    EXPECT_FALSE(mail.headers.contains(QStringLiteral("cc")));
}

TEST_F(ReceiptMailTest, APaymentWithoutLinesIsMailedWithAnEmptyBody) {
    XM_NEED_SMTP_SERVER();
    test::SmtpTestServer server(kUser, kPassword);
    useServer(server.port());
    addChild(QStringLiteral("20150002"), QStringLiteral("李堃"), QStringLiteral("li@example.test"));
    const QString lsh = pay(QStringLiteral("20150002"), {});

    // The fee screens reach the mail through their hook, set when the program starts.
    ASSERT_TRUE(bool(app().receiptMailer));
    EXPECT_TRUE(app().receiptMailer->mailReceipt(lsh, QStringLiteral("20150002")));

    const QList<QByteArray> received = server.messages();
    ASSERT_EQ(received.size(), 1);
    const test::ReceivedMail mail = test::ReceivedMail::parse(received[0]);
    EXPECT_EQ(mail.subject, QStringLiteral("李堃小朋友2015年03月缴费帐单"));
    EXPECT_EQ(mail.body, QString());
}

TEST_F(ReceiptMailTest, AChildWithoutAnAddressGetsTheCancelMessageAndNothingIsSent) {
    XM_NEED_SMTP_SERVER();
    test::SmtpTestServer server(kUser, kPassword);
    useServer(server.port());
    addChild(QStringLiteral("20150011"), QStringLiteral("王一"), QVariant());
    addChild(QStringLiteral("20150012"), QStringLiteral("王二"), QStringLiteral(""));
    addChild(QStringLiteral("20150013"), QStringLiteral("王三"), QStringLiteral("   "));
    // Two records under one student number: which family is meant is unclear.
    addChild(QStringLiteral("20150014"), QStringLiteral("王四"), QStringLiteral("a@example.test"));
    addChild(QStringLiteral("20150014"), QStringLiteral("王四"), QStringLiteral("b@example.test"));

    for (const char* xh : {"20150011", "20150012", "20150013", "20150014", "20159999"}) {
        messages.clear();
        const QString lsh = pay(QString::fromLatin1(xh), kLines);
        const QString before = stored(lsh);
        EXPECT_FALSE(send_email(app(), lsh, QString::fromLatin1(xh))) << xh;
        ASSERT_EQ(messages.shown().size(), 1) << xh;
        EXPECT_EQ(messages.shown()[0].text, kCancelled) << xh;
        EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("信息提示")) << xh;
        EXPECT_EQ(stored(lsh), before) << xh;
    }
    EXPECT_TRUE(server.messages().isEmpty());
}

// Connection, login and TLS failures are reported; the payment stays as written.
TEST_F(ReceiptMailTest, AFailureIsReportedAndLeavesThePaymentAlone) {
    XM_NEED_SMTP_SERVER();
    addChild(QStringLiteral("20150021"), QStringLiteral("赵六"), QStringLiteral("zhao@example.test"));
    const QString lsh = pay(QStringLiteral("20150021"), kLines);
    const QString before = stored(lsh);
    const qint64 payments = program.db().scalar(QStringLiteral("select count(*) from jfjl")).toLongLong();
    const qint64 lines = program.db().scalar(QStringLiteral("select count(*) from jflsb")).toLongLong();
    ASSERT_EQ(lines, 3);

    struct Case {
        const char* what;
        std::function<std::unique_ptr<test::SmtpTestServer>()> server;
        const char* headline;  // the first line of the message, in Chinese
    };
    const Case cases[] = {
        {"connection refused", [] { return std::unique_ptr<test::SmtpTestServer>(); }, "无法连接邮件服务器"},
        {"wrong password",
         [] { return std::make_unique<test::SmtpTestServer>(kUser, QStringLiteral("another")); },
         "邮箱帐号和密码不匹配"},
        // STARTTLS is taken when offered; a certificate nobody vouches for ends the session.
        {"untrusted certificate",
         [] {
             test::SmtpTestServer::Options o;
             o.starttls = true;
             return std::make_unique<test::SmtpTestServer>(kUser, kPassword, o);
         },
         "无法验证邮件服务器的证书"},
    };
    for (const Case& c : cases) {
        messages.clear();
        const auto server = c.server();
        useServer(server ? server->port() : test::SmtpTestServer::unusedPort());

        EXPECT_FALSE(send_email(app(), lsh, QStringLiteral("20150021"))) << c.what;

        ASSERT_EQ(messages.shown().size(), 1) << c.what;
        EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("错误")) << c.what;
        EXPECT_EQ(messages.shown()[0].icon, MsgIcon::Error) << c.what;
        EXPECT_FALSE(messages.shown()[0].text.isEmpty()) << c.what;
        EXPECT_TRUE(messages.shown()[0].text.startsWith(QString::fromUtf8(c.headline)))
            << c.what << ": " << messages.shown()[0].text.toStdString();
        EXPECT_EQ(messages.shown()[0].text.count(QLatin1Char('\n')), 1) << c.what;  // the reason beneath
        EXPECT_FALSE(messages.shown()[0].text.contains(kPassword)) << c.what;
        if (server) EXPECT_TRUE(server->messages().isEmpty()) << c.what;
        if (QString::fromLatin1(c.what) == QLatin1String("untrusted certificate"))
            EXPECT_TRUE(server->authLog().isEmpty()) << "no login in the clear after STARTTLS was offered";

        EXPECT_EQ(stored(lsh), before) << c.what;
        EXPECT_EQ(program.db().scalar(QStringLiteral("select count(*) from jfjl")).toLongLong(), payments);
        EXPECT_EQ(program.db().scalar(QStringLiteral("select count(*) from jflsb")).toLongLong(), lines);
    }
}

}  // namespace
