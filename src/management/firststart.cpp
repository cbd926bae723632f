#include "management/firststart.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "common/config.h"
#include "common/folders.h"
#include "common/inifile.h"
#include "common/safefile.h"
#include "services/session.h"
#include "services/settings.h"
#include "services/startup.h"
#include "db/database.h"
#include "db/dbkey.h"
#include "db/folderlock.h"
#include "management/xtgl.h"
#include "report/escpos.h"
#include "common/passwordhash.h"

namespace xm::firststart {

namespace {

// Writes settings the way the settings dialog does, then their copy in the
// database: the two together are the page's one transaction.
template <class Change>
void changeSettings(Database& db, IniFile& ini, const QString& programFolder, Change change) {
    XtglValues v = loadXtgl(ini, programFolder);
    change(v);
    writeXtgl(ini, programFolder, v);
    backconfig(db, programFolder);
}

QString chineseNumber(int n) {
    static const QStringList digits = {QString(), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                       QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                       QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九")};
    if (n <= 0) return QString::number(n);
    if (n < 10) return digits[n];
    if (n < 20) return QStringLiteral("十") + digits[n - 10];
    if (n < 100) return digits[n / 10] + QStringLiteral("十") + digits[n % 10];
    return QString::number(n);
}

// A page of basic data to save, and what to say when it is refused without a reason.
struct PageToSave {
    int page;
    const basicdata::GridRows& rows;
    QString refused;
};

// Saves two pages in one transaction: both or neither. out tells which failed
// and why (nothing counted as added then).
SaveOutcome savePages(Database& db, SaveOutcome out, const PageToSave& first, const PageToSave& second,
                      const QString& failed) {
    try {
        Transaction tx(db);
        for (const PageToSave* p : {&first, &second}) {
            const basicdata::SaveResult r = basicdata::savePage(db, p->page, p->rows);
            if (!r.ok) {
                out.message = r.message.isEmpty() ? p->refused : r.message;
                out.added = 0;
                return out;
            }
        }
        tx.commit();
    } catch (const DbError& e) {
        out.message = failed.arg(e.message());
        out.added = 0;
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace

bool shouldOffer(Database& db, const IniFile& ini) {
    if (cfg::setupDone(ini)) return false;
    if (db.exists(QStringLiteral("select 1 from yeda")) || db.exists(QStringLiteral("select 1 from sfxm"))) return false;
    const auto admin = db.queryOne(QStringLiteral("select yfmm from yfb where yfm=?"), {QStringLiteral("admin")});
    return admin && verifyPassword(builtInAdminPassword(), admin->text(QStringLiteral("yfmm")));
}

void markDone(Database& db, IniFile& ini, const QString& programFolder) {
    cfg::setSetupDone(ini, true);
    backconfig(db, programFolder);
}

bool officeFolderOffer(const Session& s) {
    if (!s.db || s.db->isServer()) return false;
    return QDir(s.path) == QDir(userDataFolder()) && officeFolderOffered(officeFolder());
}

QString officeFolderName() { return QDir::toNativeSeparators(QDir(officeFolder()).absolutePath()); }

void useOfficeFolder(Session& s) {
    const QString office = officeFolder();
    const QString own = s.path;
    chooseOfficeFolder(office);
    closeProgram(s);
    try {
        openProgram(s, office);
    } catch (...) {
        // Nothing was made there that anybody uses: the choice is taken back
        // and the user's own data opened again.
        closeProgram(s);
        QFile::remove(office + officeMark());
        openProgram(s, own);
        throw;
    }
}

UnitInfo loadUnit(const IniFile& ini) { return {cfg::dwmc(ini), cfg::dwdz(ini), cfg::dwlxdh(ini), cfg::ksyf(ini)}; }

void saveUnit(Database& db, IniFile& ini, const QString& programFolder, const UnitInfo& unit) {
    changeSettings(db, ini, programFolder, [&unit](XtglValues& v) {
        v.dwmc = unit.name.trimmed();
        v.dwdz = unit.address.trimmed();
        v.tel = unit.telephone.trimmed();
        if (unit.startMonth.isValid()) v.startMonth = QDate(unit.startMonth.year(), unit.startMonth.month(), 1);
    });
}

QVector<GradePlan> startingGrades() {
    return {{QStringLiteral("托班"), 1}, {QStringLiteral("小班"), 2}, {QStringLiteral("中班"), 2}, {QStringLiteral("大班"), 2}};
}

QStringList classNames(const QString& grade, int count) {
    // 小班 → 小一班; a grade not ending in 班 gets 一班, 二班 after its name.
    const QString stem = grade.endsWith(QStringLiteral("班")) ? grade.left(grade.size() - 1) : grade;
    QStringList out;
    for (int i = 1; i <= count; ++i) out << stem + chineseNumber(i) + QStringLiteral("班");
    return out;
}

QVector<ClassLine> classLines(const QVector<GradePlan>& plans) {
    QVector<ClassLine> out;
    for (const GradePlan& p : plans)
        for (const QString& c : classNames(p.grade.trimmed(), p.classes)) out.push_back({p.grade.trimmed(), c});
    return out;
}

SaveOutcome saveGradesAndClasses(Database& db, const QVector<ClassLine>& lines) {
    SaveOutcome out;
    basicdata::GridRows grades = basicdata::loadPage(db, basicdata::Grades);
    basicdata::GridRows classes = basicdata::loadPage(db, basicdata::Classes);
    QStringList gradeNames, classNamesHeld;
    for (const QStringList& r : grades) gradeNames << r.value(0);
    for (const QStringList& r : classes) classNamesHeld << r.value(1);
    for (const ClassLine& l : lines) {
        const QString g = l.grade.trimmed(), c = l.name.trimmed();
        if (g.isEmpty() || c.isEmpty()) continue;
        if (!gradeNames.contains(g)) {
            grades.push_back({g, QString()});
            gradeNames << g;
            ++out.added;
        }
        if (c.isEmpty() || classNamesHeld.contains(c)) continue;
        classes.push_back({g, c, QString()});
        classNamesHeld << c;
        ++out.added;
    }
    return savePages(db, out, {basicdata::Grades, grades, QStringLiteral("年级没有保存成功。")},
                     {basicdata::Classes, classes, QStringLiteral("班级没有保存成功。")},
                     QStringLiteral("年级和班级没有保存成功：%1"));
}

QVector<FeeLine> usualFeeItems() {
    const QString month = QStringLiteral("月");
    const QString keep = QStringLiteral("不退费"), refund = QStringLiteral("按缺勤退费");
    QVector<bool> term(12, false);
    term[2] = term[8] = true;  // March and September
    return {
        {true, QStringLiteral("伙食费"), QStringLiteral("15"), month, refund, QVector<bool>(12, true)},
        {true, QStringLiteral("保育费"), QStringLiteral("800"), month, keep, QVector<bool>(12, true)},
        {false, QStringLiteral("伙食退费"), QStringLiteral("15"), month, refund, QVector<bool>(12, true)},
        {false, QStringLiteral("校车费"), QStringLiteral("150"), month, keep, QVector<bool>(12, true)},
        {false, QStringLiteral("书本费"), QStringLiteral("200"), QStringLiteral("学期"), keep, term},
    };
}

SaveOutcome saveFeeItems(Database& db, const QVector<FeeLine>& lines) {
    SaveOutcome out;
    basicdata::GridRows periods = basicdata::loadPage(db, basicdata::Periods);
    basicdata::GridRows items = basicdata::loadPage(db, basicdata::FeeItems);
    QStringList periodNames, itemNames, codes;
    for (const QStringList& r : periods) periodNames << r.value(0);
    for (const QStringList& r : items) {
        itemNames << r.value(basicdata::FeeName);
        codes << r.value(basicdata::FeeCode);
    }
    int next = 1;
    for (const FeeLine& l : lines) {
        const QString name = l.name.trimmed();
        if (!l.take || name.isEmpty() || itemNames.contains(name)) continue;
        const QString period = l.period.trimmed().isEmpty() ? QStringLiteral("月") : l.period.trimmed();
        if (!periodNames.contains(period)) {
            periods.push_back({period, period == QStringLiteral("月") ? QStringLiteral("每月收取") : QString()});
            periodNames << period;
        }
        QString code;
        do code = QStringLiteral("%1").arg(next++, 2, 10, QLatin1Char('0'));
        while (codes.contains(code));
        codes << code;
        QStringList row{code, name, l.amount.trimmed(), period,
                        l.note.isEmpty() ? QStringLiteral("不退费") : l.note};
        for (int m = 0; m < 12; ++m) row << (l.months.value(m, true) ? QStringLiteral("是") : QStringLiteral("否"));
        row << QStringLiteral("全部年级") << QStringLiteral("1");
        items.push_back(row);
        itemNames << name;
        ++out.added;
    }
    return savePages(db, out, {basicdata::Periods, periods, QStringLiteral("收费周期没有保存成功。")},
                     {basicdata::FeeItems, items, QStringLiteral("收费项目没有保存成功。")},
                     QStringLiteral("收费项目没有保存成功：%1"));
}

int workingDays(int year, int month) {
    const QDate first(year, month, 1);
    if (!first.isValid()) return 0;
    int n = 0;
    for (int d = 0; d < first.daysInMonth(); ++d)
        if (first.addDays(d).dayOfWeek() <= 5) ++n;
    return n;
}

std::array<int, 12> loadFullDays(const IniFile& ini, int year) {
    std::array<int, 12> out{};
    for (int m = 1; m <= 12; ++m) {
        const int stored = cfg::qqts(ini, m, 0);
        out[m - 1] = stored > 0 && stored <= 31 ? stored : workingDays(year, m);
    }
    return out;
}

void saveFullDays(Database& db, IniFile& ini, const QString& programFolder, const std::array<int, 12>& days) {
    changeSettings(db, ini, programFolder, [&days](XtglValues& v) {
        for (int m = 0; m < 12; ++m) v.fullDays[m] = QString::number(std::clamp(days[m], 1, 31));
    });
}

PrinterChoice loadPrinter(const IniFile& ini) {
    return {cfg::receiptPrinterKind(ini), cfg::printXp(ini), cfg::escposAddress(ini)};
}

void savePrinter(Database& db, IniFile& ini, const QString& programFolder, const PrinterChoice& choice) {
    changeSettings(db, ini, programFolder, [&choice](XtglValues& v) {
        v.printerKind = static_cast<int>(choice.kind);
        if (choice.kind == cfg::ReceiptPrinterKind::System)
            v.printXp = choice.systemPrinter.trimmed();
        else
            v.escposAddress = choice.address.trimmed();
    });
}

QByteArray escposTestSlip(const QString& kindergarten, int dots) {
    QImage img(dots, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        QFont f;
        f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
        f.setPixelSize(32);
        p.setFont(f);
        p.drawText(QRect(0, 10, dots, 50), Qt::AlignHCenter, QStringLiteral("打印测试"));
        f.setPixelSize(24);
        p.setFont(f);
        p.drawText(QRect(0, 70, dots, 40), Qt::AlignHCenter,
                   kindergarten.isEmpty() ? QStringLiteral("欣苗幼儿园收费管理软件") : kindergarten);
        p.drawText(QRect(0, 120, dots, 40), Qt::AlignHCenter, QStringLiteral("收据打印机连接正常"));
    }
    const QImage mono = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
    // Index 1 must be black for the printer.
    QImage out = mono;
    if (qGray(mono.color(1)) > qGray(mono.color(0))) {
        out.invertPixels();
        out.setColor(0, qRgb(255, 255, 255));
        out.setColor(1, qRgb(0, 0, 0));
    }
    return escpos::initialise() + escpos::raster(out) + escpos::feedAndCut();
}

bool testEscPos(const PrinterChoice& choice, const QString& kindergarten, int dots, QString* error, int timeoutMs) {
    if (choice.kind == cfg::ReceiptPrinterKind::System) {
        if (error) *error = QStringLiteral("没有选择 ESC/POS 打印机。");
        return false;
    }
    escpos::Destination to;
    to.kind = choice.kind == cfg::ReceiptPrinterKind::EscPosNetwork ? escpos::Destination::Kind::Network
                                                                     : escpos::Destination::Kind::Device;
    to.address = choice.address.trimmed();
    if (to.address.isEmpty()) {
        if (error) *error = QStringLiteral("请填写打印机的地址。");
        return false;
    }
    return escpos::send(to, escposTestSlip(kindergarten, dots), error, timeoutMs);
}

NewPassword saveAdminPassword(Database& db, const QString& newPassword, const QString& repeated) {
    const auto admin = db.queryOne(QStringLiteral("select yfmm from yfb where yfm=?"), {QStringLiteral("admin")});
    if (!admin) return NewPassword::Failed;
    // The rules against the built-in password, which is what the user had.
    return setNewPassword(db, QStringLiteral("admin"), builtInAdminPassword(), newPassword, repeated);
}

QString giveOwnKey(Database& db, IniFile& ini, const QString& programFolder, FolderLock& folder) {
    const ExclusiveUse use(folder);
    const QString file = db.fileName();
    const QString oldKey = db.key();
    const QString newKey = generateDatabaseKey();
    db.close();
    try {
        rekeyDatabaseFile(file, oldKey, newKey, ini);
    } catch (...) {
        db.open(file, oldKey, false);
        throw;
    }
    db.open(file, newKey, false);
    backconfig(db, programFolder);
    return newKey;
}

}  // namespace xm::firststart
