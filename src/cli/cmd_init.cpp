#include "cli/cli.h"

namespace {

int runInit(xm::cli::Context& ctx) {
    if (!ctx.args.isEmpty()) throw xm::cli::UsageError("init 不带参数");
    ctx.open(true);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("init", "init", runInit);
