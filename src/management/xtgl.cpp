#include "management/xtgl.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

#include "services/session.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "common/scramble.h"
#include "services/settings.h"
#include "services/pictures.h"
#include "fees/ways.h"
#include "common/groupfolder.h"

namespace xm {

namespace {

const QString kByf = QStringLiteral("byf");

// The stored mailbox name or password in the clear; empty when nothing is
// stored or the stored text does not unscramble.
QString unscrambled(const IniFile& ini, const QString& stored) {
    if (stored.trimmed().isEmpty()) return {};
    try {
        return Dlah(stored, scramblePassphrase(ini));
    } catch (const ScrambleError&) {
        return {};
    }
}

int wholeNumber(const QString& key, const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw XtglConversionError(key, text);
    return n;
}

}  // namespace

XtglConversionError::XtglConversionError(const QString& k, const QString& t)
    : std::runtime_error(("not a whole number: " + k + "=" + t).toStdString()), key(k), text(t) {}

QString XtglConversionError::message() const { return QStringLiteral("\"%1\" 不是有效的整数。").arg(text); }

XtglValues loadXtgl(const IniFile& ini, const QString& programFolder) {
    XtglValues v;
    v.look = cfg::skinName(ini);
    v.printXp = cfg::printXp(ini);
    v.printQt = cfg::printQt(ini);
    v.dwmc = cfg::dwmc(ini);
    v.dwdz = cfg::dwdz(ini);
    v.tel = cfg::dwlxdh(ini);
    v.skr = cfg::skr(ini);
    v.attendancePresent = cfg::kqfs(ini);
    v.normalCharging = cfg::sfms(ini);
    v.startMonth = cfg::ksyf(ini);
    v.ways = waysInUse(ini);

    v.emailUser = unscrambled(ini, cfg::emailUsernameStored(ini));
    v.emailPassword = unscrambled(ini, cfg::emailUserpawStored(ini));
    v.pop = cfg::emailPop(ini);
    v.port = cfg::emailPort(ini);

    // The choice offers 1 .. 10; another stored number leaves it without a choice.
    const int zs = cfg::printZs(ini, cfg::kPrintZsDialogDefault);
    v.groupCount = zs >= 1 && zs <= 10 ? QString::number(zs) : QString();
    v.portrait = cfg::printFx(ini);
    v.printerKind = static_cast<int>(cfg::receiptPrinterKind(ini));
    v.escposAddress = cfg::escposAddress(ini);
    v.escposRoll = cfg::escposRoll(ini);
    v.cashDrawer = cfg::cashDrawer(ini);
    v.paperIndex = cfg::printW(ini);

    const QString by = cfg::byValuesStored(ini);
    v.voice = by == QStringLiteral("男") || by == QStringLiteral("女") ? by : QString();

    v.values1 = cfg::byfValues1Text(ini);
    v.values2 = cfg::byfValues2Text(ini);
    v.values3 = cfg::byfValues3Text(ini);
    v.je1 = cfg::byfJe1Text(ini);
    v.byfbl = cfg::byfByfblText(ini);
    const cfg::ByfRules rules = cfg::byfRules(cfg::byfType(ini));
    v.rule1 = rules.rule1;
    v.rule2 = rules.rule2;
    v.rule3 = rules.rule3;

    for (int m = 1; m <= 12; ++m)
        v.fullDays[m - 1] = cfg::qqtsText(ini, m);

    QFile notice(resolvePathCI(programFolder, QStringLiteral("msg.dat")));
    if (notice.exists() && notice.open(QIODevice::ReadOnly)) v.notice = IniFile::decode(notice.readAll());
    return v;
}

namespace {
void writeXtglKeys(IniFile& ini, const XtglValues& v) {
    // 1. The unit and the look.
    cfg::setDwmc(ini, v.dwmc);
    cfg::setDwdz(ini, v.dwdz);
    cfg::setDwlxdh(ini, v.tel);
    cfg::setSkr(ini, v.skr);
    cfg::setSkinName(ini, v.look);
    // 2. Modes and paper.
    cfg::setKqfs(ini, v.attendancePresent);
    cfg::setSfms(ini, v.normalCharging);
    // An empty start month reads as none: no limit.
    if (v.startMonth.isValid())
        cfg::setKsyf(ini, v.startMonth);
    else if (cfg::ksyf(ini).isValid())
        ini.writeString(QStringLiteral("sfms"), QStringLiteral("ksyf"), QString());
    // The ways of payment: written when they change, so a file that never
    // named them keeps offering every way.
    if (!v.ways.isEmpty() && v.ways != waysInUse(ini)) setWaysInUse(ini, v.ways);
    cfg::setPrintW(ini, v.paperIndex);
    // 3. The mailbox, scrambled; an empty field keeps the stored value.
    cfg::setEmailUsername(ini, v.emailUser);
    cfg::setEmailUserpaw(ini, v.emailPassword);
    // 4. Server, printers, groups, orientation, voice.
    cfg::setEmailPop(ini, v.pop);
    cfg::setEmailPort(ini, v.port);
    cfg::setPrintXp(ini, v.printXp);
    cfg::setPrintQt(ini, v.printQt);
    cfg::setPrintZs(ini, wholeNumber(QStringLiteral("print/print_zs"), v.groupCount));
    cfg::setPrintFx(ini, v.portrait);
    cfg::setReceiptPrinterKind(ini, static_cast<cfg::ReceiptPrinterKind>(qBound(0, v.printerKind, 2)));
    cfg::setEscposAddress(ini, v.escposAddress.trimmed());
    cfg::setEscposRoll(ini, v.escposRoll == 58 || v.escposRoll == 80 ? v.escposRoll : 0);
    cfg::setCashDrawer(ini, v.cashDrawer);
    cfg::setByValues(ini, v.voice == QStringLiteral("男") ? QStringLiteral("男") : QStringLiteral("女"));
    // 5. Childcare-fee rules.
    ini.writeString(kByf, QStringLiteral("values1"), v.values1);
    ini.writeString(kByf, QStringLiteral("values2"), v.values2);
    ini.writeString(kByf, QStringLiteral("values3"), v.values3);
    ini.writeString(kByf, QStringLiteral("byfbl"), v.byfbl);
    cfg::setByfJe1(ini, wholeNumber(QStringLiteral("byf/je1"), v.je1));
    cfg::setByfType(ini, cfg::byfTypeOf(v.rule1, v.rule2, v.rule3));
    // 6. Full-attendance days as the grid shows them.
    for (int m = 1; m <= 12; ++m) ini.writeString(QStringLiteral("qqts"), QString::number(m), v.fullDays[m - 1]);
}
}  // namespace

void writeXtgl(IniFile& ini, const QString& programFolder, const XtglValues& v) {
    // Every key goes into the file in one safe write: a failure half-way (a
    // full disk) leaves the old file whole and none of the new values held.
    IniFile::Batch batch(ini);
    try {
        writeXtglKeys(ini, v);
    } catch (const XtglConversionError&) {
        batch.commit();  // a value that is no whole number stops after the keys before it
        throw;
    }
    batch.commit();
    // The receipt notice.
    writeFileSafely(resolvePathCI(programFolder, QStringLiteral("msg.dat")), v.notice.toUtf8());
}


void saveXtgl(Session& s, const XtglValues& v) {
    writeXtgl(*s.ini, s.path, v);
    backconfig(*s.db, s.path);
    s.ini->reload();
    loadcs(s);
    if (v.collectionCode) storeKindergartenPicture(*s.db, collectionCodePicture(), *v.collectionCode, s.yfm);
}

QString replaceLogo(const QString& programFolder, const QString& file) {
    const QString target = resolvePathCI(programFolder, QStringLiteral("image/logo.jpg"));
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) return {};
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    const QByteArray bytes = source.readAll();
    makeFolders(QFileInfo(target).absolutePath());
    try {
        writeFileSafely(target, bytes);
    } catch (const FileError& e) {
        return e.message();
    }
    return {};
}

}  // namespace xm
