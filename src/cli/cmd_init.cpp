#include "cli/cli.h"

namespace {

int runInit(xm::cli::Context& ctx) {
    if (!ctx.args.isEmpty()) throw xm::cli::UsageError("init takes no arguments");
    ctx.open();
    return 0;
}

}  // namespace

XM_CLI_COMMAND("init", "init", runInit);
