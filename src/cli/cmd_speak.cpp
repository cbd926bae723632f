#include "cli/cli.h"
#include "common/money.h"
#include "fees/speech.h"

namespace {

// Prints the clips that speaking an amount plays, without playing them.
int runSpeak(xm::cli::Context& ctx) {
    const QString voice = ctx.option(QStringLiteral("--voice"), QStringLiteral("女"));
    ctx.args.removeAll(QStringLiteral("--"));  // "speak -- -45" is also accepted
    if (ctx.args.size() != 1) throw xm::cli::UsageError("speak 需要一个金额");
    const auto amount = xm::Money::parse(ctx.args.first());
    if (!amount) throw xm::cli::Failure(QStringLiteral("金额无效：") + ctx.args.first());
    QStringList clips;
    for (const QString& c : xm::TYyBJ::amountClips(2, *amount)) clips << xm::TYyBJ::voiced(c, voice);
    xm::cli::Context::print(clips.join(QLatin1Char(' ')));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("speak", "speak AMOUNT [--voice 男|女]", runSpeak);
