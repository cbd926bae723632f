// The commands that draw receipts, notices and statements or read spreadsheets run in xinmiao-cli-full,
// beside this program: this program hands the command line over to it
// unchanged (the same process, output and exit code), so its own start never
// loads the drawing, sound and spreadsheet libraries.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"

namespace {

// xinmiao-cli-full: beside this program (a program folder, the build tree),
// else in <prefix>/lib/xinmiao/ of an installation.
QString fullProgram() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/xinmiao-cli-full");
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/../lib/xinmiao/xinmiao-cli-full"));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

int handOver(xm::cli::Context& ctx) {
    const QByteArray full = QFile::encodeName(fullProgram());
    std::vector<char*> argv{const_cast<char*>(full.constData())};
    for (char** a = ctx.argv + 1; *a; ++a) argv.push_back(*a);
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(full.constData(), argv.data());
    throw xm::cli::Failure(QStringLiteral("无法启动 %1：%2").arg(QFile::decodeName(full), QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace

XM_CLI_COMMAND("receipt", xm::cli::kReceiptUsage, handOver);
XM_CLI_COMMAND("yjreceipt", xm::cli::kYjReceiptUsage, handOver);
XM_CLI_COMMAND("import-children", xm::cli::kImportChildrenUsage, handOver);
XM_CLI_COMMAND("notices", xm::cli::kNoticesUsage, handOver);
XM_CLI_COMMAND("statement", xm::cli::kStatementUsage, handOver);
XM_CLI_COMMAND("recovery-sheet", xm::cli::kRecoverySheetUsage, handOver);
XM_CLI_COMMAND("reconcile", xm::cli::kReconcileUsage, handOver);
