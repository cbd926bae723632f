// xinmiao-cli overview DATE: the whole-kindergarten overview of the month of
// DATE as one line of JSON (children and total due per grade).
#include <QDate>
#include <QRegularExpression>

#include "cli/cli.h"
#include "services/session.h"
#include "reports/overview.h"

namespace {

using namespace xm;

int runOverview(cli::Context& ctx) {
    if (ctx.args.size() != 1) throw cli::UsageError("overview 需要一个日期");
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(ctx.args[0].trimmed());
    const QDate date = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    if (!date.isValid()) throw cli::Failure(QStringLiteral("日期错误：") + ctx.args[0] + QStringLiteral("（应为 YYYY-MM-DD）"));
    ctx.open();
    Session& a = ctx.s();
    // A report only: nothing is written (the scratch table is the overview screen's).
    const reports::Overview o =
        reports::computeOverview(a.database(), a.settings(), date.year(), date.month(), {}, reports::Scratch::None);
    cli::Context::print(reports::overviewJson(o));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("overview", "overview DATE", runOverview);
