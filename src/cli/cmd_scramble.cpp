#include "cli/cli.h"
#include "common/inifile.h"
#include "common/scramble.h"

namespace {

// The passphrase comes from the program folder's settings file (default when absent).
QString passphrase(const xm::cli::Context& ctx) {
    return xm::scramblePassphrase(xm::IniFile(xm::resolvePathCI(ctx.home, QStringLiteral("config/Config.ini"))));
}

int runScramble(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1) throw xm::cli::UsageError("scramble 需要一段文字");
    ctx.print(xm::Elah(ctx.args[0], passphrase(ctx)));
    return 0;
}

int runUnscramble(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1) throw xm::cli::UsageError("unscramble 需要一段十六进制文字");
    try {
        ctx.print(xm::Dlah(ctx.args[0], passphrase(ctx)));
    } catch (const xm::ScrambleError& e) {
        throw xm::cli::Failure(e.message());
    }
    return 0;
}

}  // namespace

XM_CLI_COMMAND("scramble", "scramble TEXT", runScramble);
XM_CLI_COMMAND("unscramble", "unscramble HEX", runUnscramble);
