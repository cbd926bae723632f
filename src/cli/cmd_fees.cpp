// xinmiao-cli fees XH DATE [--view screen|arrears|class|overview]: the monthly
// fee computation of one child as one line of JSON.
#include <QDate>
#include <QRegularExpression>

#include "common/jsontext.h"
#include "cli/cli.h"
#include "services/session.h"
#include "fees/feedesk.h"
#include "fees/feeengine.h"

namespace xm::cli {

QDate parseDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

}  // namespace xm::cli

namespace {

using namespace xm;

QString jsonBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// One object, members in the order given.
class JsonObject {
public:
    JsonObject& str(const char* key, const QString& v) { return raw(key, jsonString(v)); }
    JsonObject& num(const char* key, qint64 v) { return raw(key, QString::number(v)); }
    JsonObject& boolean(const char* key, bool v) { return raw(key, jsonBool(v)); }
    JsonObject& raw(const char* key, const QString& json) {
        if (!body_.isEmpty()) body_ += QLatin1Char(',');
        body_ += jsonString(QString::fromUtf8(key)) + QLatin1Char(':') + json;
        return *this;
    }
    QString text() const { return QLatin1Char('{') + body_ + QLatin1Char('}'); }

private:
    QString body_;
};

QString screenJson(const fees::FeeComputation& r) {
    if (!r.hasItems)
        return JsonObject().str("message", QStringLiteral("请设置收费项目")).raw("lines", QStringLiteral("[]")).text();
    QString lines = QStringLiteral("[");
    for (int i = 0; i < r.lines.size(); ++i) {
        const fees::FeeItemLine& l = r.lines[i];
        if (i > 0) lines += QLatin1Char(',');
        lines += JsonObject()
                     .str("sfbm", l.sfbm)
                     .str("sfxm", l.sfxm)
                     .str("sflx", l.sflx)
                     .str("amount", l.amountText())
                     .boolean("charged", l.charged)
                     .boolean("listed", l.listed)
                     .boolean("paid", l.paid)
                     .boolean("ticked", l.ticked)
                     .text();
    }
    lines += QLatin1Char(']');
    return JsonObject()
        .str("xh", r.xh)
        .str("caption", r.caption)
        .num("R", r.R)
        .num("F", r.F)
        .num("A", r.A)
        .raw("lines", lines)
        .str("due", r.due.toPlain())
        .str("refund", r.refund.toPlain())
        .text();
}

int runFees(cli::Context& ctx) {
    const QString view = ctx.option(QStringLiteral("--view"), QStringLiteral("screen"));
    if (ctx.args.size() != 2) throw cli::UsageError("fees 需要学号和日期");
    static const QStringList views{QStringLiteral("screen"), QStringLiteral("arrears"), QStringLiteral("class"),
                                   QStringLiteral("overview")};
    if (!views.contains(view)) throw cli::UsageError((QStringLiteral("没有“%1”这种视图（可用 screen、arrears、class、overview）").arg(view)).toStdString());
    const QString xh = ctx.args[0];
    const QDate date = cli::parseDate(ctx.args[1]);
    if (!date.isValid()) throw cli::Failure(QStringLiteral("日期错误：") + ctx.args[1] + QStringLiteral("（应为 YYYY-MM-DD）"));

    ctx.open();
    Database& db = ctx.s().database();
    const IniFile& ini = ctx.s().settings();
    if (!db.exists(QStringLiteral("select 1 from yeda where xh=? limit 1"), {xh}))
        throw cli::Failure(QStringLiteral("查无幼儿信息：") + xh);

    if (view == QLatin1String("screen")) {
        cli::Context::print(screenJson(fees::deskComputation(db, ini, xh, date)));
    } else if (view == QLatin1String("arrears")) {
        const fees::ArrearsResult a = fees::get_yeqfqk_arrears(db, ini, xh, date);
        cli::Context::print(JsonObject()
                                .boolean("owes", a.owes)
                                .num("attended", a.attended)
                                .str("total", a.total)
                                .str("items", a.items)
                                .text());
    } else if (view == QLatin1String("class")) {
        const fees::ClassStatusResult c = fees::get_yeqfqk_class(db, ini, xh, date);
        cli::Context::print(JsonObject().str("total", c.total).str("items", c.items).text());
    } else {
        cli::Context::print(JsonObject().str("total", fees::get_yejf(db, ini, xh, date)).text());
    }
    return 0;
}

}  // namespace

XM_CLI_COMMAND("fees", "fees XH DATE [--view screen|arrears|class|overview]", runFees);
