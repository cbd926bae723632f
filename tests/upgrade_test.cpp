// The online upgrade's logic against a real HTTPS service on 127.0.0.1:
// signatures, the settings of the service, the version check and the
// upgrade run with its all-or-nothing installing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "support/smtpserver.h"
#include "support/testsupport.h"
#include "support/upgradeserver.h"
#include "upgrade/httpfetch.h"
#include "upgrade/service.h"
#include "upgrade/signature.h"
#include "upgrade/upgrade.h"
#include "upgrade/version.h"
#include "upgrade/versioncheck.h"

using namespace xm;

namespace {

// Fills a buffer with bytes that follow a fixed pattern, so a large body can be checked byte for
// byte. The product i * 7 % 251 is taken first and then added to seed: seed 3 at i = 1 gives 10.
// The sum wraps when it is cast to char.
QByteArray bigContent(int size, char seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char(seed + i * 7 % 251);
    return b;
}

// Collects the run's log lines. onBlocks is an optional hook into the download progress, which the
// cancel test uses.
struct Recorder : UpgradeObserver {
    QStringList lines;
    std::function<void(qint64, qint64)> onBlocks;
    void log(const QString& l) override { lines << l; }
    void blocks(qint64 total, qint64 done) override {
        if (onBlocks) onBlocks(total, done);
    }
};

// The signed message binds type, name, version and content. Changing any one of them, using
// another key, giving no signature or cutting it to 63 bytes must each be refused.
TEST(UpgradeSignature, OnlyTheKeysOwnSignatureOfTheVeryBytesIsAccepted) {
    const SigningKey key = newSigningKey();
    const SigningKey other = newSigningKey();
    const QByteArray msg = moduleSignedBytes("1", "prt/a.fr3", "1.3", "content");
    const QByteArray sig = signMessage(key, msg);
    const SignatureVerifier v(key.publicKey);
    struct Case { const char* what; QByteArray message, signature; bool ok; };
    const Case cases[] = {
        {"genuine", msg, sig, true},
        {"content changed", moduleSignedBytes("1", "prt/a.fr3", "1.3", "contenT"), sig, false},
        {"served under another name", moduleSignedBytes("1", "prt/b.fr3", "1.3", "content"), sig, false},
        {"served as another type", moduleSignedBytes("3", "prt/a.fr3", "1.3", "content"), sig, false},
        {"another version", moduleSignedBytes("1", "prt/a.fr3", "1.4", "content"), sig, false},
        {"another key", msg, signMessage(other, msg), false},
        {"no signature", msg, QByteArray(), false},
        {"cut signature", msg, sig.left(63), false},
    };
    for (const Case& c : cases) EXPECT_EQ(v.verify(c.message, c.signature), c.ok) << c.what;
    // A verifier built from a five-byte key accepts nothing.
    EXPECT_FALSE(SignatureVerifier(QByteArray("short")).verify(msg, sig));
    // The public key built into the program is 32 bytes long, and a verifier from it counts as
    // valid.
    EXPECT_EQ(builtInPublicKey().size(), 32);
    EXPECT_TRUE(SignatureVerifier::builtIn().isValid());
    EXPECT_FALSE(SignatureVerifier::builtIn().verify(msg, sig));  // the test key is not the maker's
}

// isNewerDecimal reads both sides as decimal numbers and ignores surrounding spaces. Text that is
// not a whole number, including an empty one, is never newer.
TEST(UpgradeVersion, DecimalCheckAndModuleVersions) {
    EXPECT_TRUE(isNewerDecimal("1.3", "1.2"));
    EXPECT_TRUE(isNewerDecimal(" 2 ", "1.2"));
    EXPECT_FALSE(isNewerDecimal("1.2", "1.2"));
    EXPECT_FALSE(isNewerDecimal("1.10", "1.2"));  // a decimal number: 1.1
    EXPECT_FALSE(isNewerDecimal("abc", "1.2"));
    EXPECT_FALSE(isNewerDecimal("1.3beta", "1.2"));
    EXPECT_FALSE(isNewerDecimal("", "1.2"));
    // compareVersions compares dot-separated parts one by one as numbers, so 10 beats 9.
    EXPECT_GT(compareVersions("1.10", "1.9"), 0);
    EXPECT_GT(compareVersions("1.2.1", "1.2"), 0);
    // A missing part counts as zero, so a trailing .0 changes nothing.
    EXPECT_EQ(compareVersions("1.2.0", "1.2"), 0);
    EXPECT_LT(compareVersions("1.1", "1.2"), 0);
    // Parts with letters are still ordered, so b comes after a.
    EXPECT_GT(compareVersions("1.2b", "1.2a"), 0);
    EXPECT_FALSE(programVersion().isEmpty());
}

TEST(UpgradeService, AddressAndCertificatesComeScrambledFromServerClientIni) {
    test::TempProgram prog;
    // No file: the maker's address and the system's certificate store.
    UpdateService s = loadUpdateService(prog.path());
    EXPECT_EQ(s.baseUrl, kDefaultUpdateAddress);
    EXPECT_TRUE(s.caFile.isEmpty());

    // The saved values are scrambled: neither the host nor the certificate file name appears in
    // the file as plain text.
    saveUpdateService(prog.path(), "127.0.0.1", "8443", "certs/ca.pem");
    const QByteArray stored = test::readAll(prog.file("config/server_client.ini"));
    EXPECT_FALSE(stored.contains("127.0.0.1"));
    EXPECT_FALSE(stored.contains("ca.pem"));
    s = loadUpdateService(prog.path());
    // Host and port become an https address with a trailing slash, and a relative certificate path
    // is resolved against the program folder.
    EXPECT_EQ(s.baseUrl, "https://127.0.0.1:8443/");
    EXPECT_EQ(s.caFile, prog.file("certs/ca.pem"));

    // With no port given, a port written in the host is kept.
    saveUpdateService(prog.path(), "update.example.org:9443", "", "");
    EXPECT_EQ(loadUpdateService(prog.path()).baseUrl, "https://update.example.org:9443/");
    // An IPv6 host is put in brackets so that its colons do not mix with the port.
    saveUpdateService(prog.path(), "::1", "8443", "");
    EXPECT_EQ(loadUpdateService(prog.path()).baseUrl, "https://[::1]:8443/");

    // A full address is kept as given, with a slash added. With no certificate file, the system's
    // store is used.
    saveUpdateService(prog.path(), "https://updates.example.org/xm", "", "");
    s = loadUpdateService(prog.path());
    EXPECT_EQ(s.baseUrl, "https://updates.example.org/xm/");
    EXPECT_TRUE(s.caFile.isEmpty());

    // A value that was not scrambled by the program counts as missing.
    IniFile ini(prog.file("config/server_client.ini"));
    ini.writeString("server", "server_name", "not-hex!");
    EXPECT_EQ(loadUpdateService(prog.path()).baseUrl, kDefaultUpdateAddress);
}

TEST(UpgradeSignTool, SignsAReleaseFolderThatTheProgramAccepts) {
    test::ensureApp();
    const QString tool = test::binDir() + "/xinmiao-sign";
    // Skips the test rather than failing it when the tool was not built alongside the tests.
    if (!QFileInfo(tool).isExecutable()) GTEST_SKIP() << "xinmiao-sign is not built";
    QTemporaryDir dir;
    const QString rel = dir.filePath("release");
    // One file in each of the four folders; the listing below shows them in the order prt, image,
    // config, bin, and that order maps to types 1 to 4.
    test::writeAll(rel + "/prt/sf58.fr3", "template");
    test::writeAll(rel + "/image/top.jpg", "picture");
    test::writeAll(rel + "/config/extra.ini", "config");
    test::writeAll(rel + "/bin/xinmiao", "program");
    // Runs the tool and waits up to 60 seconds. On success the exit code is returned, and standard
    // output is handed back when asked for.
    auto run = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(60000);
        if (out) *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray pub;
    // keygen prints the public key as hex on standard output; it is read back below with fromHex.
    ASSERT_EQ(run({"keygen", dir.filePath("maker.key")}, &pub), 0);
    // The private key file must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(dir.filePath("maker.key")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_NE(run({"keygen", dir.filePath("maker.key")}, nullptr), 0);  // never overwrites a key
    QByteArray names;
    // release prints each signed file name and writes update.ini and modules.ini into the release
    // folder.
    ASSERT_EQ(run({"release", rel, "1.3", dir.filePath("maker.key")}, &names), 0);
    EXPECT_EQ(QString::fromUtf8(names).split('\n', Qt::SkipEmptyParts),
              (QStringList{"prt/sf58.fr3", "image/top.jpg", "config/extra.ini", "bin/xinmiao"}));
    EXPECT_EQ(IniText(test::readAll(rel + "/update.ini")).value("ver", "vernumber"), "1.3");
    const ModuleList list = parseModuleList(test::readAll(rel + "/modules.ini"));
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.modules.size(), 4);
    const SignatureVerifier v(QByteArray::fromHex(pub.trimmed()));
    const char* types[] = {"1", "2", "3", "4"};
    for (int i = 0; i < 4; ++i) {
        const UpgradeModule& m = list.modules[i];
        EXPECT_EQ(m.type, types[i]);
        EXPECT_EQ(m.version, "1.3");
        // Each module's signature must verify over its type, name, version and the file's bytes,
        // using the key keygen printed.
        EXPECT_TRUE(v.verify(moduleSignedBytes(m.type, m.name, m.version, test::readAll(rel + "/" + m.name)), m.signature))
            << m.name.toStdString();
    }
    // release called without a version and key exits with code 2.
    EXPECT_EQ(run({"release", rel}, nullptr), 2);
}

// ---------------------------------------------------------------------------

class Upgrade : public ::testing::Test {
protected:
    // The installed program holds an old file in each target folder and the program file itself;
    // expectUnchanged checks these very contents.
    void SetUp() override {
        test::ensureApp();
        test::writeAll(prog.file("prt/sf58.fr3"), "old template");
        test::writeAll(prog.file("image/top.jpg"), "old picture");
        test::writeAll(prog.file("config/extra.ini"), "old config");
        test::writeAll(prog.file("xinmiao"), "old program");
    }
    // The job runs as version 1.2 against the test server. It trusts the server's own certificate
    // and verifies with the server's signing key.
    UpgradeJob job() {
        UpgradeJob j;
        j.programDir = prog.path();
        j.programFile = prog.file("xinmiao");
        j.currentVersion = "1.2";
        j.service = {srv.url(), srv.certFile()};
        j.verifier = SignatureVerifier(srv.key().publicKey);
        return j;
    }
    // Four modules: three replace old files and one is a template not installed yet.
    void putRelease() {
        srv.put("prt/sf58.fr3", "new template");
        srv.put("prt/new.fr3", "another new template");
        srv.put("image/top.jpg", "new picture");
        srv.put("config/extra.ini", "new config");
    }
    // Besides the old contents, no new template, no staged program and no staging folder may
    // remain.
    void expectUnchanged() {
        EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "old template");
        EXPECT_EQ(test::readAll(prog.file("image/top.jpg")), "old picture");
        EXPECT_EQ(test::readAll(prog.file("config/extra.ini")), "old config");
        EXPECT_EQ(test::readAll(prog.file("xinmiao")), "old program");
        EXPECT_FALSE(QFileInfo::exists(prog.file("prt/new.fr3")));
        EXPECT_FALSE(QFileInfo::exists(prog.file("xinmiao.new")));
        EXPECT_FALSE(QFileInfo::exists(stagingFolder(prog.path())));
    }
    test::TempProgram prog;
    test::UpgradeTestServer srv;
};

TEST_F(Upgrade, ModulesOfTypesOneToThreeLandInTheirFolders) {
    putRelease();
    srv.put("prt/sub/deep.fr3", "a template from a folder of the service");
    // sign reports one entry per module: the four of the release plus the template from a
    // subfolder.
    EXPECT_EQ(srv.sign("1.3").size(), 5);
    srv.start();
    Recorder rec;
    const UpgradeOutcome out = runUpgrade(job(), rec);
    ASSERT_EQ(out.state, UpgradeOutcome::State::Completed) << out.reason.toStdString();
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "new template");
    EXPECT_EQ(test::readAll(prog.file("prt/new.fr3")), "another new template");
    // A module from a subfolder of the service lands directly in prt, because its type alone
    // chooses the folder.
    EXPECT_EQ(test::readAll(prog.file("prt/deep.fr3")), "a template from a folder of the service");
    EXPECT_EQ(test::readAll(prog.file("image/top.jpg")), "new picture");
    EXPECT_EQ(test::readAll(prog.file("config/extra.ini")), "new config");
    EXPECT_EQ(out.installed.size(), 5);
    EXPECT_TRUE(out.stagedProgram.isEmpty());
    EXPECT_TRUE(rec.lines.contains("检测到服务端存在新版本，开始下载文件 prt/sf58.fr3...")) << rec.lines.join("\n").toStdString();
    // The staging folder is removed once the install is done.
    EXPECT_FALSE(QFileInfo::exists(stagingFolder(prog.path())));
}

TEST_F(Upgrade, ModulesNotNewerThanTheProgramAreNotDownloaded) {
    putRelease();
    // Modules signed as 1.2 are not newer than the program's 1.2, so only the module list is
    // requested.
    srv.sign("1.2");
    srv.start();
    Recorder rec;
    const UpgradeOutcome out = runUpgrade(job(), rec);
    ASSERT_EQ(out.state, UpgradeOutcome::State::Completed);
    EXPECT_TRUE(rec.lines.contains("prt/sf58.fr3已是最新文件，无需升级."));
    EXPECT_TRUE(out.installed.isEmpty());
    EXPECT_EQ(srv.requests(), QStringList{"/modules.ini"});
    expectUnchanged();
}

TEST_F(Upgrade, AModuleWithABadOrMissingSignatureIsRefusedAndNothingIsReplaced) {
    struct Case {
        const char* what;
        std::function<void(test::UpgradeTestServer&)> spoil;
        const char* logged;
    };
    const Case cases[] = {
        {"content changed after signing", [](test::UpgradeTestServer& s) { s.put("image/top.jpg", "evil picture"); },
         "文件 image/top.jpg 的签名无效，拒绝安装。"},
        {"signature missing",
         [](test::UpgradeTestServer& s) {
             // Finds the image entry, then the first signature line after it, and cuts that line
             // through its newline, so only this module loses its signature.
             QByteArray list = s.read("modules.ini");
             const int at = list.indexOf("name=image/top.jpg");
             const int sig = list.indexOf("signature=", at);
             list.remove(sig, list.indexOf('\n', sig) - sig + 1);
             s.put("modules.ini", list);
         },
         "文件 image/top.jpg 没有签名，拒绝安装。"},
        {"signed with another key", [](test::UpgradeTestServer& s) { s.signWith("1.3", newSigningKey()); },
         "文件 image/top.jpg 的签名无效，拒绝安装。"},
        {"signature of another file",
         [](test::UpgradeTestServer& s) {
             // The entry moves to another folder but keeps the bytes and signature made for
             // prt/new.fr3. The signature covers the name, so it no longer matches.
             QByteArray list = s.read("modules.ini");
             list.replace("name=prt/new.fr3", "name=config/new.fr3");
             s.put("modules.ini", list);
             s.put("config/new.fr3", s.read("prt/new.fr3"));
         },
         "文件 config/new.fr3 的签名无效，拒绝安装。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::UpgradeTestServer server;
        server.put("prt/sf58.fr3", "new template");
        server.put("prt/new.fr3", "another new template");
        server.put("image/top.jpg", "new picture");
        server.sign("1.3");
        // The spoiling runs after signing, so the served list carries the tampering.
        c.spoil(server);
        server.start();
        UpgradeJob j = job();
        j.service = {server.url(), server.certFile()};
        j.verifier = SignatureVerifier(server.key().publicKey);
        Recorder rec;
        const UpgradeOutcome out = runUpgrade(j, rec);
        // One refused module fails the whole run, and nothing at all is installed.
        EXPECT_EQ(out.state, UpgradeOutcome::State::Failed);
        EXPECT_TRUE(rec.lines.contains(QString::fromUtf8(c.logged))) << rec.lines.join("\n").toStdString();
        EXPECT_FALSE(out.refused.isEmpty());
        EXPECT_TRUE(out.installed.isEmpty());
        expectUnchanged();
        EXPECT_FALSE(QFileInfo::exists(prog.file("config/new.fr3")));
    }
}

TEST_F(Upgrade, ADownloadCutInTheMiddleLeavesEverythingAsItWas) {
    putRelease();
    srv.put("prt/big.fr3", bigContent(300000, 3));
    srv.sign("1.3");
    // cut makes the server break the connection in the middle of the large module's body.
    srv.start({.cut = {"prt/big.fr3"}, .slow = {}});
    Recorder rec;
    const UpgradeOutcome out = runUpgrade(job(), rec);
    EXPECT_EQ(out.state, UpgradeOutcome::State::Failed);
    EXPECT_TRUE(rec.lines.contains("prt/big.fr3下载文件失败！")) << rec.lines.join("\n").toStdString();
    // The other modules were still fetched (the run goes on) but not installed.
    EXPECT_TRUE(srv.requests().contains("/config/extra.ini"));
    expectUnchanged();
    EXPECT_FALSE(QFileInfo::exists(prog.file("prt/big.fr3")));
}

TEST_F(Upgrade, CancellingInTheMiddleLeavesEverythingAsItWas) {
    putRelease();
    srv.put("prt/big.fr3", bigContent(200000, 5));
    srv.sign("1.3");
    // slow serves the large module slowly, so the run is still downloading when the cancel flag is
    // set.
    srv.start({.cut = {}, .slow = {"prt/big.fr3"}});
    std::atomic<bool> cancel{false};
    UpgradeJob j = job();
    j.cancel = &cancel;
    Recorder rec;
    // The flag is raised at the first progress report with some bytes received, so the cancel
    // happens mid-download.
    rec.onBlocks = [&](qint64, qint64 done) {
        if (done > 0) cancel = true;
    };
    const UpgradeOutcome out = runUpgrade(j, rec);
    EXPECT_EQ(out.state, UpgradeOutcome::State::Cancelled);
    EXPECT_TRUE(rec.lines.contains("升级已取消，所有文件保持原样。"));
    expectUnchanged();
}

TEST_F(Upgrade, ModulesWithoutAPlaceOrAListThatIsNonsenseFail) {
    srv.put("prt/a.fr3", "x");
    srv.sign("1.3");
    QByteArray list = srv.read("modules.ini");
    // Type 7 has no target folder; it is reported as a failed download of that module.
    list.replace("type=1", "type=7");
    srv.put("modules.ini", list);
    srv.start();
    Recorder rec;
    UpgradeOutcome out = runUpgrade(job(), rec);
    EXPECT_EQ(out.state, UpgradeOutcome::State::Failed);
    EXPECT_TRUE(rec.lines.contains("prt/a.fr3下载文件失败！"));
    expectUnchanged();

    // A body that is not a module list fails the run with its own reason before anything is
    // fetched.
    srv.put("modules.ini", "<html>not found</html>");
    out = runUpgrade(job(), rec);
    EXPECT_EQ(out.state, UpgradeOutcome::State::Failed);
    EXPECT_EQ(out.reason, "模块清单无效");
    expectUnchanged();
}

TEST_F(Upgrade, ANewProgramIsLeftVerifiedBesideTheOldOne) {
    putRelease();
    srv.put("bin/xinmiao", "new program");
    srv.put("bin/xinmiao-cli", "another program");
    srv.sign("1.3");
    srv.start();
    Recorder rec;
    const UpgradeOutcome out = runUpgrade(job(), rec);
    // Only a module whose name matches the program file is taken as the program; the other program
    // is skipped with a log line.
    EXPECT_TRUE(rec.lines.contains("bin/xinmiao-cli不是本程序文件，跳过。")) << rec.lines.join("\n").toStdString();
    ASSERT_EQ(out.state, UpgradeOutcome::State::Completed) << out.reason.toStdString();
    // The new program is written beside the old one as xinmiao.new and made executable.
    EXPECT_EQ(out.stagedProgram, prog.file("xinmiao.new"));
    EXPECT_EQ(test::readAll(prog.file("xinmiao.new")), "new program");
    EXPECT_TRUE(QFileInfo(prog.file("xinmiao.new")).isExecutable());
    EXPECT_EQ(test::readAll(prog.file("xinmiao")), "old program");  // replaced only after the program ends
    EXPECT_EQ(test::readAll(prog.file("prt/sf58.fr3")), "new template");
}

// ---------------------------------------------------------------------------

// Runs one attempt of the check and waits for its answer.
bool attempt(VersionCheck& c, bool* connected) {
    // Runs one tick and waits at most 60 seconds for its attempted signal. It returns whether the
    // signal came at all.
    QEventLoop loop;
    bool got = false;
    // Connected before tick(), so an answer emitted during tick itself is not lost.
    auto conn = QObject::connect(&c, &VersionCheck::attempted, &loop, [&](bool ok) {
        got = true;
        *connected = ok;
        loop.quit();
    });
    c.tick();
    // If tick() already answered, it is no longer busy, and the loop is skipped.
    if (c.busy()) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Disconnected so that later signals cannot reach this finished loop or the stale references
    // captured by the lambda.
    QObject::disconnect(conn);
    return got;
}

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }
    test::UpgradeTestServer srv;
};

TEST_F(VersionCheckTest, ANewerVersionIsReportedOnceAndTheCheckStops) {
    srv.put("update.ini", "[ver]\nvernumber=1.3\n");
    srv.start();
    // The service is supplied by a function, so each attempt reads it afresh.
    VersionCheck c([&] { return UpdateService{srv.url(), srv.certFile()}; }, "1.2");
    QStringList found;
    QObject::connect(&c, &VersionCheck::newerVersion, [&](const QString& v) { found << v; });
    // An interval of an hour keeps the timer from firing during the test; attempts come only from
    // attempt() calling tick.
    c.start(3600000);
    bool connected = false;
    ASSERT_TRUE(attempt(c, &connected));
    EXPECT_TRUE(connected);
    EXPECT_EQ(found, QStringList{"1.3"});
    // After reporting a newer version, the check stops.
    EXPECT_FALSE(c.isActive());
}

// An equal version, a non-number, an HTML page or a missing section each count as an answer
// without a newer version: no signal, but the check stops.
TEST_F(VersionCheckTest, NonsenseOrNoNewerVersionIsSilent) {
    const char* answers[] = {"[ver]\nvernumber=1.2\n", "[ver]\nvernumber=abc\n", "<html><body>Welcome</body></html>",
                             "[other]\nvernumber=9\n"};
    srv.start();
    for (const char* a : answers) {
        SCOPED_TRACE(a);
        srv.put("update.ini", a);
        VersionCheck c([&] { return UpdateService{srv.url(), srv.certFile()}; }, "1.2");
        int found = 0;
        QObject::connect(&c, &VersionCheck::newerVersion, [&] { ++found; });
        c.start(3600000);
        bool connected = false;
        ASSERT_TRUE(attempt(c, &connected));
        EXPECT_TRUE(connected);
        EXPECT_EQ(found, 0);
        EXPECT_FALSE(c.isActive());  // the service answered: no more attempts
    }
}

// Nothing listens on an unused port, so each attempt fails to connect. The check stays active
// until kMaxTicks attempts have been made, and is inactive after the last.
TEST_F(VersionCheckTest, AnUnreachableServiceIsSilentAndTriedSevenTimesAtMost) {
    const int port = test::SmtpTestServer::unusedPort();
    VersionCheck c([&] { return UpdateService{QStringLiteral("https://127.0.0.1:%1/").arg(port), QString()}; }, "1.2");
    int found = 0;
    QObject::connect(&c, &VersionCheck::newerVersion, [&] { ++found; });
    c.start(3600000);
    for (int i = 1; i <= VersionCheck::kMaxTicks; ++i) {
        bool connected = true;
        ASSERT_TRUE(attempt(c, &connected));
        EXPECT_FALSE(connected);
        EXPECT_EQ(c.isActive(), i < VersionCheck::kMaxTicks) << i;
    }
    EXPECT_EQ(found, 0);
}

TEST_F(VersionCheckTest, AServerWhoseCertificateIsNotTrustedIsNotBelieved) {
    srv.put("update.ini", "[ver]\nvernumber=9.9\n");
    srv.start();
    // The system's store does not know the test's self-signed certificate.
    VersionCheck c([&] { return UpdateService{srv.url(), QString()}; }, "1.2");
    int found = 0;
    QObject::connect(&c, &VersionCheck::newerVersion, [&] { ++found; });
    bool connected = true;
    ASSERT_TRUE(attempt(c, &connected));
    EXPECT_FALSE(connected);
    EXPECT_EQ(found, 0);
    // The handshake fails before any request is sent, so the server logs nothing.
    EXPECT_TRUE(srv.requests().isEmpty());
}

}  // namespace
