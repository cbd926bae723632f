#include "fees/receipt.h"

#include <QFile>
#include <QFileInfo>

#include "common/config.h"
#include "services/session.h"
#include "common/clock.h"
#include "services/head.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/openingbalance.h"

namespace xm {

namespace {

const QString kSource = QStringLiteral("frxdb");

QString yuan(Money m) { return m.toPlain() + QStringLiteral("元"); }

QString readNotice(const QString& programFolder) {
    const QString f = resolvePathCI(programFolder, QStringLiteral("msg.dat"));
    QFile file(f);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
    return IniFile::decode(file.readAll()).trimmed();
}

}  // namespace

const QVector<ReceiptPaper>& receiptPapers(bool vertical) {
    static const QVector<ReceiptPaper> roll{
        {QStringLiteral("POS-58"), QStringLiteral("prt/xp58.fr3")},
        {QStringLiteral("POS-76"), QStringLiteral("prt/xp76.fr3")},
    };
    static const QVector<ReceiptPaper> sheets{
        {QStringLiteral("190 三等份    (纸 宽190mm 高93mm)"), QStringLiteral("prt/xphx-190-93.fr3")},
        {QStringLiteral("190 二等份    (纸 宽190mm 高140mm)"), QStringLiteral("prt/xphx-190-140.fr3")},
        {QStringLiteral("241 二等份    (纸 宽241mm 高140mm)"), QStringLiteral("prt/xphx-241-140.fr3")},
        {QStringLiteral("241 三等份    (纸 宽241mm 高93mm)"), QStringLiteral("prt/xphx-241-93.fr3")},
        {QStringLiteral("A4纸          (   宽210   高297)"), QStringLiteral("prt/xphx-210-297.fr3")},
    };
    return vertical ? roll : sheets;
}

QString receiptTemplate(bool vertical, int index) {
    const auto& list = receiptPapers(vertical);
    return index >= 0 && index < list.size() ? list[index].templ : QString();
}

QString receiptTemplateLostMessage() { return QStringLiteral("打印模板文件丢失，打印任务已取消有。"); }

Money getprintwzzje(Database& db, const QString& group) {
    const QVariant v = db.scalar(QStringLiteral("select sum(sfje) as zje from printxp where wz=?"), {group});
    return Money::fromRaw(v.isNull() ? 0 : v.toLongLong());
}

bool prepareReceipts(Session& a, const QString& lsh, ReceiptJob* job, QString* error) {
    Database& db = a.database();
    IniFile& ini = a.settings();
    auto fail = [&](const QString& m) {
        if (error) *error = m;
        job->receipts.clear();
        return false;
    };

    // 1. Settings of this print.
    const bool vertical = cfg::printFx(ini);
    const int paper = cfg::printW(ini);
    const int groups = cfg::printZs(ini);
    job->printer = cfg::printXp(ini);
    const QString dwmc = cfg::dwmc(ini);
    const QString dwlxdh = cfg::dwlxdh(ini);
    const QString address = cfg::dwdz(ini);
    const QString skr = cfg::skr(ini);
    bool present = cfg::kqfs(ini);  // 出勤 mode
    job->receipts.clear();

    // 3. The payment and its child (read first: an unknown number prints nothing).
    const auto pay = db.queryOne(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    if (!pay) return fail(QStringLiteral("小票号 %1 没有缴费记录，无法打印。").arg(lsh));
    const auto child = db.queryOne(QStringLiteral("select * from yeda where xh=?"), {pay->text(QStringLiteral("xh"))});

    // 2. The receipt lines; items no longer in sfxm are left off, the
    // opening balance (no item of sfxm) prints in the first group.
    {
        Transaction tx(db);
        db.exec(QStringLiteral("delete from printxp"));
        db.exec(QStringLiteral("INSERT INTO printxp (jfxm,sfje,wz) SELECT jflsb.jfxm, jflsb.jfje, coalesce(sfxm.printwz,'1') "
                               "FROM jflsb LEFT JOIN sfxm ON jflsb.sfbm=sfxm.sfbm where jflsb.lsh=? "
                               "and (sfxm.sfbm is not null or jflsb.sfbm=?) order by jflsb.id"),
                {lsh, fees::openingBalanceCode()});
        tx.commit();
    }

    const QString jfy = pay->text(QStringLiteral("jfy")).trimmed();
    const QString jfm = pay->text(QStringLiteral("jfm")).trimmed();
    const Money jfje = pay->money(QStringLiteral("jfje"));
    const Money ssje = pay->money(QStringLiteral("ssje"));
    const QString xm = child ? child->text(QStringLiteral("xm")) : QString();
    const QString bj = child ? child->text(QStringLiteral("bj")) : QString();
    const QString xh = pay->text(QStringLiteral("xh"));
    // Attendance of the month before the paid month (December for January).
    bool okMonth = false;
    const int m = jfm.toInt(&okMonth);
    const int col = okMonth && m >= 1 && m <= 12 ? previousMonth(m) : 0;
    QString days = child && col > 0 ? QString::number(child->integer(QStringLiteral("a%1").arg(col))) : QStringLiteral("0");
    // A reprint shows what the receipt showed when the payment was made (the
    // attendance may have been imported or corrected since); payments stored
    // before this was kept show today's count.
    if (!pay->isNull(QStringLiteral("kqts"))) {
        days = QString::number(pay->integer(QStringLiteral("kqts")));
        const QString mode = pay->text(QStringLiteral("kqlb")).trimmed();
        if (!mode.isEmpty()) present = mode != QStringLiteral("缺勤");
    }
    const QString notice = readNotice(a.path);
    const QString logo = a.resourceFile(QStringLiteral("image/logo.jpg"));
    const QString now = a.now().toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
    // The cash handed over and the change, as kept with the payment.
    QString cashLine;
    if (!pay->isNull(QStringLiteral("xjje"))) {
        const Money handed = pay->money(QStringLiteral("xjje"));
        cashLine = QStringLiteral("收现金：%1  找零：%2").arg(yuan(handed), yuan(handed - ssje));
    }

    // 4. One receipt per print group that has lines.
    for (int g = 1; g <= groups; ++g) {
        const QString group = QString::number(g);
        const QVector<Row> lines = db.query(QStringLiteral("select * from printxp where wz=? order by ID"), {group});
        if (lines.isEmpty()) continue;

        const QString rel = receiptTemplate(vertical, paper);
        if (rel.isEmpty()) return fail(receiptTemplateLostMessage());
        const QString file = a.resourceFile(rel);
        if (!QFileInfo::exists(file))
            return fail(QStringLiteral("打印模板文件丢失：%1 不存在，打印任务已取消。").arg(rel));
        report::Report r;
        QString err;
        if (!r.load(file, &err)) return fail(err + QStringLiteral("，打印任务已取消。"));

        const bool bySum = groups > 1;
        const Money sum = bySum ? getprintwzzje(db, group) : Money();
        const Money total = bySum ? sum : jfje;
        const Money received = bySum ? sum : ssje;

        ReceiptFace f;
        f.dwmc = dwmc;
        f.tel = dwlxdh;
        f.address = address;
        f.skr = skr;
        f.logo = logo;
        f.lsh = lsh;
        f.printed = now;
        f.xm = xm;
        f.bj = bj;
        f.total = total;
        f.received = received;
        f.change = jfje;
        f.rollName = QStringLiteral("姓名:") + xm + (present ? QStringLiteral(" 考勤:") : QStringLiteral(" 缺勤:")) + days +
                     QStringLiteral("天") + QStringLiteral("\r") + QStringLiteral("班级:") + bj + QStringLiteral("\r") +
                     QStringLiteral("学号:") + xh;
        f.rollMonth = jfy + QStringLiteral("-") + jfm;
        f.rollRemark = QStringLiteral("    ");
        f.rollCash = cashLine;
        f.way = pay->text(QStringLiteral("jffs")).trimmed();
        f.sheetMonth = jfy + QStringLiteral("年") + jfm + QStringLiteral("月");
        f.sheetDays = days + QStringLiteral("天");
        f.sheetAbsent = !present;
        f.withNotice = !notice.isEmpty();
        f.rollNotice = f.sheetNotice = notice;
        fillReceiptFace(r, vertical, f, lines);
        r.bindData(kSource, lines);
        job->receipts << r;
    }
    return true;
}

namespace {
// "缴费方式：微信" for a payment made another way than in cash; nothing for cash.
QString wayLine(const QString& way, const QString& colon) {
    if (way.isEmpty() || way == QStringLiteral("现金")) return {};
    return QStringLiteral("缴费方式") + colon + way;
}
}  // namespace

void fillReceiptFace(report::Report& r, bool vertical, const ReceiptFace& f, const QVector<Row>& lines) {
    if (vertical) {
        if (QFileInfo::exists(f.logo)) r.setPicture(QStringLiteral("picture1"), f.logo);
        r.setText(QStringLiteral("dwmc"), f.dwmc);
        r.setText(QStringLiteral("tel"), QStringLiteral("电话：") + f.tel);
        r.setText(QStringLiteral("yemc"), f.rollName);
        r.setText(QStringLiteral("zje"), yuan(f.total));
        r.setText(QStringLiteral("ssje"), yuan(f.received));
        r.setText(QStringLiteral("zl"), yuan(f.change));
        r.setText(QStringLiteral("xjzl"), f.rollCash.isEmpty() ? wayLine(f.way, QStringLiteral("：")) : f.rollCash);
        r.setText(QStringLiteral("dysj"), f.printed);
        r.setText(QStringLiteral("jfyf"), f.rollMonth);
        r.setText(QStringLiteral("xph"), f.lsh);
        r.setText(QStringLiteral("gg"), f.rollRemark);
        if (f.withNotice) r.setText(QStringLiteral("tz"), f.rollNotice);
        return;
    }
    r.setText(QStringLiteral("memo2"), f.dwmc);
    r.setText(QStringLiteral("memo5"), f.xm);
    if (f.sheetAbsent) r.setText(QStringLiteral("kq"), QStringLiteral("缺勤"));
    if (!f.sheetDays.isEmpty()) r.setText(QStringLiteral("memo8"), f.sheetDays);
    r.setText(QStringLiteral("jfyf"), f.sheetMonth);
    r.setText(QStringLiteral("memo11"), QStringLiteral("大写:") + ToBigRMB(f.received));
    r.setText(QStringLiteral("memo12"), yuan(f.received));
    r.setText(QStringLiteral("memo14"), yuan(f.total));
    r.setText(QStringLiteral("memo9"), f.bj);
    r.setText(QStringLiteral("Memo17"), QStringLiteral("单位盖章:") + f.dwmc);
    QString part[3];
    for (int i = 0; i < lines.size(); ++i)
        part[i < 3 ? 0 : (i < 6 ? 1 : 2)] += lines[i].text(QStringLiteral("jfxm")).trimmed() + QStringLiteral(":") +
                                             lines[i].money(QStringLiteral("sfje")).toPlain() + QStringLiteral("元\r\n");
    r.setText(QStringLiteral("memo1"), part[0]);
    r.setText(QStringLiteral("memo15"), part[1]);
    r.setText(QStringLiteral("memo16"), part[2]);
    if (f.withNotice) r.setText(QStringLiteral("tz"), f.sheetNotice);
    r.setText(QStringLiteral("memo13"), QStringLiteral("收款人:") + f.skr);
    r.setText(QStringLiteral("jffs"), wayLine(f.way, QStringLiteral(":")));
    r.setText(QStringLiteral("memo3"), QStringLiteral("地址:") + f.address);
    r.setText(QStringLiteral("memo4"), QStringLiteral("电话:") + f.tel);
    r.setText(QStringLiteral("memo6"), QStringLiteral("单号:") + f.lsh);
}

bool renderReceiptsPdf(Session& session, const QString& lsh, const QString& pdfFile, QString* error) {
    ReceiptJob job;
    if (!prepareReceipts(session, lsh, &job, error)) return false;
    if (job.receipts.isEmpty()) {
        if (error) *error = QStringLiteral("小票号 %1 没有可打印的收费项目。").arg(lsh);
        return false;
    }
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    return report::writePdf(list, pdfFile, error);
}

}  // namespace xm
