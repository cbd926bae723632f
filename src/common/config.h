#pragma once
// Named access to the keys of the settings file config/Config.ini with their
// defaults, so screens do not repeat section names, key names or defaults.
// Readers take the open settings file (the session's settings()); writers save at once.
#include <QDate>
#include <QString>
#include <QStringList>

#include "common/inifile.h"

namespace xm::cfg {

// ---- Registration: the unit printed on receipts and titles
inline QString dwmc(const IniFile& i) { return i.readString(QStringLiteral("Registration"), QStringLiteral("BindDomain")); }
inline QString dwdz(const IniFile& i) { return i.readString(QStringLiteral("Registration"), QStringLiteral("address")); }
inline QString dwlxdh(const IniFile& i) { return i.readString(QStringLiteral("Registration"), QStringLiteral("tel")); }
inline QString skr(const IniFile& i) { return i.readString(QStringLiteral("Registration"), QStringLiteral("skr")); }
inline void setDwmc(IniFile& i, const QString& v) { i.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), v); }
inline void setDwdz(IniFile& i, const QString& v) { i.writeString(QStringLiteral("Registration"), QStringLiteral("address"), v); }
inline void setDwlxdh(IniFile& i, const QString& v) { i.writeString(QStringLiteral("Registration"), QStringLiteral("tel"), v); }
inline void setSkr(IniFile& i, const QString& v) { i.writeString(QStringLiteral("Registration"), QStringLiteral("skr"), v); }

// ---- email: the sender account (username/userpaw are stored scrambled, see scramble.h)
inline QString emailUsernameStored(const IniFile& i) { return i.readString(QStringLiteral("email"), QStringLiteral("username")); }
inline QString emailUserpawStored(const IniFile& i) { return i.readString(QStringLiteral("email"), QStringLiteral("userpaw")); }
inline QString emailPop(const IniFile& i) { return i.readString(QStringLiteral("email"), QStringLiteral("pop")); }
inline QString emailPort(const IniFile& i) { return i.readString(QStringLiteral("email"), QStringLiteral("port"), QStringLiteral("25")); }
inline void setEmailPop(IniFile& i, const QString& v) { i.writeString(QStringLiteral("email"), QStringLiteral("pop"), v); }
inline void setEmailPort(IniFile& i, const QString& v) { i.writeString(QStringLiteral("email"), QStringLiteral("port"), v); }
// Stores the mailbox name / password scrambled; an empty (after trimming)
// value is not written at all, so the stored one stays. Defined in settings.cpp.
void setEmailUsername(IniFile& i, const QString& plain);
void setEmailUserpaw(IniFile& i, const QString& plain);

// ---- print: receipt printer and paper
inline QString printXp(const IniFile& i) { return i.readString(QStringLiteral("print"), QStringLiteral("print_xp")); }
inline QString printQt(const IniFile& i) { return i.readString(QStringLiteral("print"), QStringLiteral("print_qt")); }
// Number of print groups; the settings dialog shows 10 when the key is missing.
inline int printZs(const IniFile& i, int def = 1) { return i.readInteger(QStringLiteral("print"), QStringLiteral("print_zs"), def); }
constexpr int kPrintZsDialogDefault = 10;
// true = portrait roll paper (纵向), false = landscape sheet (横向).
inline bool printFx(const IniFile& i) { return i.readBool(QStringLiteral("print"), QStringLiteral("print_fx"), true); }
inline int printW(const IniFile& i) { return i.readInteger(QStringLiteral("print"), QStringLiteral("print_w"), 0); }
inline void setPrintXp(IniFile& i, const QString& v) { i.writeString(QStringLiteral("print"), QStringLiteral("print_xp"), v); }
inline void setPrintQt(IniFile& i, const QString& v) { i.writeString(QStringLiteral("print"), QStringLiteral("print_qt"), v); }
inline void setPrintZs(IniFile& i, int v) { i.writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), v); }
inline void setPrintFx(IniFile& i, bool v) { i.writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), v); }
inline void setPrintW(IniFile& i, int v) { i.writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), v); }

// How receipts reach the receipt printer: through the system's print queue, or
// as ESC/POS bytes straight to a thermal roll printer on the network
// (host:port, 9100 by default) or on a local device file (/dev/usb/lp0).
enum class ReceiptPrinterKind { System = 0, EscPosNetwork = 1, EscPosDevice = 2 };
inline ReceiptPrinterKind receiptPrinterKind(const IniFile& i) {
    const int k = i.readInteger(QStringLiteral("print"), QStringLiteral("escpos_kind"), 0);
    return k == 1 ? ReceiptPrinterKind::EscPosNetwork : k == 2 ? ReceiptPrinterKind::EscPosDevice : ReceiptPrinterKind::System;
}
inline void setReceiptPrinterKind(IniFile& i, ReceiptPrinterKind k) {
    i.writeInteger(QStringLiteral("print"), QStringLiteral("escpos_kind"), static_cast<int>(k));
}
inline QString escposAddress(const IniFile& i) { return i.readString(QStringLiteral("print"), QStringLiteral("escpos_addr")); }
inline void setEscposAddress(IniFile& i, const QString& v) { i.writeString(QStringLiteral("print"), QStringLiteral("escpos_addr"), v); }
// Roll width in millimetres: 58 (384 dots) or 80 (576 dots); 0 = follow the
// paper format (POS-58 on a 58 mm roll, everything else on an 80 mm roll).
inline int escposRoll(const IniFile& i) { return i.readInteger(QStringLiteral("print"), QStringLiteral("escpos_roll"), 0); }
inline void setEscposRoll(IniFile& i, int mm) { i.writeInteger(QStringLiteral("print"), QStringLiteral("escpos_roll"), mm); }
// 打开钱箱: pulse the cash drawer on the receipt printer after a cash payment.
inline bool cashDrawer(const IniFile& i) { return i.readBool(QStringLiteral("print"), QStringLiteral("cash_drawer"), false); }
inline void setCashDrawer(IniFile& i, bool v) { i.writeBool(QStringLiteral("print"), QStringLiteral("cash_drawer"), v); }

// The paper formats offered for an orientation; print_w indexes this list.
inline QStringList paperFormats(bool portrait) {
    if (portrait) return {QStringLiteral("POS-58"), QStringLiteral("POS-76")};
    return {QStringLiteral("190 三等份    (纸 宽190mm 高93mm)"), QStringLiteral("190 二等份    (纸 宽190mm 高140mm)"),
            QStringLiteral("241 二等份    (纸 宽241mm 高140mm)"), QStringLiteral("241 三等份    (纸 宽241mm 高93mm)"),
            QStringLiteral("A4纸          (   宽210   高297)")};
}

// ---- by: voice of the spoken amount, "男" or "女"
inline QString byValues(const IniFile& i) { return i.readString(QStringLiteral("by"), QStringLiteral("values"), QStringLiteral("女")); }
inline void setByValues(IniFile& i, const QString& v) { i.writeString(QStringLiteral("by"), QStringLiteral("values"), v); }
// The voice as stored (empty when missing): the settings dialog shows no choice then.
inline QString byValuesStored(const IniFile& i) { return i.readString(QStringLiteral("by"), QStringLiteral("values")); }

// ---- qqts: attendance mode and full-attendance days per calendar month
// true = 出勤 (counts are days present, "全勤"), false = 缺勤 (days absent).
inline bool kqfs(const IniFile& i) { return i.readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true); }
inline void setKqfs(IniFile& i, bool v) { i.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), v); }
// Full-attendance days of month 1..12; the settings dialog shows 24 when missing.
inline int qqts(const IniFile& i, int month, int def = 21) { return i.readInteger(QStringLiteral("qqts"), QString::number(month), def); }
constexpr int kQqtsDialogDefault = 24;
// The days of month 1..12 as the settings dialog shows them (as written).
inline QString qqtsText(const IniFile& i, int month) {
    return i.readString(QStringLiteral("qqts"), QString::number(month), QString::number(kQqtsDialogDefault));
}
inline void setQqts(IniFile& i, int month, int days) { i.writeInteger(QStringLiteral("qqts"), QString::number(month), days); }

// ---- sfms: true = 正常收费, false = 开学收费
inline bool sfms(const IniFile& i) { return i.readBool(QStringLiteral("sfms"), QStringLiteral("values"), true); }
inline void setSfms(IniFile& i, bool v) { i.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), v); }
// sfms/ksyf: the month the kindergarten started using the program ("YYYY-MM"):
// nothing of an earlier month is ever owed. Missing or unreadable: no such limit.
inline QDate ksyf(const IniFile& i) {
    const QDate d = QDate::fromString(i.readString(QStringLiteral("sfms"), QStringLiteral("ksyf")).trimmed(), QStringLiteral("yyyy-M"));
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}
inline void setKsyf(IniFile& i, const QDate& month) {
    i.writeString(QStringLiteral("sfms"), QStringLiteral("ksyf"), month.toString(QStringLiteral("yyyy-MM")));
}
// sfms/fkfs: the ways of payment the office takes, comma-separated ("现金,刷卡,微信");
// shared by every seat. Missing: every way (see fees/ways.h).
inline QString fkfs(const IniFile& i) { return i.readString(QStringLiteral("sfms"), QStringLiteral("fkfs")); }
inline void setFkfs(IniFile& i, const QString& v) { i.writeString(QStringLiteral("sfms"), QStringLiteral("fkfs"), v); }

// ---- byf: childcare fee reductions
inline int byfType(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("type"), 1); }
inline int byfValues1(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("values1"), 0); }
inline int byfValues2(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("values2"), 0); }
inline int byfByfbl(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("byfbl"), 0); }
inline int byfValues3(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("values3"), 0); }
inline int byfJe1(const IniFile& i) { return i.readInteger(QStringLiteral("byf"), QStringLiteral("je1"), 0); }
// What the settings dialog shows for a missing threshold.
constexpr int kByfValues1DialogDefault = 5;
constexpr int kByfValues2DialogDefault = 15;
constexpr int kByfValues3DialogDefault = 15;
// The thresholds and amounts as the settings dialog shows them (as written).
inline QString byfValues1Text(const IniFile& i) { return i.readString(QStringLiteral("byf"), QStringLiteral("values1"), QString::number(kByfValues1DialogDefault)); }
inline QString byfValues2Text(const IniFile& i) { return i.readString(QStringLiteral("byf"), QStringLiteral("values2"), QString::number(kByfValues2DialogDefault)); }
inline QString byfValues3Text(const IniFile& i) { return i.readString(QStringLiteral("byf"), QStringLiteral("values3"), QString::number(kByfValues3DialogDefault)); }
inline QString byfJe1Text(const IniFile& i) { return i.readString(QStringLiteral("byf"), QStringLiteral("je1"), QStringLiteral("0")); }
inline QString byfByfblText(const IniFile& i) { return i.readString(QStringLiteral("byf"), QStringLiteral("byfbl"), QStringLiteral("0")); }
inline void setByfType(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("type"), v); }
inline void setByfValues1(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("values1"), v); }
inline void setByfValues2(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("values2"), v); }
inline void setByfByfbl(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("byfbl"), v); }
inline void setByfValues3(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("values3"), v); }
inline void setByfJe1(IniFile& i, int v) { i.writeInteger(QStringLiteral("byf"), QStringLiteral("je1"), v); }

// The three rules coded in byf/type: 1 rule 1, 2 rule 2, 3 rule 3, 4 rules 1+2, 5 rules 2+3.
struct ByfRules {
    bool rule1 = false, rule2 = false, rule3 = false;
};
inline ByfRules byfRules(int type) {
    switch (type) {
    case 2: return {false, true, false};
    case 3: return {false, false, true};
    case 4: return {true, true, false};
    case 5: return {false, true, true};
    default: return {true, false, false};
    }
}
// The code written for ticked rules (1 also when none is ticked).
inline int byfTypeOf(bool rule1, bool rule2, bool rule3) {
    if (rule1 && rule2) return 4;
    if (rule2 && rule3) return 5;
    if (rule1) return 1;
    if (rule2) return 2;
    if (rule3) return 3;
    return 1;
}

// ---- skin
inline QString skinName(const IniFile& i) { return i.readString(QStringLiteral("skin"), QStringLiteral("name"), QStringLiteral("AlterMetro (internal)")); }
inline void setSkinName(IniFile& i, const QString& v) { i.writeString(QStringLiteral("skin"), QStringLiteral("name"), v); }

// ---- bakdb: backup folder (with a trailing separator) and backup at exit
inline QString defaultBakpath(const QString& programFolder) {
    QString p = programFolder;
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p + QStringLiteral("bakpath/");
}
inline QString bakpath(const IniFile& i, const QString& programFolder) {
    return i.readString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), defaultBakpath(programFolder));
}
inline void setBakpath(IniFile& i, const QString& folder) {
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\'))) f += QLatin1Char('/');
    i.writeString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), f);
}
inline bool autbak(const IniFile& i) { return i.readBool(QStringLiteral("bakdb"), QStringLiteral("autbak"), false); }
// The backup folder as stored (empty when never chosen).
inline QString bakpathStored(const IniFile& i) { return i.readString(QStringLiteral("bakdb"), QStringLiteral("bakpath")); }
inline void setAutbak(IniFile& i, bool v) { i.writeBool(QStringLiteral("bakdb"), QStringLiteral("autbak"), v); }

// ---- user: the last user name that logged in
inline QString lastUsername(const IniFile& i) { return i.readString(QStringLiteral("user"), QStringLiteral("username")); }
inline void setLastUsername(IniFile& i, const QString& v) { i.writeString(QStringLiteral("user"), QStringLiteral("username"), v); }

// ---- lssfmb: the temporary-receipt template last used
inline QString lssfmb(const IniFile& i) { return i.readString(QStringLiteral("lssfmb"), QStringLiteral("value")); }
inline void setLssfmb(IniFile& i, const QString& v) { i.writeString(QStringLiteral("lssfmb"), QStringLiteral("value"), v); }

// ---- setup: the set-up assistant of a first start has been completed
inline bool setupDone(const IniFile& i) { return i.readBool(QStringLiteral("setup"), QStringLiteral("done"), false); }
inline void setSetupDone(IniFile& i, bool v) { i.writeBool(QStringLiteral("setup"), QStringLiteral("done"), v); }

// ---- server: the upgrade server's account, stored scrambled (one key per value)
inline QString upgradeServerStored(const IniFile& i, const QString& key) { return i.readString(QStringLiteral("server"), key); }

// ---- remembered grid column widths: one section per grid, one key per column index
inline int gridColumnWidth(const IniFile& i, const QString& grid, int column, int def) {
    return i.readInteger(grid, QString::number(column), def);
}
inline void setGridColumnWidth(IniFile& i, const QString& grid, int column, int width) {
    i.writeInteger(grid, QString::number(column), width);
}

// ---- db: the database key; crypt: the passphrase of the scrambled mail account.
// dbPassword is the value as stored: an installation's own key is stored
// scrambled (db/scrambled=1); the key itself is databaseKey (db/schema.h).
inline QString dbPassword(const IniFile& i) { return i.readString(QStringLiteral("db"), QStringLiteral("password"), QStringLiteral("wqte")); }
// The key as stored with the default given; whether it is stored scrambled;
// a new key waiting to be taken (scrambled, empty when none).
inline QString dbPasswordStored(const IniFile& i, const QString& def) { return i.readString(QStringLiteral("db"), QStringLiteral("password"), def); }
inline bool dbPasswordScrambled(const IniFile& i) { return i.readBool(QStringLiteral("db"), QStringLiteral("scrambled"), false); }
inline QString dbPasswordPending(const IniFile& i) { return i.readString(QStringLiteral("db"), QStringLiteral("pending")); }
inline QString cryptPassphrase(const IniFile& i) { return i.readString(QStringLiteral("crypt"), QStringLiteral("passphrase"), QStringLiteral("kpdnvrsu")); }

}  // namespace xm::cfg
