#include "cli/cli.h"
#include "services/session.h"
#include "db/numbers.h"

namespace {

int runNext(xm::cli::Context& ctx) {
    if (ctx.args.isEmpty()) throw xm::cli::UsageError("next needs lsh, yjlsh, xh or spid");
    const QString what = ctx.args[0];
    const bool spid = what == QLatin1String("spid");
    if (!spid && what != QLatin1String("lsh") && what != QLatin1String("yjlsh") && what != QLatin1String("xh"))
        throw xm::cli::UsageError("next needs lsh, yjlsh, xh or spid");
    if (ctx.args.size() != (spid ? 2 : 1))
        throw xm::cli::UsageError(spid ? "next spid takes one category" : "too many arguments");
    if (spid && ctx.args[1].trimmed().isEmpty()) throw xm::cli::UsageError("the category is empty");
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
