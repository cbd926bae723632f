#pragma once
// The set-up assistant of a new kindergarten (设置向导): what each page shows
// to begin with and how it is stored. Each page is stored on its own, through
// the logic the settings dialog and the basic-data screen use, in one
// transaction (settings pages: the settings file, then its copy in the
// database). No widgets here.
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

#include "common/config.h"
#include "management/basicdata.h"
#include "users/passwordchange.h"

namespace xm {

class Database;
class IniFile;
class FolderLock;
class Session;

namespace firststart {

// Offered before the login of a program folder whose database has no child
// and no fee item, whose administrator still has the built-in password, and
// where the assistant has not been finished or closed before.
bool shouldOffer(Database& db, const IniFile& ini);
// Remembers that the assistant was finished or closed (setting setup/done,
// also saved into the database's copy of the settings).
void markDone(Database& db, IniFile& ini, const QString& programFolder);

// ---- 数据存放位置: where the data live (common/folders.h). A new
// kindergarten whose data went into the user's own folder may put them into
// the office-wide folder instead, for every user of the computer, when that
// folder is there for the choice (the package made it and the user is of its
// group) and nobody chose it yet.
// Whether the choice is offered to the session.
bool officeFolderOffer(const Session& s);
// The office-wide folder, as the choice names it.
QString officeFolderName();
// Puts the session's data into the office-wide folder: the mark of the choice
// is written there, the user's own data (just made, holding nothing yet) are
// closed and left, and the office-wide folder is opened (its initial
// database made). Throws (FileError, DbError) with the reason; the session is
// then open on the user's folder as before.
void useOfficeFolder(Session& s);

// ---- 幼儿园信息: the name, address and telephone receipts print, and the
// month the kindergarten starts using the program (开始使用月份, sfms/ksyf:
// no month before it is owed; invalid when not set).
struct UnitInfo {
    QString name, address, telephone;
    QDate startMonth;
};
UnitInfo loadUnit(const IniFile& ini);
void saveUnit(Database& db, IniFile& ini, const QString& programFolder, const UnitInfo& unit);

// ---- 年级和班级: a starting pattern of grades with a number of classes each.
struct GradePlan {
    QString grade;
    int classes = 0;
};
// 托班 1, 小班 2, 中班 2, 大班 2.
QVector<GradePlan> startingGrades();
// The class names of a grade: 小班 → 小一班, 小二班, ...
QStringList classNames(const QString& grade, int count);
struct ClassLine {
    QString grade, name;
};
// The classes of the plans in order.
QVector<ClassLine> classLines(const QVector<GradePlan>& plans);
struct SaveOutcome {
    bool ok = false;
    QString message;  // why not, for the user
    int added = 0;    // rows added
};
// Adds the grades and classes of lines that are not there yet (blank names
// are skipped; what is stored stays), through the basic-data pages, in one
// transaction. A grade comes only with a class of it: a grade set to no class
// is not added.
SaveOutcome saveGradesAndClasses(Database& db, const QVector<ClassLine>& lines);

// ---- 收费项目: the usual fee items, each to be taken or left.
struct FeeLine {
    bool take = true;
    QString name, amount, period;  // amount in yuan as typed
    QString note;                  // "不退费" or "按缺勤退费"
    QVector<bool> months = QVector<bool>(12, true);
};
QVector<FeeLine> usualFeeItems();
// Adds the taken lines whose name is not an item yet (next free two-digit
// codes, for every grade, print group 1) and the periods they name, through
// the basic-data pages, in one transaction.
SaveOutcome saveFeeItems(Database& db, const QVector<FeeLine>& lines);

// ---- 全勤天数: the full-attendance days of each month, the divisor of every
// fee worked out by the day (the settings' [qqts] keys "1".."12").
// The working days (Monday to Friday) of a month.
int workingDays(int year, int month);
// What the page shows: the days stored for a month, otherwise the working
// days of that month in year.
std::array<int, 12> loadFullDays(const IniFile& ini, int year);
// Stores the days (1..31 each) the way the settings dialog does.
void saveFullDays(Database& db, IniFile& ini, const QString& programFolder, const std::array<int, 12>& days);

// ---- 收据打印机.
struct PrinterChoice {
    cfg::ReceiptPrinterKind kind = cfg::ReceiptPrinterKind::System;
    QString systemPrinter;  // a queue name of the system
    QString address;        // host:port or a device file
};
PrinterChoice loadPrinter(const IniFile& ini);
void savePrinter(Database& db, IniFile& ini, const QString& programFolder, const PrinterChoice& choice);
// The bytes of a test slip for an ESC/POS printer (dots across the roll).
QByteArray escposTestSlip(const QString& kindergarten, int dots);
// Sends the test slip to the ESC/POS printer of choice. False with a message.
bool testEscPos(const PrinterChoice& choice, const QString& kindergarten, int dots, QString* error, int timeoutMs = 5000);

// ---- 管理员密码: the password of the user "admin" (rules of passwordchange.h).
NewPassword saveAdminPassword(Database& db, const QString& newPassword, const QString& repeated);

// ---- 数据库密钥: gives the open database a new key of its own (see
// db/dbkey.h) and reopens it under the new key; the settings and their copy
// name it. The program folder is held exclusively meanwhile (folder, the
// program's lock of it). Returns the new key. Throws FileError (FolderBusy
// while another program has the folder's data open); the database is then
// open under its old key as before.
QString giveOwnKey(Database& db, IniFile& ini, const QString& programFolder, FolderLock& folder);

}  // namespace firststart
}  // namespace xm
