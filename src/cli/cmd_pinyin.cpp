#include <QFileInfo>

#include "cli/cli.h"
#include "services/session.h"
#include "services/head.h"
#include "common/inifile.h"

namespace {

int runPinyin(xm::cli::Context& ctx) {
    if (ctx.args.size() != 1) throw xm::cli::UsageError("pinyin 需要一个姓名");
    xm::setProgramFolder(ctx.s(), ctx.home);
    const QString table = ctx.s().resourceFile(QStringLiteral("config/hzpy.ini"));
    if (!QFileInfo(table).isFile()) throw xm::cli::Failure(QStringLiteral("找不到拼音表 %1").arg(table));
    ctx.print(xm::get_namepy(ctx.args[0], ctx.s().folders()));
    return 0;
}

}  // namespace

XM_CLI_COMMAND("pinyin", "pinyin NAME", runPinyin);
