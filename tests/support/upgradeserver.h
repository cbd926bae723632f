#pragma once
// A real HTTPS update service on 127.0.0.1 for the upgrade tests: a release
// folder served by tests/support/httpsserver.py (/usr/bin/python3) with a
// fresh self-signed certificate, and the test's own signing key.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

#include "support/testsupport.h"
#include "upgrade/release.h"
#include "upgrade/signature.h"

namespace xm::test {

class UpgradeTestServer {
public:
    struct Options {
        QStringList cut;   // files sent only half
        QStringList slow;  // files sent slowly
    };

    UpgradeTestServer() { makeCertificate(); QDir().mkpath(root()); }
    ~UpgradeTestServer() { stop(); }

    QString root() const { return dir_.filePath(QStringLiteral("root")); }
    QString certFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    const SigningKey& key() const { return key_; }
    int port() const { return port_; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(port_); }

    // Writes a file of the release folder (rel like "prt/a.fr3").
    void put(const QString& rel, const QByteArray& bytes) const {
        const QString f = QDir(root()).filePath(rel);
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile out(f);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a test release file");
    }
    QByteArray read(const QString& rel) const {
        QFile f(QDir(root()).filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Signs the release folder with the test key (or another key).
    QStringList sign(const QString& version) const { return signReleaseFolder(root(), version, key_); }
    QStringList signWith(const QString& version, const SigningKey& k) const { return signReleaseFolder(root(), version, k); }

    // The requests received so far (paths).
    QStringList requests() const {
        QFile f(dir_.filePath(QStringLiteral("requests.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void start(const Options& o = {}) {
        QStringList args{sourceDir() + QStringLiteral("/tests/support/httpsserver.py"), root(), certFile(),
                         dir_.filePath(QStringLiteral("key.pem"))};
        for (const QString& c : o.cut) args << QStringLiteral("--cut") << c;
        for (const QString& s : o.slow) args << QStringLiteral("--slow") << s;
        proc_.start(QStringLiteral("/usr/bin/python3"), args);
        if (!proc_.waitForStarted(10000)) throw std::runtime_error("cannot start the HTTPS test server");
        QByteArray line;
        while (!line.contains('\n')) {
            if (!proc_.waitForReadyRead(20000)) throw std::runtime_error("HTTPS test server did not get ready");
            line += proc_.readAllStandardOutput();
        }
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) != "READY") throw std::runtime_error("unexpected output of the HTTPS test server");
        port_ = words.value(1).toInt();
    }

    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(15000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }

private:
    void makeCertificate() {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                 QStringLiteral("-keyout"), dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certFile()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) throw std::runtime_error("openssl could not make a certificate");
    }

    QTemporaryDir dir_;
    QProcess proc_;
    SigningKey key_ = newSigningKey();
    int port_ = 0;
};

}  // namespace xm::test
