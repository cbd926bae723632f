#include "fees/receipt.h"

#include <QFile>
#include <QFileInfo>

#include "services/session.h"
#include "common/clock.h"
#include "common/head.h"
#include "common/inifile.h"
#include "db/database.h"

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

bool prepareReceipts(Database& db, const QString& lsh, ReceiptJob* job, QString* error) {
    AppState& a = app();
    IniFile& ini = a.settings();
    auto fail = [&](const QString& m) {
        if (error) *error = m;
        job->receipts.clear();
        return false;
    };

    // 1. Settings of this print.
    const bool vertical = ini.readBool(QStringLiteral("print"), QStringLiteral("print_fx"), true);
    const int paper = ini.readInteger(QStringLiteral("print"), QStringLiteral("print_w"), 0);
    const int groups = ini.readInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 1);
    job->printer = ini.readString(QStringLiteral("print"), QStringLiteral("print_xp"));
    const QString dwmc = ini.readString(QStringLiteral("Registration"), QStringLiteral("BindDomain"));
    const QString dwlxdh = ini.readString(QStringLiteral("Registration"), QStringLiteral("tel"));
    const QString address = ini.readString(QStringLiteral("Registration"), QStringLiteral("address"));
    const QString skr = ini.readString(QStringLiteral("Registration"), QStringLiteral("skr"));
    bool present = ini.readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true);  // 出勤 mode
    job->receipts.clear();

    // 3. The payment and its child (read first: an unknown number prints nothing).
    const auto pay = db.queryOne(QStringLiteral("select * from jfjl where lsh=?"), {lsh});
    if (!pay) return fail(QStringLiteral("小票号 %1 没有缴费记录，无法打印。").arg(lsh));
    const auto child = db.queryOne(QStringLiteral("select * from yeda where xh=?"), {pay->text(QStringLiteral("xh"))});

    // 2. The receipt lines; items no longer in sfxm are left off.
    {
        Transaction tx(db);
        db.exec(QStringLiteral("delete from printxp"));
        db.exec(QStringLiteral("INSERT INTO printxp (jfxm,sfje,wz) SELECT jflsb.jfxm, jflsb.jfje, sfxm.printwz "
                               "FROM jflsb INNER JOIN sfxm ON jflsb.sfbm=sfxm.sfbm where jflsb.lsh=? order by jflsb.id"),
                {lsh});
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
    const int col = okMonth && m >= 1 && m <= 12 ? (m == 1 ? 12 : m - 1) : 0;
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
    const QString logo = resolvePathCI(a.path, QStringLiteral("image/logo.jpg"));
    const QString now = Clock::now().toString(QStringLiteral("yyyy-M-d hh:m:ss"));

    // 4. One receipt per print group that has lines.
    for (int g = 1; g <= groups; ++g) {
        const QString group = QString::number(g);
        const QVector<Row> lines = db.query(QStringLiteral("select * from printxp where wz=? order by ID"), {group});
        if (lines.isEmpty()) continue;

        const QString rel = receiptTemplate(vertical, paper);
        if (rel.isEmpty()) return fail(receiptTemplateLostMessage());
        const QString file = resolvePathCI(a.path, rel);
        if (!QFileInfo::exists(file))
            return fail(QStringLiteral("打印模板文件丢失：%1 不存在，打印任务已取消。").arg(rel));
        report::Report r;
        QString err;
        if (!r.load(file, &err)) return fail(err + QStringLiteral("，打印任务已取消。"));

        const bool bySum = groups > 1;
        const Money sum = bySum ? getprintwzzje(db, group) : Money();
        const Money total = bySum ? sum : jfje;
        const Money received = bySum ? sum : ssje;

        if (vertical) {
            if (QFileInfo::exists(logo)) r.setPicture(QStringLiteral("picture1"), logo);
            r.setText(QStringLiteral("dwmc"), dwmc);
            r.setText(QStringLiteral("tel"), QStringLiteral("电话：") + dwlxdh);
            r.setText(QStringLiteral("yemc"), QStringLiteral("姓名:") + xm +
                                                  (present ? QStringLiteral(" 考勤:") : QStringLiteral(" 缺勤:")) + days +
                                                  QStringLiteral("天") + QStringLiteral("\r") + QStringLiteral("班级:") +
                                                  bj + QStringLiteral("\r") + QStringLiteral("学号:") + xh);
            r.setText(QStringLiteral("zje"), yuan(total));
            r.setText(QStringLiteral("ssje"), yuan(received));
            r.setText(QStringLiteral("zl"), yuan(jfje));
            r.setText(QStringLiteral("dysj"), now);
            r.setText(QStringLiteral("jfyf"), jfy + QStringLiteral("-") + jfm);
            r.setText(QStringLiteral("xph"), lsh);
            r.setText(QStringLiteral("gg"), QStringLiteral("    "));
            if (!notice.isEmpty()) r.setText(QStringLiteral("tz"), notice);
        } else {
            r.setText(QStringLiteral("memo2"), dwmc);
            r.setText(QStringLiteral("memo5"), xm);
            if (!present) r.setText(QStringLiteral("kq"), QStringLiteral("缺勤"));
            r.setText(QStringLiteral("memo8"), days + QStringLiteral("天"));
            r.setText(QStringLiteral("jfyf"), jfy + QStringLiteral("年") + jfm + QStringLiteral("月"));
            r.setText(QStringLiteral("memo11"), QStringLiteral("大写:") + ToBigRMB(received));
            r.setText(QStringLiteral("memo12"), yuan(received));
            r.setText(QStringLiteral("memo14"), yuan(total));
            r.setText(QStringLiteral("memo9"), bj);
            r.setText(QStringLiteral("Memo17"), QStringLiteral("单位盖章:") + dwmc);
            QString part[3];
            for (int i = 0; i < lines.size(); ++i) {
                const QString line = lines[i].text(QStringLiteral("jfxm")).trimmed() + QStringLiteral(":") +
                                     lines[i].money(QStringLiteral("sfje")).toPlain() + QStringLiteral("元") +
                                     QStringLiteral("\r\n");
                part[i < 3 ? 0 : (i < 6 ? 1 : 2)] += line;
            }
            r.setText(QStringLiteral("memo1"), part[0]);
            r.setText(QStringLiteral("memo15"), part[1]);
            r.setText(QStringLiteral("memo16"), part[2]);
            if (!notice.isEmpty()) r.setText(QStringLiteral("tz"), notice);
            r.setText(QStringLiteral("memo13"), QStringLiteral("收款人:") + skr);
            r.setText(QStringLiteral("memo3"), QStringLiteral("地址:") + address);
            r.setText(QStringLiteral("memo4"), QStringLiteral("电话:") + dwlxdh);
            r.setText(QStringLiteral("memo6"), QStringLiteral("单号:") + lsh);
        }
        r.bindData(kSource, lines);
        job->receipts << r;
    }
    return true;
}

bool renderReceiptsPdf(Database& db, const QString& lsh, const QString& pdfFile, QString* error) {
    ReceiptJob job;
    if (!prepareReceipts(db, lsh, &job, error)) return false;
    if (job.receipts.isEmpty()) {
        if (error) *error = QStringLiteral("小票号 %1 没有可打印的收费项目。").arg(lsh);
        return false;
    }
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    return report::writePdf(list, pdfFile, error);
}

}  // namespace xm
