#include "common/xls.h"

#include "common/safefile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/money.h"

namespace xm {

namespace {

// ---------------------------------------------------------------------------
// Little-endian byte building.

void put8(QByteArray& b, quint8 v) { b.append(char(v)); }
void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
void putDouble(QByteArray& b, double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    put32(b, quint32(bits & 0xFFFFFFFFu));
    put32(b, quint32(bits >> 32));
}
void set32(QByteArray& b, int at, quint32 v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
    b[at + 2] = char((v >> 16) & 0xFF);
    b[at + 3] = char((v >> 24) & 0xFF);
}
QByteArray utf16le(const QString& s) {
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s) put16(b, c.unicode());
    return b;
}

// ---------------------------------------------------------------------------
// BIFF8 records.

constexpr quint16 kBOF = 0x0809, kEOF = 0x000A, kCODEPAGE = 0x0042, kWINDOW1 = 0x003D, kDATEMODE = 0x0022,
                  kFONT = 0x0031, kXF = 0x00E0, kSTYLE = 0x0293, kBOUNDSHEET = 0x0085, kSST = 0x00FC,
                  kCONTINUE = 0x003C, kEXTSST = 0x00FF, kDIMENSIONS = 0x0200, kWINDOW2 = 0x023E,
                  kCOLINFO = 0x007D, kLABELSST = 0x00FD, kNUMBER = 0x0203, kBOOLERR = 0x0205;
constexpr int kMaxRecordData = 8224;
constexpr quint16 kCellXf = 15;  // the one cell format (General)

void record(QByteArray& out, quint16 type, const QByteArray& data) {
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

QByteArray bof(quint16 kind) {
    QByteArray d;
    put16(d, 0x0600);  // BIFF8
    put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put16(d, 0x0DBB);  // build
    put16(d, 0x07CC);  // year
    put32(d, 0);       // file history
    put32(d, 0x0006);  // lowest BIFF version
    return d;
}

QByteArray font() {
    QByteArray d;
    put16(d, 220);     // height in twips (11 pt)
    put16(d, 0);       // attributes
    put16(d, 0x7FFF);  // automatic colour
    put16(d, 400);     // normal weight
    put16(d, 0);       // no super/subscript
    put8(d, 0);        // no underline
    put8(d, 0);        // family
    put8(d, 134);      // GB2312 character set
    put8(d, 0);
    const QString name = QStringLiteral("宋体");
    put8(d, quint8(name.size()));
    put8(d, 1);  // UTF-16
    d.append(utf16le(name));
    return d;
}

QByteArray xf(bool style) {
    QByteArray d;
    put16(d, 0);                          // font 0
    put16(d, 0);                          // format 0 (General)
    put16(d, style ? 0xFFF5 : 0x0001);    // locked; style XF with no parent / cell XF under style 0
    put8(d, 0x20);                        // bottom aligned
    put8(d, 0);                           // no rotation
    put8(d, 0);                           // indent, shrink, reading order
    put8(d, style ? 0xF4 : 0x00);         // attributes in use
    put32(d, 0);                          // borders
    put32(d, 0);                          // border colours, fill pattern
    put16(d, 0x20C0);                     // pattern colours: system foreground/background
    return d;
}

// Width of a text in Excel column units (1/256 of a character): wide
// characters count twice.
int textWidthUnits(const QString& s) {
    int w = 0;
    for (QChar c : s) w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

struct SharedStrings {
    std::vector<QString> list;
    std::unordered_map<QString, quint32> index;
    quint32 refs = 0;
    quint32 add(const QString& s) {
        ++refs;
        auto it = index.find(s);
        if (it != index.end()) return it->second;
        const quint32 i = quint32(list.size());
        list.push_back(s);
        index.emplace(s, i);
        return i;
    }
};

// Appends SST (with CONTINUE records as needed) and EXTSST to the globals
// stream g; positions in EXTSST are absolute within the stream.
void writeSst(QByteArray& g, const SharedStrings& sst) {
    const quint32 n = quint32(sst.list.size());
    const quint32 perBucket = std::max<quint32>(8, (n + 127) / 128);
    struct Bucket { quint32 streamPos; quint16 offset; };
    std::vector<Bucket> buckets;

    QByteArray cur;
    quint16 curType = kSST;
    put32(cur, sst.refs);
    put32(cur, n);
    auto flush = [&] {
        record(g, curType, cur);
        cur.clear();
        curType = kCONTINUE;
    };
    for (quint32 i = 0; i < n; ++i) {
        const QByteArray chars = utf16le(sst.list[i]);
        // A string header is never split from its first character.
        const int headerNeed = 3 + (chars.isEmpty() ? 0 : 2);
        if (cur.size() + headerNeed > kMaxRecordData) flush();
        if (i % perBucket == 0)
            buckets.push_back({quint32(g.size() + 4 + cur.size()), quint16(4 + cur.size())});
        put16(cur, quint16(sst.list[i].size()));
        put8(cur, 0x01);  // UTF-16 characters
        int done = 0;
        while (done < chars.size()) {
            const int room = (kMaxRecordData - cur.size()) & ~1;
            const int take = std::min(room, int(chars.size()) - done);
            cur.append(chars.constData() + done, take);
            done += take;
            if (done < chars.size()) {
                flush();
                put8(cur, 0x01);  // the rest of the string continues as UTF-16
            }
        }
    }
    flush();

    QByteArray ext;
    put16(ext, quint16(perBucket));
    for (const Bucket& b : buckets) {
        put32(ext, b.streamPos);
        put16(ext, b.offset);
        put16(ext, 0);
    }
    record(g, kEXTSST, ext);
}

// ---------------------------------------------------------------------------
// Compound file (OLE2), version 3, 512-byte sectors, regular FAT only.

constexpr quint32 kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC,
                  kNoStream = 0xFFFFFFFF;
constexpr int kSector = 512;
constexpr int kMiniCutoff = 4096;

QByteArray dirEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray e(128, '\0');
    if (type != 0) {
        const QByteArray n = utf16le(name);
        std::memcpy(e.data(), n.constData(), size_t(n.size()));
        e[0x40] = char((n.size() + 2) & 0xFF);  // length with the terminating zero
        e[0x41] = 0;
        e[0x42] = char(type);
        e[0x43] = 1;  // black
    }
    set32(e, 0x44, kNoStream);
    set32(e, 0x48, kNoStream);
    set32(e, 0x4C, type != 0 ? child : kNoStream);
    set32(e, 0x74, type != 0 ? start : 0);
    set32(e, 0x78, type != 0 ? size : 0);
    return e;
}

}  // namespace

namespace xls {

QByteArray compoundFile(const QByteArray& workbookStream) {
    QByteArray stream = workbookStream;
    // Streams below the cut-off would belong in the mini stream; padding keeps
    // the one stream in regular sectors.
    if (stream.size() < kMiniCutoff) stream.append(QByteArray(kMiniCutoff - stream.size(), '\0'));
    const quint32 streamSize = quint32(stream.size());
    const quint32 w = (streamSize + kSector - 1) / kSector;

    // FAT sectors (128 entries each) and DIFAT sectors (127 FAT ids each, past
    // the 109 held in the header) must cover every sector including themselves.
    quint32 f = 1, d = 0;
    for (;;) {
        const quint32 total = w + 1 + f + d;
        const quint32 needF = (total + 127) / 128;
        const quint32 needD = needF > 109 ? (needF - 109 + 126) / 127 : 0;
        if (needF == f && needD == d) break;
        f = needF;
        d = needD;
    }
    const quint32 dirSector = w;
    const quint32 firstFat = w + 1;
    const quint32 firstDif = w + 1 + f;
    const quint32 total = w + 1 + f + d;

    std::vector<quint32> fat(size_t(f) * 128, kFreeSect);
    for (quint32 i = 0; i < w; ++i) fat[i] = i + 1 < w ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (quint32 i = 0; i < f; ++i) fat[firstFat + i] = kFatSect;
    for (quint32 i = 0; i < d; ++i) fat[firstDif + i] = kDifSect;

    QByteArray out;
    out.reserve(int((total + 1) * kSector));
    // Header.
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));  // class id
    put16(out, 0x003E);                // minor version
    put16(out, 0x0003);                // major version 3
    put16(out, 0xFFFE);                // little-endian
    put16(out, 9);                     // 512-byte sectors
    put16(out, 6);                     // 64-byte mini sectors
    out.append(QByteArray(6, '\0'));
    put32(out, 0);                     // directory sectors (0 in version 3)
    put32(out, f);
    put32(out, dirSector);
    put32(out, 0);                     // transaction signature
    put32(out, kMiniCutoff);
    put32(out, kEndOfChain);           // no mini FAT
    put32(out, 0);
    put32(out, d ? firstDif : kEndOfChain);
    put32(out, d);
    for (quint32 i = 0; i < 109; ++i) put32(out, i < f ? firstFat + i : kFreeSect);
    Q_ASSERT(out.size() == kSector);

    // Workbook stream sectors.
    out.append(stream);
    if (stream.size() % kSector) out.append(QByteArray(kSector - stream.size() % kSector, '\0'));
    // Directory.
    out.append(dirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    out.append(dirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize));
    out.append(dirEntry(QString(), 0, 0, 0, 0));
    out.append(dirEntry(QString(), 0, 0, 0, 0));
    // FAT.
    for (quint32 v : fat) put32(out, v);
    // DIFAT.
    for (quint32 i = 0; i < d; ++i) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 idx = 109 + i * 127 + k;
            put32(out, idx < f ? firstFat + idx : kFreeSect);
        }
        put32(out, i + 1 < d ? firstDif + i + 1 : kEndOfChain);
    }
    Q_ASSERT(out.size() == int((total + 1) * kSector));
    return out;
}

}  // namespace xls

// ---------------------------------------------------------------------------

XlsWriter::XlsWriter(const QString& sheetName) : sheetName_(sheetName.left(31)) {
    if (sheetName_.isEmpty()) sheetName_ = QStringLiteral("Sheet1");
}

QString XlsWriter::dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-M-d")); }

QString XlsWriter::dateTimeText(const QDateTime& dt) {
    if (dt.time() == QTime(0, 0)) return dateText(dt.date());
    return dateText(dt.date()) + dt.toString(QStringLiteral(" hh:mm:ss"));
}

bool XlsWriter::setCell(int row, int col, const QVariant& value) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) return false;
    const std::pair<int, int> key{row, col};
    QVariant v;
    if (!value.isValid() || value.isNull()) {
        v = QVariant();
    } else if (value.metaType() == QMetaType::fromType<Money>()) {
        v = value.value<Money>().toDouble();
    } else {
        switch (value.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        case QMetaType::Double: case QMetaType::Float: {
            const double d = value.toDouble();
            v = std::isfinite(d) ? QVariant(d) : QVariant(value.toString());
            break;
        }
        case QMetaType::Bool: v = value.toBool(); break;
        case QMetaType::QDate: v = dateText(value.toDate()); break;
        case QMetaType::QDateTime: v = dateTimeText(value.toDateTime()); break;
        default: v = value.toString(); break;
        }
    }
    if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
        cells_.erase(key);
        return true;
    }
    cells_[key] = v;
    maxRow_ = std::max(maxRow_, row);
    maxCol_ = std::max(maxCol_, col);
    return true;
}

QVariant XlsWriter::cell(int row, int col) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? QVariant() : it->second;
}

int XlsWriter::rowCount() const { return maxRow_ + 1; }
int XlsWriter::columnCount() const { return maxCol_ + 1; }

QByteArray XlsWriter::toBytes() const {
    SharedStrings sst;
    QByteArray cellRecords;
    std::vector<int> widths(size_t(std::max(0, maxCol_ + 1)), 0);
    for (const auto& [pos, v] : cells_) {
        const auto [row, col] = pos;
        QByteArray d;
        put16(d, quint16(row));
        put16(d, quint16(col));
        put16(d, kCellXf);
        if (v.typeId() == QMetaType::Double) {
            putDouble(d, v.toDouble());
            record(cellRecords, kNUMBER, d);
            widths[size_t(col)] = std::max(widths[size_t(col)], int(QString::number(v.toDouble(), 'g', 15).size()));
        } else if (v.typeId() == QMetaType::Bool) {
            put8(d, v.toBool() ? 1 : 0);
            put8(d, 0);  // a Boolean, not an error
            record(cellRecords, kBOOLERR, d);
            widths[size_t(col)] = std::max(widths[size_t(col)], 5);
        } else {
            const QString s = v.toString();
            put32(d, sst.add(s));
            record(cellRecords, kLABELSST, d);
            widths[size_t(col)] = std::max(widths[size_t(col)], textWidthUnits(s));
        }
    }

    // Workbook globals.
    QByteArray g;
    record(g, kBOF, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200);  // UTF-16
        record(g, kCODEPAGE, d);
    }
    {
        QByteArray d;
        put16(d, 0);       // window position
        put16(d, 0);
        put16(d, 0x3A98);  // window size in twips
        put16(d, 0x1E00);
        put16(d, 0x0038);  // horizontal/vertical scroll bars, sheet tabs
        put16(d, 0);       // active sheet
        put16(d, 0);       // first visible tab
        put16(d, 1);       // selected tabs
        put16(d, 0x0258);  // tab bar width ratio
        record(g, kWINDOW1, d);
    }
    {
        QByteArray d;
        put16(d, 0);  // 1900 date system
        record(g, kDATEMODE, d);
    }
    for (int i = 0; i < 4; ++i) record(g, kFONT, font());
    for (int i = 0; i < 15; ++i) record(g, kXF, xf(true));
    record(g, kXF, xf(false));
    {
        QByteArray d;
        put16(d, 0x8000);  // built-in style on XF 0
        put8(d, 0);        // "Normal"
        put8(d, 0xFF);
        record(g, kSTYLE, d);
    }
    const int sheetPosAt = g.size() + 4;  // lbPlyPos, filled in below
    {
        QByteArray d;
        put32(d, 0);
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        put8(d, quint8(sheetName_.size()));
        put8(d, 1);  // UTF-16
        d.append(utf16le(sheetName_));
        record(g, kBOUNDSHEET, d);
    }
    writeSst(g, sst);
    record(g, kEOF, {});
    set32(g, sheetPosAt, quint32(g.size()));

    // The worksheet.
    QByteArray s;
    record(s, kBOF, bof(0x0010));
    for (size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] <= 8) continue;
        QByteArray d;
        put16(d, quint16(c));
        put16(d, quint16(c));
        put16(d, quint16(std::min(widths[c] + 2, 80) * 256));
        put16(d, kCellXf);
        put16(d, 0);
        put16(d, 0);
        record(s, kCOLINFO, d);
    }
    {
        QByteArray d;
        put32(d, 0);
        put32(d, quint32(maxRow_ + 1));
        put16(d, 0);
        put16(d, quint16(maxCol_ + 1));
        put16(d, 0);
        record(s, kDIMENSIONS, d);
    }
    {
        QByteArray d;
        put16(d, 0x06B6);  // grid lines, headers, zeros, outline, selected, default colours
        put16(d, 0);       // top row
        put16(d, 0);       // left column
        put32(d, 64);      // grid line colour: automatic
        put16(d, 0);       // zoom of page break preview
        put16(d, 0);       // zoom of normal view
        put32(d, 0);
        record(s, kWINDOW2, d);
    }
    s.append(cellRecords);
    record(s, kEOF, {});

    return xls::compoundFile(g + s);
}

bool XlsWriter::save(const QString& fileName, QString* error) const {
    // A short write (a full disk) is an error and the old file stays as it was.
    try {
        writeFileSafely(fileName, toBytes());
    } catch (const FileError& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

namespace xls {

bool isCodeHeader(const QString& header) {
    QString h = header;
    h.remove(QRegularExpression(QStringLiteral("\\s")));
    if (h.isEmpty()) return false;
    if (h == QStringLiteral("序号")) return false;  // a running count
    static const char* const words[] = {"号", "电话", "手机", "编码", "代码", "邮编", "码", "证件", "卡", "id", "qq"};
    for (const char* w : words)
        if (h.contains(QString::fromUtf8(w), Qt::CaseInsensitive)) return true;
    return false;
}

std::optional<double> plainNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,2}(,[0-9]{3})+|[1-9][0-9]*)(\\.[0-9]+)?$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || !re.match(t).hasMatch()) return std::nullopt;
    QString digits = t;
    digits.remove(QLatin1Char(','));
    int significant = 0;
    for (QChar c : digits)
        if (c.isDigit()) ++significant;
    if (significant > 15) return std::nullopt;  // beyond what a spreadsheet number holds exactly
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace xls

}  // namespace xm
