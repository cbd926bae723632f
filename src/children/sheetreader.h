#pragma once
// Reads the used area of the first worksheet of a spreadsheet file into text
// cells: Excel 97-2003 workbooks (.xls) through libfreexl and Office Open XML
// workbooks (.xlsx) through QuaZip and an XML stream reader. The kind of file
// is told by its first bytes, not by its name.
#include <QString>
#include <QVector>
#include <stdexcept>

namespace xm::children {

struct SheetCell {
    // Formula: a formula whose result the file does not hold (written by a
    // program that does not calculate); its value is unknown.
    enum class Kind { Empty, Text, Number, Date, DateTime, Time, Formula };
    Kind kind = Kind::Empty;
    // Text: as stored; Number: plain decimal ("13800138000", "2.5");
    // Date: "yyyy-MM-dd"; DateTime: "yyyy-MM-dd HH:mm:ss"; Time: "HH:mm:ss";
    // Formula: "=" and the formula ("=" alone for a shared formula).
    QString text;
    double number = 0;  // the value of a Number cell
    bool isEmpty() const { return kind == Kind::Empty; }
};

struct Sheet {
    // The used area: it starts at the first row and the first column that hold
    // anything. rows[0] is that first row. Every row has columnCount cells.
    QVector<QVector<SheetCell>> rows;
    int columnCount = 0;
    int firstRow = 0;     // 0-based sheet row of rows[0]
    int firstColumn = 0;  // 0-based sheet column of the used area's first column
    // The row number a user sees in a spreadsheet program for rows[i].
    int displayRow(int i) const { return firstRow + i + 1; }
};

// Why a file could not be read; message() is a sentence for the user.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Reads the first worksheet of file. Throws SheetError for a missing or
// unreadable file, a file that is not a workbook, a broken or
// password-protected workbook.
Sheet readFirstSheet(const QString& file);

// A plain decimal text of a number as a spreadsheet shows it in a General
// cell: whole numbers as their digits without decimals (also large ones such
// as telephone or identity numbers: 15 significant digits, then zeros),
// others with up to 15 significant digits and no trailing zeros.
QString numberText(double v);

}  // namespace xm::children
