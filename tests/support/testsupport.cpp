#include "support/testsupport.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "kit/navigation.h"
#include "kit/restart.h"
#include "app/wiring.h"
#include "services/session.h"
#include "common/clock.h"
#include "services/startup.h"
#include "common/inifile.h"
#include "support/pgtest.h"

namespace xm::test {

namespace {
TempProgram* g_live = nullptr;  // the TempProgram made last and still there
}

void wire() {
    if (g_live) wireProgram(g_live->session());
}

void ensureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "xinmiao-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QString sourceDir() { return QStringLiteral(XM_SOURCE_DIR); }

QString binDir() {
    const QString env = qEnvironmentVariable("XM_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(XM_BIN_DIR) : env;
}

static void copyTree(const QString& from, const QString& to) {
    QDir src(from);
    if (!src.exists()) return;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = src.relativeFilePath(f);
        const QString dest = QDir(to).filePath(rel);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::copy(f, dest);
    }
}

TempProgram::TempProgram(bool doOpen) : session_(std::make_unique<Session>()), previous_(g_live) {
    g_live = this;
    // Code not yet handed its session reaches this one through app().
    useAsProgramSession(session_.get());
    installOutsideServices(*session_);
    session_->passwordReentry.reset();
    wireProgram(*session_);
    // Resources beside the binaries, without any database or settings of a run.
    const QDir bin(binDir());
    for (const QString& sub : {QStringLiteral("prt"), QStringLiteral("image"), QStringLiteral("sounds")})
        copyTree(bin.filePath(sub), QDir(dir_.path()).filePath(sub));
    QDir().mkpath(QDir(dir_.path()).filePath(QStringLiteral("config")));
    if (QFile::exists(bin.filePath(QStringLiteral("config/hzpy.ini"))))
        QFile::copy(bin.filePath(QStringLiteral("config/hzpy.ini")), QDir(dir_.path()).filePath(QStringLiteral("config/hzpy.ini")));
    for (const QString& f : bin.entryList({QStringLiteral("*.dat")}, QDir::Files))
        QFile::copy(bin.filePath(f), QDir(dir_.path()).filePath(f));
    if (serverBackendChosen()) {
        // A fresh database of its own on the test cluster, chosen by the
        // program folder's settings as an office would choose its server.
        const auto server = createTestDatabase();
        if (!server) {
            // What GoogleTest prints for a skipped test, so that ctest counts it so.
            std::printf("[  SKIPPED ] %s\n", qPrintable(noServerMessage()));
            std::fflush(stdout);
            std::_Exit(0);
        }
        serverDb_ = server->dbname;
        IniFile ini(QDir(dir_.path()).filePath(QStringLiteral("config/Config.ini")));
        writeServerSettings(ini, *server);
        ini.save();
    }
    if (doOpen) open();
}

void TempProgram::openAnother(Database& other) {
    if (serverDb_.isEmpty()) {
        other.open(file_, key_, false);
        return;
    }
    const auto server = testServer(serverDb_);
    if (!server) throw DbError(noServerMessage());
    other.openServer(*server);
}

TempProgram::~TempProgram() {
    close();
    session_->wiring.reset();  // its screens go before the session
    g_live = previous_;
    useAsProgramSession(previous_ ? &previous_->session() : nullptr);
    if (previous_) resumeNavigationOf(previous_->session());
    if (!serverDb_.isEmpty()) {
        if (auto server = testServer(serverDb_)) dropTestDatabase(*server);
    }
}

std::unique_ptr<ProgramStarter> programStarter(std::function<bool(const QString&, const QStringList&)> start,
                                               std::function<void()> quit) {
    auto p = std::make_unique<fake::ProgramStarterF>();
    p->startFn = std::move(start);
    p->quitFn = quit ? std::move(quit) : std::function<void()>(endThisCopy);
    return p;
}

QString TempProgram::path() const { return QDir(dir_.path()).absolutePath() + QLatin1Char('/'); }

void TempProgram::open() {
    openProgram(*session_, path());
    if (serverDb_.isEmpty()) {
        file_ = db().fileName();
        key_ = db().key();
    }
}

void TempProgram::close() { closeProgram(*session_); }

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool pdfHas(const QString& text, const QString& expected) {
    QString re;
    for (QChar c : expected) {
        if (c == QLatin1Char(' '))
            re += QStringLiteral("\\s*");
        else if (c.unicode() >= 0x3400)
            re += QStringLiteral("(?:%1|[\\x{2E80}-\\x{2FDF}])").arg(QRegularExpression::escape(QString(c)));
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(re).match(text).hasMatch();
}

int runCli(const QStringList& args, QString* out, QString* err, int timeoutMs) {
    QProcess p;
    p.start(QDir(binDir()).filePath(QStringLiteral("xinmiao-cli")), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) { p.kill(); p.waitForFinished(); return -1; }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& file, const QByteArray& data) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

}  // namespace xm::test
