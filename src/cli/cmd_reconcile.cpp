// reconcile FILE [--format NAME] [--dry-run]: reads a statement of money
// received (a mobile-payment bill, told by its header lines, or a bank's
// statement through the column layout saved as NAME), matches each line of
// money received to a child's month and, without --dry-run, records the
// exact matches (payment code found, amount equal to what is due) as
// payments with the statement's way, as the fee screen would. A line taken
// in before (same transaction number) is never recorded again. Prints
// {"lines":…,"matched":…,"suggested":…,"unmatched":…,"recorded":…,"already":…}.
#include <QFileInfo>
#include <cstdio>

#include "cli/cli.h"
#include "db/database.h"
#include "reconcile/matching.h"
#include "reconcile/recording.h"
#include "reconcile/statement.h"
#include "services/session.h"

namespace {

using namespace xm;

int runReconcile(cli::Context& ctx) {
    const bool dryRun = ctx.args.removeAll(QStringLiteral("--dry-run")) > 0;
    const QString format = ctx.option(QStringLiteral("--format"));
    if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--")))
        throw cli::UsageError("reconcile 需要一个对账单文件（可加 --format 格式名称、--dry-run）");
    const QString file = QFileInfo(ctx.args.first()).absoluteFilePath();
    if (!QFileInfo(file).isFile()) throw cli::Failure(QStringLiteral("找不到对账单文件：") + ctx.args.first());
    ctx.open();
    Session& s = ctx.s();
    reconcile::Reconciliation r;
    try {
        std::optional<reconcile::ColumnLayout> layout;
        if (!format.trimmed().isEmpty()) {
            layout = reconcile::savedLayout(s.database(), format);
            if (!layout) {
                QStringList names;
                for (const reconcile::ColumnLayout& l : reconcile::savedLayouts(s.database())) names << l.name;
                throw cli::Failure(QStringLiteral("没有名为“%1”的对账单格式").arg(format.trimmed()) +
                                   (names.isEmpty() ? QStringLiteral("（还没有保存任何格式）")
                                                    : QStringLiteral("（已保存：%1）").arg(names.join(QStringLiteral("、")))));
            }
        }
        r = reconcile::matchStatement(s.database(), s.settings(),
                                      reconcile::readStatementFile(file, layout ? &*layout : nullptr));
    } catch (const reconcile::StatementError& e) {
        throw cli::Failure(e.message());
    } catch (const DbError& e) {
        throw cli::Failure(e.message());
    }
    int matched = r.count(reconcile::MatchKind::Exact);
    int already = r.count(reconcile::MatchKind::Done);
    int recorded = 0;
    if (!dryRun) {
        QVector<int> exact;
        for (int i = 0; i < r.matches.size(); ++i)
            if (r.matches[i].kind == reconcile::MatchKind::Exact && r.matches[i].ticked) exact << i;
        QStringList problems;
        for (const reconcile::RecordOutcome& o : reconcile::recordLines(s, r, exact)) {
            switch (o.kind) {
            case reconcile::RecordOutcome::Recorded: ++recorded; break;
            case reconcile::RecordOutcome::Already:
                // Taken in by another program meanwhile: counted as taken in before.
                --matched;
                ++already;
                break;
            case reconcile::RecordOutcome::Refused:
            case reconcile::RecordOutcome::Failed: problems << o.message; break;
            case reconcile::RecordOutcome::Skipped: break;
            }
        }
        // The lines not recorded say why on standard error; the counts still go out.
        for (const QString& p : problems) std::fprintf(stderr, "%s\n", p.toUtf8().constData());
    }
    cli::Context::print(QStringLiteral("{\"lines\":%1,\"matched\":%2,\"suggested\":%3,\"unmatched\":%4,\"recorded\":%5,\"already\":%6}")
                            .arg(r.matches.size())
                            .arg(matched)
                            .arg(r.count(reconcile::MatchKind::Suggested))
                            .arg(r.count(reconcile::MatchKind::Unmatched))
                            .arg(recorded)
                            .arg(already));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("reconcile", xm::cli::kReconcileUsage, runReconcile);
