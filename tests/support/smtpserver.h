#pragma once
// A real SMTP server on 127.0.0.1 for the mail tests (tests/support/smtpserver.py
// run with /usr/bin/python3), and a reader for the messages it stores.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "support/testsupport.h"

namespace xm::test {

class SmtpTestServer {
public:
    struct Options {
        bool starttls = false;   // offer STARTTLS with a fresh self-signed certificate
        bool loginOnly = false;  // offer AUTH LOGIN alone
    };

    // Why the test server cannot run here (empty when it can): it needs
    // Python 3 and, for STARTTLS, the openssl tool.
    static QString missing() {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return QStringLiteral("no /usr/bin/python3 for the SMTP test server");
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return QStringLiteral("no openssl tool for the test server's certificate");
        return {};
    }

    SmtpTestServer(const QString& user, const QString& password) : SmtpTestServer(user, password, Options{}) {}
    SmtpTestServer(const QString& user, const QString& password, Options o) {
        QStringList args{sourceDir() + QStringLiteral("/tests/support/smtpserver.py"), QStringLiteral("0"), user,
                         password, outDir()};
        if (o.starttls) {
            makeCertificate();
            args << QStringLiteral("--cert") << certFile() << QStringLiteral("--key") << dir_.filePath(QStringLiteral("key.pem"));
        }
        if (o.loginOnly) args << QStringLiteral("--login-only");
        args << QStringLiteral("--timeout") << QStringLiteral("120");
        proc_.start(QStringLiteral("/usr/bin/python3"), args);
        if (!proc_.waitForStarted(10000)) throw std::runtime_error("cannot start the SMTP test server");
        QByteArray line;
        while (!line.contains('\n')) {
            if (!proc_.waitForReadyRead(20000)) throw std::runtime_error("SMTP test server did not get ready");
            line += proc_.readAllStandardOutput();
        }
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) != "READY") throw std::runtime_error("unexpected output of the SMTP test server");
        port_ = words.value(1).toInt();
    }

    ~SmtpTestServer() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(15000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }

    int port() const { return port_; }
    QString outDir() const { return dir_.filePath(QStringLiteral("out")); }
    QString certFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

    // The raw messages received so far, in order.
    QList<QByteArray> messages() const {
        QList<QByteArray> out;
        for (int n = 1;; ++n) {
            QFile f(QDir(outDir()).filePath(QStringLiteral("msg-%1.eml").arg(n)));
            if (!f.open(QIODevice::ReadOnly)) break;
            out << f.readAll();
        }
        return out;
    }
    // One line per AUTH attempt: "MECHANISM tls=0|1 ok=0|1".
    QStringList authLog() const {
        QFile f(QDir(outDir()).filePath(QStringLiteral("auth.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A port on 127.0.0.1 with nothing listening.
    static int unusedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

private:
    void makeCertificate() {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                 QStringLiteral("-keyout"), dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certFile()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) throw std::runtime_error("openssl could not make a certificate");
    }

    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
};

// A received message taken apart: headers (names in lower case, folded lines
// joined), subject decoded from its encoded words, body decoded from base64
// in its character set.
struct ReceivedMail {
    QMap<QString, QString> headers;
    QString subject;
    QString body;
    QByteArray charset;
    QByteArray rawBody;

    static QString decodeWords(const QString& text) {
        // Blanks between two encoded words do not count.
        static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?[Bb]\\?([^?]*)\\?=(\\s*(?==\\?))?"));
        QString out;
        int pos = 0;
        auto it = word.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(pos, m.capturedStart() - pos);
            QStringDecoder dec(m.captured(1).toLatin1().constData());
            out += dec.decode(QByteArray::fromBase64(m.captured(2).toLatin1()));
            pos = m.capturedEnd();
        }
        return out + text.mid(pos);
    }

    static ReceivedMail parse(const QByteArray& raw) {
        ReceivedMail r;
        const int split = raw.indexOf("\r\n\r\n");
        const QByteArray head = raw.left(split);
        r.rawBody = raw.mid(split + 4);
        QString last;
        for (const QByteArray& l : head.split('\n')) {
            const QString line = QString::fromUtf8(l).remove(QLatin1Char('\r'));
            if ((line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) && !last.isEmpty()) {
                r.headers[last] += line;
                continue;
            }
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            last = line.left(colon).trimmed().toLower();
            r.headers[last] = line.mid(colon + 1).trimmed();
        }
        r.subject = decodeWords(r.headers.value(QStringLiteral("subject")));
        static const QRegularExpression cs(QStringLiteral("charset=\"?([^\";\\s]+)"));
        r.charset = cs.match(r.headers.value(QStringLiteral("content-type"))).captured(1).toLatin1();
        QStringDecoder dec(r.charset.isEmpty() ? "UTF-8" : r.charset.constData());
        r.body = dec.decode(QByteArray::fromBase64(QByteArray(r.rawBody).replace("\r\n", "")));
        return r;
    }
};

}  // namespace xm::test

// Skips the current test, saying why, when the SMTP test server cannot run here.
#define XM_NEED_SMTP_SERVER()                                                          \
    do {                                                                               \
        const QString xmWhy = ::xm::test::SmtpTestServer::missing();                   \
        if (!xmWhy.isEmpty()) GTEST_SKIP() << xmWhy.toStdString();                      \
    } while (0)
