/*
 * Opens an .xls file with freexl and copies every cell of its first worksheet into a map keyed by
 * (row, column). Failure is reported through ok and error instead of throwing, and the handle is
 * closed on every exit path. Callers test ok first, then read cells through at or text.
 */
#pragma once
// Reads an .xls file back with libfreexl, an independent reader, into a
// plain table of cells for the export tests.
#include <freexl.h>

#include <QFile>
#include <QString>
#include <QVariant>
#include <map>
#include <utility>

namespace xm::test {

// ok turns true only after every cell has been read; fields filled before a failure keep their
// values.
struct XlsSheet {
    bool ok = false;
    QString error;
    unsigned rows = 0;
    unsigned short columns = 0;
    int sheets = 0;
    QString sheetName;
    // Only the non-empty cells. Numbers come back as double, text as QString.
    std::map<std::pair<int, int>, QVariant> cells;
    // Cells that were not stored give an invalid QVariant, so text returns an empty string for
    // them.
    QVariant at(int r, int c) const {
        auto it = cells.find({r, c});
        return it == cells.end() ? QVariant() : it->second;
    }
    QString text(int r, int c) const { return at(r, c).toString(); }
};

inline XlsSheet readXls(const QString& file) {
    XlsSheet s;
    const void* h = nullptr;
    const QByteArray name = QFile::encodeName(file);
    int rc = freexl_open(name.constData(), &h);
    if (rc != FREEXL_OK) {
        s.error = QStringLiteral("freexl_open: %1").arg(rc);
        // A handle left set by a failed open is still closed.
        if (h) freexl_close(h);
        return s;
    }
    unsigned info = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &info);
    s.sheets = int(info);
    const char* sheetName = nullptr;
    if (freexl_get_worksheet_name(h, 0, &sheetName) == FREEXL_OK && sheetName) s.sheetName = QString::fromUtf8(sheetName);
    // The size comes from worksheet 0 only, even when sheets counts more.
    if ((rc = freexl_select_active_worksheet(h, 0)) != FREEXL_OK ||
        (rc = freexl_worksheet_dimensions(h, &s.rows, &s.columns)) != FREEXL_OK) {
        s.error = QStringLiteral("worksheet: %1").arg(rc);
        freexl_close(h);
        return s;
    }
    for (unsigned r = 0; r < s.rows; ++r) {
        for (unsigned short c = 0; c < s.columns; ++c) {
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(h, r, c, &v)) != FREEXL_OK) {
                s.error = QStringLiteral("cell %1,%2: %3").arg(r).arg(c).arg(rc);
                freexl_close(h);
                return s;
            }
            QVariant q;
            switch (v.type) {
            // Integers are widened to double, so a numeric cell reads the same however the writer
            // stored it.
            case FREEXL_CELL_INT: q = double(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: q = v.value.double_value; break;
            // Dates and times come back as their text form, not as serial numbers.
            case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME: q = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            if (q.isValid()) s.cells[{int(r), int(c)}] = q;
        }
    }
    freexl_close(h);
    s.ok = true;
    return s;
}

}  // namespace xm::test
