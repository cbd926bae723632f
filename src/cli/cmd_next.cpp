#include "cli/cli.h"
#include "services/session.h"
#include "db/numbers.h"

namespace {

int runNext(xm::cli::Context& ctx) {
    if (ctx.args.isEmpty()) throw xm::cli::UsageError("next 后面应为 lsh、yjlsh、xh 或 spid");
    const QString what = ctx.args[0];
    const bool spid = what == QLatin1String("spid");
    if (!spid && what != QLatin1String("lsh") && what != QLatin1String("yjlsh") && what != QLatin1String("xh"))
        throw xm::cli::UsageError("next 后面应为 lsh、yjlsh、xh 或 spid");
    if (ctx.args.size() != (spid ? 2 : 1))
        throw xm::cli::UsageError(spid ? "next spid 需要一个物品类别" : "参数太多");
    if (spid && ctx.args[1].trimmed().isEmpty()) throw xm::cli::UsageError("物品类别是空的");
    ctx.open();
    xm::Database& db = ctx.s().database();
    try {
        if (what == QLatin1String("lsh")) ctx.print(xm::peeklsh(db));
        else if (what == QLatin1String("yjlsh")) ctx.print(xm::peekyjlsh(db));
        else if (what == QLatin1String("xh")) ctx.print(xm::peekxh(db));
        else ctx.print(xm::peekspid(db, ctx.args[1]));
    } catch (const xm::DbError&) {
        throw;
    } catch (const std::exception& e) {
        throw xm::cli::Failure(QString::fromUtf8(e.what()));
    }
    return 0;
}

}  // namespace

XM_CLI_COMMAND("next", "next lsh|yjlsh|xh|spid CATEGORY", runNext);
