// yjreceipt YJLSH --pdf FILE: the receipt of a deposit, as a PDF. The print
// count is shown as the next print would show it and is not changed.
#include "cli/cli.h"
#include "services/session.h"
#include "deposits/yjreceipt.h"

namespace {

int runYjReceipt(xm::cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    if (pdf.isEmpty() || ctx.args.size() != 1) throw xm::cli::UsageError("yjreceipt 需要押金单号和 --pdf 文件名");
    QString lsh = ctx.args.first().trimmed();
    ctx.open();
    xm::Database& db = ctx.s().database();
    const QString sql = QStringLiteral("select 1 from yjgl where lsh=?");
    // The number may be given as printed on the receipt ("YJ" + number).
    if (!db.exists(sql, {lsh}) && lsh.startsWith(QStringLiteral("YJ"), Qt::CaseInsensitive) && db.exists(sql, {lsh.mid(2)}))
        lsh = lsh.mid(2);
    if (!db.exists(sql, {lsh})) throw xm::cli::Failure(QStringLiteral("押金单号 %1 没有押金记录。").arg(lsh));
    QString error;
    if (!xm::deposits::renderReceiptPdf(db, ctx.s().settings(), ctx.s().folders(), lsh, pdf, &error)) throw xm::cli::Failure(error);
    return 0;
}

}  // namespace

XM_CLI_COMMAND("yjreceipt", xm::cli::kYjReceiptUsage, runYjReceipt);
