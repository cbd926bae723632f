// The SMTP client against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/clock.h"
#include "mail/smtp.h"
#include "support/smtpserver.h"

using namespace xm;
using xm::test::ReceivedMail;
using xm::test::SmtpTestServer;

namespace {

const QString kUser = QStringLiteral("office@kids.example");
const QString kPassword = QStringLiteral("Pa55-secret");

SmtpAccount account(int port, const QString& password = kPassword) {
    SmtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = port;
    a.user = kUser;
    a.password = password;
    a.timeoutSeconds = 10;
    return a;
}

MailMessage message() {
    MailMessage m;
    m.from = kUser;
    m.to = QStringLiteral("parent@home.example");
    m.subject = QStringLiteral("张三小朋友2015年03月缴费帐单");
    m.body = QStringLiteral("保育费 800元\r\n伙食费 200元\r\n本月合计：1000元");
    m.charset = "gb2312";
    return m;
}

// Nothing of the password reaches the record: not the text, not its base64,
// not the base64 of an AUTH PLAIN answer.
void expectNoSecret(const SmtpResult& r, const QString& password) {
    const QString all = r.log.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.error;
    EXPECT_FALSE(all.contains(password)) << qPrintable(all);
    EXPECT_FALSE(all.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    const QByteArray plain = QByteArray(1, '\0') + kUser.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
    EXPECT_FALSE(all.contains(QString::fromLatin1(plain.toBase64())));
}

bool logHas(const SmtpResult& r, const QString& part) {
    for (const QString& l : r.log)
        if (l.contains(part)) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Message text

TEST(BuildMime, HeadersSubjectAndBodyInTheCharset) {
    MailMessage dated = message();
    dated.date = QDateTime(QDate(2015, 3, 9), QTime(10, 20, 30));
    const QByteArray mime = buildMime(dated);
    const ReceivedMail r = ReceivedMail::parse(mime);
    EXPECT_EQ(r.headers.value("from"), kUser);
    EXPECT_EQ(r.headers.value("to"), QStringLiteral("parent@home.example"));
    EXPECT_EQ(r.headers.value("mime-version"), QStringLiteral("1.0"));
    EXPECT_EQ(r.headers.value("content-type"), QStringLiteral("text/plain; charset=gb2312"));
    EXPECT_EQ(r.headers.value("content-transfer-encoding"), QStringLiteral("base64"));
    EXPECT_TRUE(r.headers.value("date").contains(QStringLiteral("09 Mar 2015 10:20:30")))
        << qPrintable(r.headers.value("date"));
    EXPECT_TRUE(r.headers.contains("message-id"));
    EXPECT_TRUE(mime.contains("Subject: =?gb2312?B?"));
    EXPECT_EQ(r.subject, QStringLiteral("张三小朋友2015年03月缴费帐单"));
    EXPECT_EQ(r.body, QStringLiteral("保育费 800元\r\n伙食费 200元\r\n本月合计：1000元"));
    // The body bytes are GB2312: 保 is B1A3.
    EXPECT_TRUE(QByteArray::fromBase64(QByteArray(r.rawBody).replace("\r\n", "")).startsWith("\xB1\xA3"));
}

TEST(BuildMime, LongTextsKeepLineLimits) {
    MailMessage m = message();
    m.subject = QString(40, QChar(0x6B20));  // 40 × 欠
    m.body = QString(300, QChar(0x6B20));
    m.fromName = QStringLiteral("欣苗幼儿园");
    const QByteArray mime = buildMime(m);
    const QList<QByteArray> lines = mime.split('\n');
    int words = 0;
    for (QByteArray l : lines) {
        l.replace("\r", "");
        EXPECT_LE(l.size(), 78) << l.constData();
        words += l.count("=?gb2312?B?");
    }
    EXPECT_GE(words, 3);  // the subject takes several encoded words, the name one
    const QByteArray body = mime.mid(mime.indexOf("\r\n\r\n") + 4);
    for (const QByteArray& l : body.split('\n')) EXPECT_LE(l.size(), 77);  // 76 + CR
    const ReceivedMail r = ReceivedMail::parse(mime);
    EXPECT_EQ(r.subject, QString(40, QChar(0x6B20)));
    EXPECT_EQ(r.body, QString(300, QChar(0x6B20)));
    EXPECT_EQ(ReceivedMail::decodeWords(r.headers.value("from")), QStringLiteral("欣苗幼儿园 <office@kids.example>"));
}

TEST(BuildMime, TextOutsideTheCharsetGoesAsUtf8) {
    MailMessage m = message();
    m.subject = QStringLiteral("王喆小朋友");  // 喆 is not in GB2312
    const ReceivedMail r = ReceivedMail::parse(buildMime(m));
    EXPECT_EQ(r.subject, QStringLiteral("王喆小朋友"));
    EXPECT_EQ(r.charset, QByteArray("gb2312"));  // the body alone decides its charset
    m.body = QStringLiteral("王喆");
    const ReceivedMail r2 = ReceivedMail::parse(buildMime(m));
    EXPECT_EQ(r2.charset, QByteArray("UTF-8"));
    EXPECT_EQ(r2.body, QStringLiteral("王喆"));
}

// ---------------------------------------------------------------------------
// Sessions

TEST(Smtp, SendsWithPlainLoginWhenNoTlsIsOffered) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer server(kUser, kPassword);
    const SmtpResult r = sendMail(account(server.port()), message());
    ASSERT_TRUE(r.ok) << qPrintable(r.error + "\n" + r.log.join('\n'));
    EXPECT_EQ(r.failure, SmtpFailure::None);
    const auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 1);
    const ReceivedMail m = ReceivedMail::parse(msgs[0]);
    EXPECT_EQ(m.subject, QStringLiteral("张三小朋友2015年03月缴费帐单"));
    EXPECT_EQ(m.body, QStringLiteral("保育费 800元\r\n伙食费 200元\r\n本月合计：1000元"));
    EXPECT_EQ(server.authLog(), QStringList{QStringLiteral("PLAIN tls=0 ok=1")});
    EXPECT_TRUE(logHas(r, QStringLiteral("> AUTH PLAIN")));
    EXPECT_TRUE(logHas(r, QStringLiteral("> ********")));  // the answer to the server's 334
    EXPECT_TRUE(logHas(r, QStringLiteral("> MAIL FROM:<office@kids.example>")));
    EXPECT_TRUE(logHas(r, QStringLiteral("< 250")));
    expectNoSecret(r, kPassword);
}

TEST(Smtp, UsesStarttlsWhenOfferedBeforeLoggingIn) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer server(kUser, kPassword, {.starttls = true});
    SmtpAccount a = account(server.port());
    a.caFile = server.certFile();
    const SmtpResult r = sendMail(a, message());
    ASSERT_TRUE(r.ok) << qPrintable(r.error + "\n" + r.log.join('\n'));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(ReceivedMail::parse(server.messages()[0]).subject, QStringLiteral("张三小朋友2015年03月缴费帐单"));
    EXPECT_EQ(server.authLog(), QStringList{QStringLiteral("PLAIN tls=1 ok=1")});
    EXPECT_TRUE(logHas(r, QStringLiteral("> STARTTLS")));
    expectNoSecret(r, kPassword);
}

TEST(Smtp, UntrustedCertificateStopsBeforeTheLogin) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer server(kUser, kPassword, {.starttls = true});
    const SmtpResult r = sendMail(account(server.port()), message());  // system store only
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, SmtpFailure::Connect);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(server.authLog().isEmpty());  // the password never left
    EXPECT_TRUE(server.messages().isEmpty());
}

TEST(Smtp, WrongPasswordIsALoginFailure) {
    XM_NEED_SMTP_SERVER();
    for (bool loginOnly : {false, true}) {
        SCOPED_TRACE(loginOnly ? "AUTH LOGIN" : "AUTH PLAIN");
        SmtpTestServer server(kUser, kPassword, {.loginOnly = loginOnly});
        const QString wrong = QStringLiteral("wrong-Pass-77");
        for (bool send : {true, false}) {
            const SmtpResult r = send ? sendMail(account(server.port(), wrong), message())
                                      : testLogin(account(server.port(), wrong));
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.failure, SmtpFailure::Login);
            EXPECT_FALSE(r.error.isEmpty());
            EXPECT_TRUE(r.error.contains(QStringLiteral("535"))) << qPrintable(r.error);
            EXPECT_TRUE(logHas(r, QStringLiteral("< 220")));
            EXPECT_TRUE(logHas(r, QStringLiteral("> EHLO")));
            EXPECT_TRUE(logHas(r, loginOnly ? QStringLiteral("> AUTH LOGIN") : QStringLiteral("> AUTH PLAIN")));
            EXPECT_TRUE(logHas(r, QStringLiteral("> ********")));
            expectNoSecret(r, wrong);
        }
        EXPECT_TRUE(server.messages().isEmpty());
        EXPECT_EQ(server.authLog().size(), 2);
    }
}

TEST(Smtp, LoginOnlyServerAcceptsTheRightPassword) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer server(kUser, kPassword, {.loginOnly = true});
    const SmtpResult r = sendMail(account(server.port()), message());
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(server.authLog(), QStringList{QStringLiteral("LOGIN tls=0 ok=1")});
    expectNoSecret(r, kPassword);
}

TEST(Smtp, TestLoginAuthenticatesWithoutSending) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer server(kUser, kPassword);
    const SmtpResult r = testLogin(account(server.port()));
    ASSERT_TRUE(r.ok) << qPrintable(r.error + "\n" + r.log.join('\n'));
    EXPECT_EQ(server.authLog(), QStringList{QStringLiteral("PLAIN tls=0 ok=1")});
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_FALSE(logHas(r, QStringLiteral("MAIL FROM")));
    expectNoSecret(r, kPassword);
}

TEST(Smtp, NoConnectionIsAConnectFailure) {
    XM_NEED_SMTP_SERVER();
    struct Case {
        const char* name;
        QString host;
        int port;
    };
    const Case cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), SmtpTestServer::unusedPort()},
        {"no host", QStringLiteral("  "), 25},
        {"bad port", QStringLiteral("127.0.0.1"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpAccount a = account(c.port);
        a.host = c.host;
        for (bool send : {true, false}) {
            const SmtpResult r = send ? sendMail(a, message()) : testLogin(a);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.failure, SmtpFailure::Connect);
            EXPECT_FALSE(r.error.isEmpty());
            EXPECT_FALSE(r.log.isEmpty());
            expectNoSecret(r, kPassword);
        }
    }
}

// What the clerk reads: the failure in Chinese, libcurl's words beneath.
TEST(Smtp, FailuresAreToldInChineseWithTheTechnicalReasonBeneath) {
    XM_NEED_SMTP_SERVER();
    SmtpTestServer plain(kUser, kPassword);
    SmtpTestServer tls(kUser, kPassword, {.starttls = true});
    const struct {
        const char* name;
        SmtpAccount account;
        SmtpCause cause;
        const char* headline;
    } cases[] = {
        {"refused", account(SmtpTestServer::unusedPort()), SmtpCause::Unreachable, "无法连接邮件服务器"},
        {"wrong password", account(plain.port(), QStringLiteral("wrong-Pass-77")), SmtpCause::LoginDenied,
         "邮箱帐号和密码不匹配"},
        {"untrusted certificate", account(tls.port()), SmtpCause::Certificate, "无法验证邮件服务器的证书"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool send : {true, false}) {
            const SmtpResult r = send ? sendMail(c.account, message()) : testLogin(c.account);
            ASSERT_FALSE(r.ok);
            EXPECT_EQ(r.cause, c.cause);
            EXPECT_TRUE(smtpFailureHeadline(r).startsWith(QString::fromUtf8(c.headline)))
                << qPrintable(smtpFailureHeadline(r));
            const QString text = smtpFailureText(r);
            const QStringList lines = text.split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2) << qPrintable(text);
            EXPECT_EQ(lines[0], smtpFailureHeadline(r));
            EXPECT_TRUE(lines[1].contains(r.error)) << qPrintable(text);  // libcurl's reason beneath
            EXPECT_FALSE(text.contains(kPassword));
        }
    }
    SmtpAccount none = account(25);
    none.host = QStringLiteral(" ");
    EXPECT_EQ(testLogin(none).cause, SmtpCause::Unreachable);
    SmtpResult ok;
    ok.ok = true;
    EXPECT_TRUE(smtpFailureText(ok).isEmpty());
}

TEST(Smtp, RefusedConnectionNamesTheConfiguredPort) {
    XM_NEED_SMTP_SERVER();
    const int port = SmtpTestServer::unusedPort();
    const SmtpResult r = testLogin(account(port));
    EXPECT_TRUE(logHas(r, QStringLiteral("127.0.0.1:%1").arg(port)) || logHas(r, QStringLiteral("port %1").arg(port)))
        << qPrintable(r.log.join('\n'));
}
