#pragma once
// xinmiao-cli: headless work on a program folder. Each command lives in its
// own file and registers itself with XM_CLI_COMMAND.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace xm {
class Session;
}

namespace xm::cli {

// Thrown for a usage error (exit 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown when the work fails (exit 1, the message on standard error).
struct Failure : std::runtime_error {
    explicit Failure(const QString& m) : std::runtime_error(m.toStdString()) {}
};

struct Context {
    QString home;      // the data folder (common/folders.h)
    bool homeGiven = false;  // named by --home or XM_HOME
    QStringList args;  // the command's own arguments
    char** argv = nullptr;  // the whole command line as given
    Session* session = nullptr;  // the command's session, made by main
    Session& s() const { return *session; }
    // Opens the program folder (database, settings) into the session as
    // start-up does. A folder named by --home must already hold a database
    // unless mayCreate (init): Failure otherwise.
    void open(bool mayCreate = false) const;
    // Prints one line of UTF-8 to standard output.
    static void print(const QString& line);
    // Takes "--name value" out of args; def when absent.
    QString option(const QString& name, const QString& def = {});
};

using Handler = std::function<int(Context&)>;

// A date given as YYYY-MM-DD (month and day may have one digit); invalid when
// the text is not one.
QDate parseDate(const QString& text);

// Usage of the commands that also exist as a hand-over in xinmiao-cli.
inline constexpr char kReceiptUsage[] = "receipt LSH --pdf FILE | receipt LSH --escpos FILE";
inline constexpr char kYjReceiptUsage[] = "yjreceipt YJLSH --pdf FILE";
inline constexpr char kImportChildrenUsage[] = "import-children FILE [--dry-run]";
inline constexpr char kNoticesUsage[] = "notices YYYY-MM [--class NAME] --pdf FILE";
inline constexpr char kStatementUsage[] = "statement XH YYYY --pdf FILE";
inline constexpr char kRecoverySheetUsage[] = "recovery-sheet --pdf FILE";
inline constexpr char kReconcileUsage[] = "reconcile FILE [--format NAME] [--dry-run]";

struct Registrar {
    Registrar(const char* name, const char* usage, Handler h);
};

}  // namespace xm::cli

#define XM_CLI_CONCAT2(a, b) a##b
#define XM_CLI_CONCAT(a, b) XM_CLI_CONCAT2(a, b)
#define XM_CLI_COMMAND(name, usage, fn) \
    static ::xm::cli::Registrar XM_CLI_CONCAT(xm_cli_reg_, __COUNTER__)(name, usage, fn)
