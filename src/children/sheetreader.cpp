#include "children/sheetreader.h"

#include <freexl.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>
#include <cmath>
#include <map>

namespace xm::children {

namespace {

// Largest file read into memory, and largest part of an .xlsx unpacked; far
// above any class list, low enough to refuse a zip bomb.
constexpr qint64 kMaxFileBytes = 200LL * 1024 * 1024;
constexpr qint64 kMaxPartBytes = 200LL * 1024 * 1024;
// The grid limits of the newest spreadsheet programs.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

QString shortName(const QString& file) { return QFileInfo(file).fileName(); }

[[noreturn]] void notWorkbook(const QString& file) {
    throw SheetError(QStringLiteral("文件“%1”不是Excel工作簿（.xls或.xlsx），没有导入任何数据。").arg(shortName(file)));
}
[[noreturn]] void broken(const QString& file) {
    throw SheetError(QStringLiteral("文件“%1”已损坏，无法读取，没有导入任何数据。").arg(shortName(file)));
}
[[noreturn]] void passworded(const QString& file) {
    throw SheetError(
        QStringLiteral("文件“%1”设有密码保护，无法读取。请在电子表格程序中取消密码并另存后再导入，没有导入任何数据。")
            .arg(shortName(file)));
}

// Cells gathered by (row, column) before the used area is known.
using CellMap = std::map<std::pair<int, int>, SheetCell>;

Sheet usedArea(const CellMap& cells) {
    Sheet s;
    int minRow = INT_MAX, minCol = INT_MAX, maxRow = -1, maxCol = -1;
    for (const auto& [pos, cell] : cells) {
        if (cell.isEmpty()) continue;
        minRow = std::min(minRow, pos.first);
        maxRow = std::max(maxRow, pos.first);
        minCol = std::min(minCol, pos.second);
        maxCol = std::max(maxCol, pos.second);
    }
    if (maxRow < 0) return s;
    s.firstRow = minRow;
    s.firstColumn = minCol;
    s.columnCount = maxCol - minCol + 1;
    s.rows.resize(maxRow - minRow + 1);
    for (auto& r : s.rows) r.resize(s.columnCount);
    for (const auto& [pos, cell] : cells) {
        if (cell.isEmpty()) continue;
        s.rows[pos.first - minRow][pos.second - minCol] = cell;
    }
    return s;
}

SheetCell textCell(const QString& t) {
    SheetCell c;
    if (t.isEmpty()) return c;
    c.kind = SheetCell::Kind::Text;
    c.text = t;
    return c;
}

SheetCell numberCell(double v) {
    SheetCell c;
    c.kind = SheetCell::Kind::Number;
    c.number = v;
    c.text = numberText(v);
    return c;
}

// A spreadsheet date serial as a date, date-time or time cell.
SheetCell serialCell(double serial, bool date1904) {
    SheetCell c;
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return numberCell(serial);
    double days = std::floor(serial);
    qint64 secs = qint64(std::llround((serial - days) * 86400.0));
    if (secs >= 86400) {
        days += 1;
        secs -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(secs));
    if (days == 0 && !date1904) {
        c.kind = SheetCell::Kind::Time;
        c.text = time.toString(QStringLiteral("HH:mm:ss"));
        return c;
    }
    QDate d;
    if (date1904)
        d = QDate(1904, 1, 1).addDays(qint64(days));
    else if (days < 60)
        d = QDate(1899, 12, 31).addDays(qint64(days));  // 1 is 1900-01-01
    else if (days == 60)
        d = QDate(1900, 2, 28);  // the 29 February 1900 the old spreadsheets count
    else
        d = QDate(1899, 12, 30).addDays(qint64(days));
    if (secs == 0) {
        c.kind = SheetCell::Kind::Date;
        c.text = d.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        c.kind = SheetCell::Kind::DateTime;
        c.text = d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    return c;
}

// ------------------------------------------------------------------ .xls

QString freexlText(const char* t) { return t ? QString::fromUtf8(t) : QString(); }

// Whether an Excel 97-2003 workbook is encrypted: its workbook stream starts
// with the BOF record directly followed by a FILEPASS record (0x002F).
bool hasFilePass(const QByteArray& bytes) {
    static const QByteArray bof("\x09\x08", 2);
    for (qsizetype i = bytes.indexOf(bof); i >= 0 && i + 8 <= bytes.size(); i = bytes.indexOf(bof, i + 1)) {
        const int len = quint8(bytes[i + 2]) | (quint8(bytes[i + 3]) << 8);
        if (len != 16 && len != 8) continue;  // BIFF8 / BIFF5 workbook BOF
        const qsizetype next = i + 4 + len;
        if (next + 2 > bytes.size()) return false;
        return quint8(bytes[next]) == 0x2F && quint8(bytes[next + 1]) == 0x00;
    }
    return false;
}

Sheet readXls(const QString& file, const QByteArray& bytes) {
    if (hasFilePass(bytes)) passworded(file);
    const void* h = nullptr;
    const QByteArray name = QFile::encodeName(file);
    const int rc = freexl_open(name.constData(), &h);
    struct Closer {
        const void*& h;
        ~Closer() {
            if (h) freexl_close(h);
        }
    } closer{h};
    if (rc == FREEXL_OK && !h) broken(file);
    if (rc != FREEXL_OK) {
        switch (rc) {
        case FREEXL_FILE_NOT_FOUND:
            throw SheetError(QStringLiteral("无法打开文件“%1”。").arg(shortName(file)));
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            notWorkbook(file);
        case FREEXL_INSUFFICIENT_MEMORY:
            throw SheetError(QStringLiteral("文件“%1”太大，内存不足，没有导入任何数据。").arg(shortName(file)));
        default:
            broken(file);
        }
    }
    unsigned info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) passworded(file);
    unsigned sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) broken(file);
    unsigned rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK || freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
        broken(file);
    CellMap cells;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) broken(file);
            SheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT: cell = numberCell(double(v.value.int_value)); break;
            case FREEXL_CELL_DOUBLE: cell = numberCell(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: cell = textCell(freexlText(v.value.text_value)); break;
            case FREEXL_CELL_DATE:
                cell.kind = SheetCell::Kind::Date;
                cell.text = freexlText(v.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                cell.kind = SheetCell::Kind::DateTime;
                cell.text = freexlText(v.value.text_value);
                break;
            case FREEXL_CELL_TIME:
                cell.kind = SheetCell::Kind::Time;
                cell.text = freexlText(v.value.text_value);
                break;
            default: break;
            }
            if (!cell.isEmpty()) cells[{int(r), int(c)}] = cell;
        }
    }
    return usedArea(cells);
}

// ------------------------------------------------------------------ .xlsx

class Package {
public:
    Package(const QByteArray& bytes, const QString& file) : buffer_(const_cast<QByteArray*>(&bytes)), zip_(&buffer_), file_(file) {
        buffer_.open(QIODevice::ReadOnly);
        if (!zip_.open(QuaZip::mdUnzip)) broken(file_);
    }
    bool has(const QString& part) { return zip_.setCurrentFile(part, QuaZip::csInsensitive); }
    QByteArray read(const QString& part) {
        if (!zip_.setCurrentFile(part, QuaZip::csInsensitive)) broken(file_);
        QuaZipFileInfo64 info;
        if (!zip_.getCurrentFileInfo(&info)) broken(file_);
        if (info.flags & 1) passworded(file_);  // an encrypted entry
        if (qint64(info.uncompressedSize) > kMaxPartBytes)
            throw SheetError(QStringLiteral("文件“%1”太大，没有导入任何数据。").arg(QFileInfo(file_).fileName()));
        QuaZipFile f(&zip_);
        if (!f.open(QIODevice::ReadOnly)) broken(file_);
        QByteArray data;
        data.reserve(qsizetype(info.uncompressedSize));
        char chunk[65536];
        for (;;) {
            const qint64 n = f.read(chunk, sizeof chunk);
            if (n < 0) broken(file_);
            if (n == 0) break;
            data.append(chunk, qsizetype(n));
            if (data.size() > kMaxPartBytes) broken(file_);
        }
        f.close();
        if (f.getZipError() != UNZ_OK) broken(file_);  // checksum mismatch
        return data;
    }

private:
    QBuffer buffer_;
    QuaZip zip_;
    QString file_;
};

// The value of attribute local name of the current element (any prefix).
QString attr(const QXmlStreamReader& x, QLatin1String localName) {
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == localName) return a.value().toString();
    return {};
}

void checkXml(const QXmlStreamReader& x, const QString& file) {
    if (x.hasError()) broken(file);
}

// Text of <si> / <is>: the <t> runs, without phonetic guides (<rPh>).
QString richText(QXmlStreamReader& x) {
    QString out;
    const QString end = x.name().toString();
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0) out += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh")) --phonetic;
            else if (x.name() == end) break;
        }
    }
    return out;
}

QStringList sharedStrings(const QByteArray& xml, const QString& file) {
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si")) out << richText(x);
    }
    checkXml(x, file);
    return out;
}

bool isDateFormatCode(QString code) {
    // Leave out quoted text, escaped characters and [colour]/[locale] parts.
    QString plain;
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            if (c == QLatin1Char('"')) quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) quoted = true;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) ++i;
        else if (c == QLatin1Char('[')) ++bracket;
        else if (c == QLatin1Char(']')) bracket = std::max(0, bracket - 1);
        else if (bracket == 0) plain += c.toLower();
    }
    // Only the first section (positive numbers) decides.
    plain = plain.section(QLatin1Char(';'), 0, 0);
    if (plain == QLatin1String("general")) return false;
    for (QChar c : plain)
        if (c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d') || c == QLatin1Char('h') ||
            c == QLatin1Char('s'))
            return true;
    return false;
}

bool isBuiltinDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// For each cell style index: whether its number format shows a date or time.
QVector<bool> dateStyles(const QByteArray& xml, const QString& file) {
    QHash<int, bool> custom;
    QVector<bool> out;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                custom.insert(attr(x, QLatin1String("numFmtId")).toInt(), isDateFormatCode(attr(x, QLatin1String("formatCode"))));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = attr(x, QLatin1String("numFmtId")).toInt();
                out << (custom.contains(id) ? custom.value(id) : isBuiltinDateFormat(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    checkXml(x, file);
    return out;
}

// "BC12" -> column 54 (0-based) and row 11 (0-based); false when malformed.
bool parseRef(const QString& ref, int* row, int* col) {
    int i = 0, c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > kMaxColumns) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kMaxRows) return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

QString resolvePart(const QString& base, QString target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

Sheet readXlsx(const QByteArray& bytes, const QString& file) {
    Package pkg(bytes, file);
    if (!pkg.has(QStringLiteral("xl/workbook.xml"))) notWorkbook(file);

    // The first sheet of the workbook and the date system.
    QString firstSheetRel;
    bool date1904 = false;
    {
        QXmlStreamReader x(pkg.read(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const QString v = attr(x, QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (x.name() == QLatin1String("sheet") && firstSheetRel.isEmpty()) {
                firstSheetRel = attr(x, QLatin1String("id"));
            }
        }
        checkXml(x, file);
    }
    QString sheetPart;
    if (!firstSheetRel.isEmpty() && pkg.has(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        QXmlStreamReader x(pkg.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
                attr(x, QLatin1String("Id")) == firstSheetRel)
                sheetPart = resolvePart(QStringLiteral("xl"), attr(x, QLatin1String("Target")));
        }
        checkXml(x, file);
    }
    if (sheetPart.isEmpty()) sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!pkg.has(sheetPart)) broken(file);

    const QStringList strings = pkg.has(QStringLiteral("xl/sharedStrings.xml"))
                                    ? sharedStrings(pkg.read(QStringLiteral("xl/sharedStrings.xml")), file)
                                    : QStringList();
    const QVector<bool> dates =
        pkg.has(QStringLiteral("xl/styles.xml")) ? dateStyles(pkg.read(QStringLiteral("xl/styles.xml")), file) : QVector<bool>();

    CellMap cells;
    QXmlStreamReader x(pkg.read(sheetPart));
    int row = -1, col = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = attr(x, QLatin1String("r")).toInt(&ok);
            if (ok && (r < 1 || r > kMaxRows)) broken(file);
            row = ok ? r - 1 : row + 1;
            col = -1;
        } else if (x.name() == QLatin1String("c")) {
            const QString ref = attr(x, QLatin1String("r"));
            int r = row, c = col + 1;
            if (!ref.isEmpty() && !parseRef(ref, &r, &c)) broken(file);
            if (r < 0 || c >= kMaxColumns) broken(file);
            row = r;
            col = c;
            const QString type = attr(x, QLatin1String("t"));
            bool styleOk = false;
            const int style = attr(x, QLatin1String("s")).toInt(&styleOk);
            QString value;
            bool hasValue = false;
            bool hasFormula = false;
            QString formula;
            QString inlineText;
            // Read the cell's children: <v>, <is>, <f>.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("v")) {
                        value = x.readElementText();
                        hasValue = true;
                    } else if (x.name() == QLatin1String("f")) {
                        hasFormula = true;
                        formula = x.readElementText(QXmlStreamReader::SkipChildElements);
                    } else if (x.name() == QLatin1String("is")) {
                        inlineText = richText(x);
                        hasValue = true;
                    } else {
                        x.skipCurrentElement();
                    }
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            // A formula written by a program that does not calculate (a
            // script, a converter) comes without a result, or with an empty
            // one where a text result would say t="str".
            if (hasFormula && (!hasValue || (value.isEmpty() && type != QLatin1String("str") &&
                                             type != QLatin1String("inlineStr")))) {
                SheetCell cell;
                cell.kind = SheetCell::Kind::Formula;
                cell.text = QLatin1Char('=') + formula.trimmed();
                cells[{row, col}] = cell;
                continue;
            }
            if (!hasValue) continue;
            SheetCell cell;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.trimmed().toInt(&ok);
                if (!ok || i < 0 || i >= strings.size()) broken(file);
                cell = textCell(strings[i]);
            } else if (type == QLatin1String("inlineStr")) {
                cell = textCell(inlineText);
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                cell = textCell(value);
            } else if (type == QLatin1String("b")) {
                cell = textCell(value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (type == QLatin1String("d")) {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                if (!dt.isValid()) {
                    cell = textCell(value);
                } else if (dt.time() == QTime(0, 0)) {
                    cell.kind = SheetCell::Kind::Date;
                    cell.text = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
                } else {
                    cell.kind = SheetCell::Kind::DateTime;
                    cell.text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                }
            } else {
                bool ok = false;
                const double v = value.trimmed().toDouble(&ok);
                if (!ok) {
                    cell = textCell(value);
                } else if (styleOk && style >= 0 && style < dates.size() && dates[style]) {
                    cell = serialCell(v, date1904);
                } else {
                    cell = numberCell(v);
                }
            }
            if (!cell.isEmpty()) cells[{row, col}] = cell;
        }
    }
    checkXml(x, file);
    return usedArea(cells);
}

}  // namespace

QString numberText(double v) {
    if (!std::isfinite(v)) return QString::number(v);
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    if (v == std::floor(v) && std::fabs(v) < 1e300) {
        // A whole number of more than 15 digits: its digits as a spreadsheet
        // keeps them (15 significant ones, then zeros), never "1.1e+17".
        const QString e = QString::number(std::fabs(v), 'e', 14);  // "1.10101202001011e+17"
        const int at = int(e.indexOf(QLatin1Char('e')));
        QString digits = e.left(at).remove(QLatin1Char('.'));
        const int exponent = e.mid(at + 1).toInt();
        digits += QString(std::max(0, exponent + 1 - int(digits.size())), QLatin1Char('0'));
        return (v < 0 ? QStringLiteral("-") : QString()) + digits;
    }
    return QString::number(v, 'g', 15);
}

Sheet readFirstSheet(const QString& file) {
    QFile f(file);
    if (!f.exists()) throw SheetError(QStringLiteral("找不到文件“%1”。").arg(file));
    if (!f.open(QIODevice::ReadOnly)) throw SheetError(QStringLiteral("无法打开文件“%1”。").arg(shortName(file)));
    if (f.size() > kMaxFileBytes)
        throw SheetError(QStringLiteral("文件“%1”太大，没有导入任何数据。").arg(shortName(file)));
    const QByteArray head = f.peek(8);
    if (head.isEmpty()) throw SheetError(QStringLiteral("文件“%1”是空的，没有导入任何数据。").arg(shortName(file)));
    static const QByteArray kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    static const QByteArray kZip("PK\x03\x04", 4);
    if (head.startsWith(kOle)) {
        // An encrypted .xlsx is a compound file holding an "EncryptedPackage" stream.
        const QByteArray all = f.readAll();
        QByteArray encryptedName;
        for (char c : QByteArrayLiteral("EncryptedPackage")) encryptedName.append(c).append('\0');
        if (all.contains(encryptedName)) passworded(file);
        f.close();
        return readXls(file, all);
    }
    if (head.startsWith(kZip)) {
        const QByteArray all = f.readAll();
        if (all.size() != f.size()) broken(file);
        return readXlsx(all, file);
    }
    notWorkbook(file);
}

}  // namespace xm::children
