#pragma once
// Receipts (小票) of a payment: the paper formats and their templates, the
// scratch table printxp, the print groups and the named fields. The reports
// made here are printed by printxb (src/fees/ui/printxb.h) or written to a PDF.
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/money.h"
#include "report/report.h"

namespace xm {

class Database;
class Row;
class Session;

struct ReceiptPaper {
    QString label;     // as the settings dialog lists it
    QString templ;     // template file, relative to the program folder
};

// The paper formats of a family: vertical roll (print_fx true) or horizontal sheets.
const QVector<ReceiptPaper>& receiptPapers(bool vertical);
// Template of a paper index within a family; empty when the index is outside the list.
QString receiptTemplate(bool vertical, int index);

// The message shown when the paper index has no template.
QString receiptTemplateLostMessage();

// The sum of sfje over the printxp lines of a print group ("1", "2", ...).
Money getprintwzzje(Database& db, const QString& group);

// The receipt reports of payment lsh, one per print group 1..print_zs that has
// lines, filled and ready to paint (from the session's database, settings and
// program folder), and the printer they go to (print_xp,
// blank = the system's default printer). Fills printxp. False with a message
// (for the caption "错误") when the payment does not exist or a template is
// missing; nothing is to be printed then.
struct ReceiptJob {
    QVector<report::Report> receipts;
    QString printer;
};
bool prepareReceipts(Session& session, const QString& lsh, ReceiptJob* job, QString* error);

// What a receipt shows in its template's named fields, for the vertical roll
// and the horizontal sheet templates alike (payments and temporary receipts).
struct ReceiptFace {
    QString dwmc, tel, address, skr;  // the kindergarten and who took the money
    QString logo;                     // picture file (roll only), shown when it exists
    QString lsh, printed;             // receipt number, print time
    QString xm, bj;
    Money total, received, change;    // zje / memo14, ssje / memo11-12, zl (roll)
    QString rollName, rollMonth, rollRemark;  // yemc, jfyf, gg on the roll
    QString rollCash;  // xjzl on the roll: "收现金：800元  找零：80元" (empty: not known)
    // The way of payment (jffs): any way but 现金 is printed, "缴费方式：微信"
    // (in xjzl on the roll, in jffs at the top left of the sheet).
    QString way;
    QString sheetMonth;                       // jfyf on the sheet
    QString sheetDays;                        // memo8 on the sheet (empty: left as it is)
    bool sheetAbsent = false;                 // kq "缺勤" on the sheet
    bool withNotice = false;                  // tz is filled
    QString rollNotice, sheetNotice;          // tz on the roll / on the sheet
};
// Fills the face into r: the roll's fields when vertical, else the sheet's,
// with the lines (jfxm, sfje) three to a block on the sheet.
void fillReceiptFace(report::Report& r, bool vertical, const ReceiptFace& f, const QVector<Row>& lines);

// Writes exactly what printxb prints for lsh into a PDF, one page per receipt.
bool renderReceiptsPdf(Session& session, const QString& lsh, const QString& pdfFile, QString* error);

}  // namespace xm
