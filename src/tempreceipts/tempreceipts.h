#pragma once
// Temporary receipts (临时收据): one-off charges outside the monthly fees.
// A receipt is a row of lssjb and is booked as a payment at the same time
// (a jfjl row of kind "2" and one jflsb line per charged line) under a receipt
// number of the fee payments' sequence; for a new pupil (新生) the child's
// record is created with it. Also the reusable line sets (收据模板, <name>.ls
// under config/), the list of a period and the printed receipt.
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

#include "common/folders.h"
#include "common/inifile.h"
#include "common/money.h"
#include "db/database.h"
#include "fees/receipt.h"

namespace xm {
class Session;
}

namespace xm::lssj {

inline const QString kNew = QStringLiteral("新生");
inline const QString kOld = QStringLiteral("老生");

struct Line {
    QString content;     // 收费内容
    QString amountText;  // 收费金额 as typed (blank counts as 0)
};

// The amount of a line as typed: blank is 0; nullopt when the text is not a number.
std::optional<Money> lineAmount(const Line& l);
// 应收: the sum of all line amounts (blank and unreadable ones count 0).
Money dueOf(const QVector<Line>& lines);
// 实收 from 应收 and the discount in tenths of tenths (85 = 8.5 折; 0 = none),
// to the cent.
Money receivedFor(Money due, int discountTenths);
// Discount text "8.5" <-> 85; nullopt when outside 0 .. 9.9 or not a number.
std::optional<int> parseDiscount(const QString& text);
QString discountText(int discountTenths);

// The lines that are written: content not blank and amount above 0, in order.
QVector<Line> chargedLines(const QVector<Line>& lines);
// sfnr: every charged line as content + ":" + amount as typed + "元;".
QString sfnrOf(const QVector<Line>& lines);

struct Receipt {
    QString xm;
    QString xb = QStringLiteral("男");
    QDate rq;                  // receipt date
    QString xslb = kNew;       // 新生 / 老生
    QString bj;                // class name
    QString oldxh;             // 老生: the picked child's student number
    QString yesfzh;            // 新生 only: identity number
    QDate csny;                // 新生 only: birth date
    QString sj;                // 新生 only: parent's telephone
    QVector<Line> lines;
    int discountTenths = 0;    // 85 = 8.5 折
    Money ssje;                // 实收 (may be overtyped)
    QString way = QStringLiteral("现金");  // jffs: one of paymentWays()
    QString bz;
    bool saveChild = true;     // 幼儿信息保存到新生班
};

// The checks before saving, in their order; empty when all pass. Messages are
// shown with the caption "操作提示".
QString checkReceipt(const Receipt& r);

struct Saved {
    QString lsh;
    QString xh;
};
// Writes the child (新生 with saveChild), the lssjb row, the jfjl row (djlb "2")
// and every charged jflsb line in one transaction, with the receipt number
// drawn inside it. Throws (DbError or std::exception, nothing kept) when a
// statement fails or a check fails (std::invalid_argument with the message).
// Works on the session's database and announces the new payment (and child).
Saved save(Session& session, const Receipt& r);

// The list of a period (both ends included): 流水号, 姓名, 性别, 折扣, 金额,
// 实收, 日期, 班级, 幼儿类别, 备注 (amounts as stored).
QStringList listHeaders();
QVector<Row> listReceipts(Database& db, const QDate& from, const QDate& to);
// The lines of one receipt: 缴费项目, 缴费金额.
QVector<Row> receiptLines(Database& db, const QString& lsh);
// Whether lsh is the number of a temporary receipt.
bool isTempReceipt(Database& db, const QString& lsh);

// Receipt templates (<name>.ls): the lines with a content, 应收, 折扣, 实收,
// payment method and remark.
struct Template {
    QVector<Line> lines;
    QString due, discount, received;
    QString way = QStringLiteral("现金");  // the way of payment
    QString bz;
};
// Writes t into file; entries of an existing file that t no longer has stay.
// Throws std::runtime_error when the file cannot be written or a line content
// cannot be a key of the file.
void saveTemplate(const QString& file, const Template& t);
// Reads a template file (missing values: discount "0", cash). The way is
// kept as sffs/value (true for 现金, false otherwise, as older files have
// it) and as sffs/fkfs, the way itself, which wins when it names a way.
Template loadTemplate(const QString& file);
// The remembered template (settings lssfmb/value) and where it lives.
QString rememberedTemplate(const IniFile& ini);
void rememberTemplate(IniFile& ini, const QString& name);
QString templateFile(const QString& folder, const QString& name);  // program folder + config/ + name

// The printed receipts of temporary receipt lsh: print_zs copies, each with
// all lines, on the template the print settings choose. False with a message
// (caption "错误") when the receipt does not exist or the template is missing.
// ini: the settings; folders: the program's (templates and logo, the notice
// of the data folder).
bool prepareReceipts(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh, ReceiptJob* job,
                     QString* error);
bool renderReceiptsPdf(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh,
                       const QString& pdfFile, QString* error);
// The bytes an ESC/POS roll printer receives for it (dots across the roll).
bool renderReceiptsEscPos(Database& db, const IniFile& ini, const ProgramFolders& folders, const QString& lsh, int dots,
                          QByteArray* out, QString* error);

}  // namespace xm::lssj
