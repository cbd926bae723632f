#include "cli/cli.h"
#include "services/head.h"
#include "common/money.h"

namespace {

int runRmb(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1) throw xm::cli::UsageError("rmb 需要一个金额");
    const auto amount = xm::Money::parse(ctx.args[0]);
    if (!amount) throw xm::cli::Failure(QStringLiteral("金额无效：%1").arg(ctx.args[0]));
    if (amount->abs() >= xm::Money::fromYuan(10000000000000LL))
        throw xm::cli::Failure(QStringLiteral("金额太大：%1").arg(ctx.args[0]));
    ctx.print(xm::ToBigRMB(*amount));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("rmb", "rmb AMOUNT", runRmb);
