#pragma once
// Test fixtures: a real program folder in a temporary directory with a real
// encrypted database, and a QApplication for screens (offscreen).
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "services/session.h"
#include "common/messages.h"
#include "db/database.h"
#include "support/builders.h"
#include "support/scriptedmessenger.h"

namespace xm::test {

// Creates the QApplication once (offscreen platform unless one is set) and
// wires the program's screens, dialogs and post-payment actions the first time.
void ensureApp();
// Installs the program's wiring afresh (wireProgram): every screen and dialog
// a test replaced with a stand-in is the real one again. Done by TempProgram.
void wire();

// The build's program folder (build/bin) with the shipped resources.
QString binDir();
// The source tree (for test scripts and fixtures kept beside the tests).
QString sourceDir();

// A fresh program folder: resources copied from the build, database created
// by the start-up code, process-wide state pointing at it. Closed on destruction.
class TempProgram {
public:
    explicit TempProgram(bool open = true);
    ~TempProgram();
    QString path() const;              // with trailing '/'
    QString file(const QString& rel) const { return path() + rel; }
    Database& db() { return *app().db; }
    void open();
    void close();

private:
    QTemporaryDir dir_;
    QString serverDb_;  // the database made on the test cluster (server runs)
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

}  // namespace xm::test
