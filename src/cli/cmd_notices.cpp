// notices YYYY-MM [--class NAME] --pdf FILE: the monthly fee notices of a
// month (every enrolled child with something due, or those of one class).
// statement XH YYYY --pdf FILE: the yearly payment statement of a child.
// Both print one line of JSON with what went onto the paper.
#include <QJsonObject>
#include <QJsonDocument>
#include <QRegularExpression>

#include "cli/cli.h"
#include "services/session.h"
#include "common/clock.h"
#include "db/database.h"
#include "notices/noticeprint.h"
#include "notices/notices.h"

namespace {

using namespace xm;

QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

int runNotices(cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    const QString cls = ctx.option(QStringLiteral("--class"));
    if (pdf.isEmpty() || ctx.args.size() != 1) throw cli::UsageError("notices 需要月份（YYYY-MM）和 --pdf 文件名");
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    const auto m = re.match(ctx.args[0].trimmed());
    const int year = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int month = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (year < 1900 || month < 1 || month > 12)
        throw cli::Failure(QStringLiteral("月份错误：") + ctx.args[0] + QStringLiteral("（应为 YYYY-MM）"));
    ctx.open();
    Session& a = ctx.s();
    Database& db = a.database();
    notices::Selection sel;
    if (!cls.isEmpty()) {
        if (!db.exists(QStringLiteral("select 1 from bj where bjmc=?"), {cls}) &&
            !db.exists(QStringLiteral("select 1 from yeda where bj=?"), {cls}))
            throw cli::Failure(QStringLiteral("没有名为“%1”的班级。").arg(cls));
        sel = {notices::Scope::Class, cls};
    }
    const QVector<notices::Notice> list = notices::buildNotices(db, a.settings(), sel, year, month);
    const notices::Letterhead head = notices::letterheadFrom(db, a.settings(), a.path);
    report::Report sheets;
    QString error;
    if (!notices::noticeSheets(list, head, 2, a.folders(), a.today(), &sheets, &error) ||
        !notices::writePdfSafely({&sheets}, pdf, &error))
        throw cli::Failure(error);
    Money total;
    for (const notices::Notice& n : list) total += n.due;
    cli::Context::print(json({{QStringLiteral("children"), int(list.size())}, {QStringLiteral("total"), total.toPlain()}}));
    return 0;
}

int runStatement(cli::Context& ctx) {
    const QString pdf = ctx.option(QStringLiteral("--pdf"));
    if (pdf.isEmpty() || ctx.args.size() != 2) throw cli::UsageError("statement 需要学号、年份和 --pdf 文件名");
    const QString xh = ctx.args[0].trimmed();
    static const QRegularExpression re(QStringLiteral("^\\d{4}$"));
    if (!re.match(ctx.args[1].trimmed()).hasMatch())
        throw cli::Failure(QStringLiteral("年份错误：") + ctx.args[1] + QStringLiteral("（应为 YYYY）"));
    const int year = ctx.args[1].trimmed().toInt();
    ctx.open();
    Session& a = ctx.s();
    Database& db = a.database();
    const std::optional<notices::ChildInfo> child = notices::childByXh(db, xh);
    if (!child) throw cli::Failure(QStringLiteral("没有学号为 %1 的幼儿。").arg(xh));
    const notices::Statement s = notices::statementFor(db, *child, year);
    QVector<std::shared_ptr<report::Report>> reports;
    QString error;
    if (!notices::statementReports({s}, notices::letterheadFrom(a.settings(), a.path), a.folders(), a.today(), &reports,
                                   &error))
        throw cli::Failure(error);
    QVector<const report::Report*> list;
    for (const auto& r : reports) list << r.get();
    if (!notices::writePdfSafely(list, pdf, &error)) throw cli::Failure(error);
    cli::Context::print(json({{QStringLiteral("payments"), s.count()}, {QStringLiteral("total"), s.total.toPlain()}}));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("notices", xm::cli::kNoticesUsage, runNotices);
XM_CLI_COMMAND("statement", xm::cli::kStatementUsage, runStatement);
