#pragma once
// Test fixtures: a real program folder in a temporary directory with a real
// encrypted database, and a QApplication for screens (offscreen).
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/wiring.h"
#include "services/session.h"
#include "common/messages.h"
#include "db/database.h"
#include "support/builders.h"
#include "support/fakes.h"
#include "support/scriptedmessenger.h"

namespace xm::test {

// Creates the QApplication once (offscreen platform unless one is set).
void ensureApp();
// Installs the program's wiring afresh (wireProgram) on the session of the
// live TempProgram: every screen and dialog a test replaced with a stand-in is
// the real one again. Done by TempProgram when it is made.
void wire();

// The build's program folder (build/bin) with the shipped resources.
QString binDir();
// The source tree (for test scripts and fixtures kept beside the tests).
QString sourceDir();

// A fresh program folder: resources copied from the build, database created
// by the start-up code into a session of its own, wired like the program's
// (screens, dialogs, the program's outside services; no password re-entry,
// so a step that asks for the password again is refused unless the test
// gives the session one). Tests replace the services they watch on
// session(). Closed, and its session dropped, on destruction.
class TempProgram {
public:
    explicit TempProgram(bool open = true);
    ~TempProgram();
    QString path() const;              // with trailing '/'
    QString file(const QString& rel) const { return path() + rel; }
    Session& session() { return *session_; }
    Database& db() { return *session_->db; }
    void open();
    void close();
    // Opens other as a further connection to this program's data (another
    // seat, or another program on the same PC); also after db() was closed.
    void openAnother(Database& other);

private:
    QTemporaryDir dir_;
    QString serverDb_;  // the database made on the test cluster (server runs)
    QString file_, key_;  // the database file and key open() found
    std::unique_ptr<Session> session_;
    TempProgram* previous_ = nullptr;
};

// The text of a PDF file (pdftotext -layout).
QString pdfText(const QString& pdf);
// Whether pdf text holds expected. pdftotext names some ideographs by the
// radical sharing their glyph in the CJK fonts (儿 as ⼉) and drops spaces
// between ideographs: an ideograph also matches a radical, a space matches any
// run of blanks.
bool pdfHas(const QString& text, const QString& expected);

// Runs xinmiao-cli with args; returns exit code, fills out/err.
int runCli(const QStringList& args, QString* out = nullptr, QString* err = nullptr, int timeoutMs = 60000);

// A file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& file);
// Writes data into file (its folder made when missing); a failure fails the test.
void writeAll(const QString& file, const QByteArray& data);

}  // namespace xm::test
