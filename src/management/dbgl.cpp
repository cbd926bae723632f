#include "management/dbgl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "services/settings.h"
#include "db/sqlhelpers.h"
#include "db/schema.h"
#include "db/database.h"
#include "db/folderlock.h"
#include "db/seatlock.h"
#include "fees/payments.h"

namespace xm {

const QVector<ClearGroup>& clearGroups() {
    static const QVector<ClearGroup> groups = {
        {QStringLiteral("清空幼儿档案信息"), QStringLiteral("全部幼儿档案"), {QStringLiteral("delete from yeda")}},
        {QStringLiteral("清空收费记录信息"), QStringLiteral("全部收费记录（缴费记录、缴费明细、临时收据）"),
         {QStringLiteral("delete from jfjl"), QStringLiteral("delete from jflsb"), QStringLiteral("delete from lssjb")}},
        {QStringLiteral("清空基础资料"), QStringLiteral("全部年级、班级、收费类型和收费项目"),
         {QStringLiteral("delete from nj"), QStringLiteral("delete from bj"), QStringLiteral("delete from sflx"),
          QStringLiteral("delete from sfxm")}},
        {QStringLiteral("清空幼儿考勤信息（新的一年收费开始时需清空上一年度的幼儿考勤信息）"),
         QStringLiteral("全部幼儿十二个月的考勤天数（幼儿档案保留）"),
         {QStringLiteral("update yeda set a1=0,a2=0,a3=0,a4=0,a5=0,a6=0,a7=0,a8=0,a9=0,a10=0,a11=0,a12=0")}},
        {QStringLiteral("清空物品出入库记录"), QStringLiteral("全部物品领用、出库单和入库记录"),
         {QStringLiteral("delete from wplqlsb"), QStringLiteral("delete from templqwpxd"),
          QStringLiteral("delete from addwplog")}},
        {QStringLiteral("清空库存记录"), QStringLiteral("全部库存物品"), {QStringLiteral("delete from kcb")}},
        {QStringLiteral("删除已离园幼儿档案"), QStringLiteral("已离园幼儿的档案（他们的收费记录保留）"),
         {QStringLiteral("delete from yeda where isly=1")}},
        {QStringLiteral("清空临时收费记录"), QStringLiteral("全部临时收据"), {QStringLiteral("delete from lssjb")}},
        {QStringLiteral("清空押金记录"), QStringLiteral("全部押金记录"), {QStringLiteral("delete from yjgl")}},
        {QStringLiteral("清空车辆"), QStringLiteral("全部车辆及其加油记录"),
         {QStringLiteral("delete from clxx"), QStringLiteral("delete from jyjl")}},
    };
    return groups;
}

QString clearQuestion(const QVector<int>& ticked) {
    QString text = QStringLiteral("将要删除以下数据，删除后无法还原：\n");
    for (int i : ticked)
        if (i >= 0 && i < clearGroups().size()) text += QStringLiteral("· ") + clearGroups()[i].what + QLatin1Char('\n');
    return text + QStringLiteral("确定要清空吗？");
}

void clearData(Database& db, const QVector<int>& ticked, const QString& clearedBy) {
    // Not while another seat settles a day or clears data.
    SeatLock lock(db);
    for (int i = 0; i < clearGroups().size(); ++i) {
        if (!ticked.contains(i)) continue;
        for (const QString& sql : clearGroups()[i].statements) {
            // The payments go into the log of deleted payments first, as a
            // deletion one by one does, so that their receipt numbers stay
            // accounted for (their lines go with them).
            if (sql == QLatin1String("delete from jfjl")) deleteAllPayments(db, clearedBy);
            else db.exec(sql);
        }
    }
}

void clearData(FolderLock& folder, Database& db, const QVector<int>& ticked, const QString& clearedBy) {
    const ExclusiveUse use(folder);
    clearData(db, ticked, clearedBy);
}

QVector<Volume> mountedVolumes() {
    QVector<Volume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        out.push_back({s.rootPath(), QString::fromLocal8Bit(s.device()), s.name(),
                       s.isValid() && s.isReady(), s.isReadOnly()});
    return out;
}

namespace {

QString readFlag(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

}  // namespace

bool isRemovableDevice(const QString& device, const QString& sysRoot) {
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    // /dev/disk/by-label/... and the like lead to the device itself.
    const QString dev = QFileInfo(device).isSymLink() ? QFileInfo(device).canonicalFilePath() : device;
    const QString name = QFileInfo(dev).fileName();
    const QString entry = QDir(sysRoot).filePath(QStringLiteral("class/block/") + name);
    if (!QFileInfo::exists(entry)) return false;
    // A partition's directory lies inside its disk's: the flag is the disk's.
    QString node = QFileInfo(entry).canonicalFilePath();
    if (node.isEmpty()) node = entry;
    if (QFileInfo::exists(node + QStringLiteral("/partition"))) node = QFileInfo(node).absolutePath();
    if (readFlag(node + QStringLiteral("/removable")) == QLatin1String("1")) return true;
    // USB drives that call themselves fixed disks are removable all the same.
    return node.contains(QLatin1String("/usb"));
}

QVector<RemovableDrive> removableDrives(const QVector<Volume>& volumes, const QString& sysRoot) {
    QVector<RemovableDrive> out;
    for (const Volume& v : volumes) {
        if (!v.ready || v.readOnly || !isRemovableDevice(v.device, sysRoot)) continue;
        QString root = v.rootPath;
        if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
        out.push_back({root, v.label.isEmpty() ? v.rootPath : v.rootPath + QStringLiteral(" (") + v.label + QStringLiteral(")")});
    }
    return out;
}

void takeRestoredSettings(Database& db, const QString& programFolder) {
    for (const MigrationStep& step : migrationSteps())
        if (step.table == QLatin1String("backconfig") && step.column.isEmpty())
            addtable(db, step.sql, step.table);
    readconfig(db, programFolder);
}

}  // namespace xm
