#pragma once
// The settings edited by the settings dialog (系统设置): what it shows, read
// from the settings file, msg.dat and the mail account, and how "应用设置"
// writes them back, in order, then saves the file into the database copy.
// No widgets here: the dialog fills an XtglValues from its controls.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <stdexcept>

namespace xm {

class IniFile;
class Session;

struct XtglValues {
    // 幼儿园信息 (Registration)
    QString dwmc, dwdz, tel, skr;
    // 邮箱设置: the mailbox name and password in the clear; an empty field
    // keeps the stored (scrambled) value.
    QString emailUser, emailPassword;
    QString pop;
    QString port = QStringLiteral("25");
    // 打印设置
    QString printXp, printQt;
    bool portrait = true;        // 纵向(&P)
    int paperIndex = 0;          // index in the paper list of the orientation
    QString groupCount = QStringLiteral("10");  // 分 N 组打印; empty when none is chosen
    // Receipts straight to an ESC/POS roll printer: 0 system printer, 1 network
    // (escposAddress host:port), 2 local device (escposAddress a device file).
    int printerKind = 0;
    QString escposAddress;
    int escposRoll = 0;          // 58 or 80 (mm); 0 follows the paper format
    bool cashDrawer = false;     // 打开钱箱 after a cash payment
    // 全勤及收费设置
    bool rule1 = true, rule2 = false, rule3 = false;
    QString values1 = QStringLiteral("5"), values2 = QStringLiteral("15"), values3 = QStringLiteral("15");
    QString byfbl = QStringLiteral("0"), je1 = QStringLiteral("0");
    QString notice;              // 小票通知, file msg.dat
    bool attendancePresent = true;  // 出勤 (else 缺勤)
    bool normalCharging = true;     // 正常收费 (else 开学收费)
    // 开始使用月份 (sfms/ksyf, the first day of the month): nothing of an
    // earlier month is owed. Invalid: not set, no such limit.
    QDate startMonth;
    std::array<QString, 12> fullDays;  // 全勤天数 of months 1..12 as the grid shows them
    // 收款设置: the ways of payment the office takes (sfms/fkfs, fees/ways.h),
    // in the order of paymentWays(); empty leaves the stored ones.
    QStringList ways;
    // The collection code printed on the fee notices (收款码, kept in the
    // database for every seat): none leaves the stored one; empty bytes remove it.
    std::optional<QByteArray> collectionCode;
    // 其他设置
    QString look;
    QString voice;               // "男", "女", or empty when neither is chosen
};

// A field that must hold a whole number does not.
class XtglConversionError : public std::runtime_error {
public:
    XtglConversionError(const QString& key, const QString& text);
    QString key;   // "print/print_zs" or "byf/je1"
    QString text;  // what the field held
    // The text shown to the user.
    QString message() const;
};

// What the dialog shows when it opens. A stored mailbox name or password that
// does not unscramble shows as an empty field (so saving keeps it as it is).
XtglValues loadXtgl(const IniFile& ini, const QString& programFolder);

// What "应用设置" writes to the settings file: the keys in the order the dialog
// shows them, then msg.dat and the month grid.
// Throws XtglConversionError when the group count or the yuan per day is not
// a whole number; the keys written before it stay written, nothing after it
// is written. Throws std::runtime_error when msg.dat cannot be written.
void writeXtgl(IniFile& ini, const QString& programFolder, const XtglValues& v);

// The whole of "应用设置" on the process-wide state: writeXtgl, then the
// settings file saved into the database (backconfig), read again, and loadcs;
// then the collection code, when changed, stored in the database.
void saveXtgl(Session& state, const XtglValues& v);

// The receipt logo: copies file over image/logo.jpg of the data folder
// (programFolder), which is used before the shipped one.
// Returns an empty text, or the system's words when the copy failed.
QString replaceLogo(const QString& programFolder, const QString& file);

}  // namespace xm
