#pragma once
// A small writer of Excel 97 (.xls, BIFF8) workbooks with one worksheet:
// an OLE2 compound file holding one "Workbook" stream. Text goes into the
// shared string table as UTF-16; numbers are written as numbers; dates are
// written as text "yyyy-m-d" (a date with a time of day: "yyyy-m-d hh:mm:ss").
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <utility>

namespace xm {

class XlsWriter {
public:
    // BIFF8 limits of one worksheet.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    explicit XlsWriter(const QString& sheetName = QStringLiteral("Sheet1"));

    // Sets one cell (0-based). Value kinds:
    //  - null/invalid or empty text: the cell stays empty;
    //  - int, long long, unsigned, double, float, Money: a number;
    //  - bool: a Boolean cell;
    //  - QDate: text "yyyy-m-d"; QDateTime: "yyyy-m-d" at midnight, else "yyyy-m-d hh:mm:ss";
    //  - anything else: its text.
    // Cells outside the sheet's limits are refused (false).
    bool setCell(int row, int col, const QVariant& value);
    QVariant cell(int row, int col) const;

    int rowCount() const;     // last used row + 1
    int columnCount() const;  // last used column + 1

    // The whole file in memory.
    QByteArray toBytes() const;
    // Writes the file (replacing an existing one only once the new file is
    // complete). On failure returns false and a readable reason in *error.
    bool save(const QString& fileName, QString* error = nullptr) const;

    // How a value is stored (exposed for the grid export and tests).
    static QString dateText(const QDate& d);
    static QString dateTimeText(const QDateTime& dt);

private:
    QString sheetName_;
    // Ordered by (row, column): cells are written in this order.
    std::map<std::pair<int, int>, QVariant> cells_;
    int maxRow_ = -1;
    int maxCol_ = -1;
};

// The BIFF8 Workbook stream of a workbook (no compound file around it) and the
// compound file around a stream; exposed for tests.
namespace xls {
QByteArray compoundFile(const QByteArray& workbookStream);

// Whether a column of this header holds codes that only look like numbers
// (student, receipt, telephone, identity numbers, item codes): such columns
// are written as text so that a spreadsheet keeps them as they are.
bool isCodeHeader(const QString& header);
// The number a shown count or amount stands for ("18", "-12.50", "1,200.00",
// "350.5"); nothing for anything else: text, codes with a leading zero or a
// plus sign, more than 15 digits, exponents, blanks.
std::optional<double> plainNumber(const QString& text);
}

}  // namespace xm
