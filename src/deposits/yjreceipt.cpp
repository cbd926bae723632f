#include "deposits/yjreceipt.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "services/head.h"
#include "common/inifile.h"

namespace xm::deposits {

namespace {

// 190 x 93 mm, margins 25 mm left/right and 5 mm top/bottom: positions are
// millimetres inside the 140 x 83 mm printable area.
const char kLayout[] = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<report name="yjxp">
  <page width="190" height="93" left="25" top="5" right="25" bottom="5"/>
  <band type="pageheader" height="83">
    <text name="pcount" x="111" y="1" width="21" height="5" font="Arial" size="9" halign="right"></text>
    <text name="dwmc" x="1" y="3" width="140" height="6" size="16" bold="true" halign="center" valign="center"></text>
    <text name="dysj" x="1" y="11.5" width="86" height="4" size="10">打印日期:</text>
    <text name="lsh" x="90" y="11.5" width="50" height="4" size="10"></text>
    <rect x="1.3" y="17.2" width="138" height="60" border-width="0.5"/>
    <text name="xm" x="1.9" y="17.8" width="35" height="4" size="10"></text>
    <line x1="37.4" y1="17.1" x2="37.4" y2="22.6" width="0.2"/>
    <text name="bj" x="38.3" y="17.8" width="52" height="4" size="10"></text>
    <line x1="90.2" y1="17.4" x2="90.2" y2="29.9" width="0.2"/>
    <text name="xh" x="91.5" y="17.8" width="47" height="4" size="10"></text>
    <line x1="1.5" y1="23" x2="139" y2="23" width="0.2"/>
    <text name="jkrq" x="2.2" y="24.4" width="87" height="4" size="10"></text>
    <text name="je" x="91.5" y="24.6" width="47" height="4" size="10"></text>
    <line x1="1.5" y1="30" x2="139" y2="30" width="0.2"/>
    <text name="sm" x="2.4" y="31.4" width="136" height="13" size="10" clip="true"></text>
    <text name="dx" x="2.6" y="46.3" width="135" height="5" size="10" halign="right"></text>
    <line x1="1.3" y1="51.4" x2="139.3" y2="51.4" width="0.2"/>
    <text x="2" y="53" width="37" height="5" size="10">缴款人:</text>
    <text x="41" y="53" width="31" height="5" size="10">收款人:</text>
    <text name="dw" x="73.2" y="53" width="65" height="5" size="10" halign="right"></text>
    <line x1="1.3" y1="58.8" x2="139.3" y2="58.8" width="0.2"/>
    <text name="tz" x="2.2" y="59.8" width="137" height="16" size="9" clip="true"></text>
    <text name="dz" x="1" y="77.6" width="81" height="6" size="10"></text>
    <text name="dh" x="92" y="77.5" width="48" height="6" size="10"></text>
  </band>
</report>
)XML";

QString readNotice(const QString& programFolder, bool* exists) {
    QFile file(resolvePathCI(programFolder, QStringLiteral("msg.dat")));
    *exists = file.exists();
    if (!*exists || !file.open(QIODevice::ReadOnly)) return {};
    return IniFile::decode(file.readAll()).trimmed();
}

// The lines of a deposit's remark. Each event is stored after LF + CR, which
// would print as an empty line before every event: empty lines are left out.
QStringList remarkLines(const QString& bz) {
    QStringList out;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n\r|\n|\r"));
    for (const QString& l : bz.split(breaks))
        if (!l.trimmed().isEmpty()) out << l.trimmed();
    return out;
}

// Whether the remark field shows all its lines within its box.
bool remarkFits(const report::Report& r) {
    for (const report::Page& page : r.layout())
        for (const report::PlacedItem& it : page.items) {
            if (!it.object || it.kind != report::Object::Kind::Text ||
                it.object->name.compare(QLatin1String("sm"), Qt::CaseInsensitive) != 0)
                continue;
            const report::Object& o = *it.object;
            const double line = o.size * 25.4 / 72.0 * o.lineSpacing;
            return it.lines.size() * line <= it.rect.height() - 2 * o.padY + 0.01;
        }
    return true;
}

// Fills the remark so that the taking and refunding lines (the money) are
// always seen: when the whole remark does not fit its box, the clerk's own
// text is put on one line and shortened until the events fit below it.
void setRemark(report::Report* r, const QString& bz) {
    const QStringList lines = remarkLines(bz);
    r->setText(QStringLiteral("sm"), lines.join(QLatin1Char('\n')));
    if (remarkFits(*r)) return;
    static const QRegularExpression event(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}\\s*(入园押金|退押金):"));
    QStringList events, note;
    for (const QString& l : lines) (event.match(l).hasMatch() ? events : note) << l;
    QString text = note.join(QStringLiteral("；"));
    for (;;) {
        QStringList shown = events;
        if (!text.isEmpty()) shown.prepend(text);
        r->setText(QStringLiteral("sm"), shown.join(QLatin1Char('\n')));
        if (text.isEmpty() || remarkFits(*r)) return;
        text.chop(text.endsWith(QStringLiteral("…")) ? 2 : 1);
        if (!text.isEmpty()) text += QStringLiteral("…");
        if (text == QStringLiteral("…")) text.clear();
    }
}

}  // namespace

QByteArray builtInReceiptLayout() { return QByteArray(kLayout); }

bool prepareReceipt(Database& db, IniFile& ini, const ProgramFolders& folders, const QString& lsh, report::Report* r,
                    QString* error) {
    const QString templ = folders.resourceFile(QStringLiteral("prt/yjxp.fr3"));
    if (QFileInfo::exists(templ)) {
        if (!r->load(templ, error)) return false;
    } else if (!r->loadFromData(builtInReceiptLayout(), error)) {
        return false;
    }
    const auto row = db.queryOne(QStringLiteral("select * from yjgl where lsh=?"), {lsh});
    auto text = [&](const char* c) { return row ? row->text(QLatin1String(c)) : QString(); };
    const Money je = row ? row->money(QStringLiteral("je")) : Money();
    const int count = row ? int(row->integer(QStringLiteral("printcount"))) : 0;
    QString date;
    if (row) {
        const QDateTime dt = parseDbDateTime(row->value(QStringLiteral("yjsj")));
        if (dt.isValid())
            date = dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                            : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        else
            date = text("yjsj");
    }
    // The address is read from the settings file at each print.
    ini.reload();
    const QString dwmc = cfg::dwmc(ini);

    r->setText(QStringLiteral("dwmc"), dwmc + QStringLiteral("入园押金收据单"));
    r->setText(QStringLiteral("dysj"), QStringLiteral("打印日期:") + db.clock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    r->setText(QStringLiteral("lsh"), QStringLiteral("单号：YJ") + text("lsh"));
    r->setText(QStringLiteral("xm"), QStringLiteral("姓名：") + text("xm"));
    r->setText(QStringLiteral("bj"), QStringLiteral("班级：") + text("bj"));
    r->setText(QStringLiteral("xh"), QStringLiteral("学号：") + text("xh"));
    r->setText(QStringLiteral("jkrq"), QStringLiteral("收款日期：") + date);
    r->setText(QStringLiteral("je"), QStringLiteral("金额：") + je.toPlain());
    setRemark(r, text("bz"));
    r->setText(QStringLiteral("dx"), QStringLiteral("大写：") + ToBigRMB(je));
    r->setText(QStringLiteral("dw"), QStringLiteral("单位盖章：") + dwmc);
    r->setText(QStringLiteral("pcount"), QStringLiteral("第 %1 次打印").arg(count + 1));
    r->setText(QStringLiteral("dz"), QStringLiteral("地址：") + cfg::dwdz(ini));
    r->setText(QStringLiteral("dh"), QStringLiteral("电话：") + cfg::dwlxdh(ini));
    bool hasNotice = false;
    const QString notice = readNotice(folders.data, &hasNotice);
    if (hasNotice) r->setText(QStringLiteral("tz"), notice);
    return true;
}

int raisePrintCount(Database& db, const QString& lsh) {
    return db.exec(QStringLiteral("update yjgl set printcount=printcount+1 where lsh=?"), {lsh});
}

int printCount(Database& db, const QString& lsh) {
    return db.scalar(QStringLiteral("select printcount from yjgl where lsh=?"), {lsh}).toInt();
}

bool renderReceiptPdf(Database& db, IniFile& ini, const ProgramFolders& folders, const QString& lsh, const QString& pdfFile,
                      QString* error) {
    report::Report r;
    if (!prepareReceipt(db, ini, folders, lsh, &r, error)) return false;
    return report::writePdf(r, pdfFile, error);
}

}  // namespace xm::deposits
