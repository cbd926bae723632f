/*
 * Loads a report template from XML into bands of positioned objects, lets the caller fill named
 * texts and pictures and bind row sets to named data sources, and lays the bands out into pages
 * measured in millimetres. `layout` builds each band once per data row (`buildBand`), shifting
 * objects below any text that grows or shrinks, and stacks the results between repeated page
 * headers and footers. `paintPage` draws a page on any QPainter at k device units per mm, and
 * `paintReports` and `writePdfWith` drive a paged device or a PDF kept in memory, whose ToUnicode
 * maps are then rewritten. Placed items point at the Report's own objects, so pages must not be
 * used after the report is changed, reloaded or destroyed.
 */
#include "report/report.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <algorithm>

#include "common/money.h"
#include "common/safefile.h"
#include "db/database.h"

namespace xm::report {

namespace {

// One point is 1/72 inch, so about 0.3528 mm; a 9 pt font has an em of about 3.175 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
// Where the middle of a CJK or capital glyph sits above the baseline, in ems;
// lines are centred on this so that the line height alone sets the spacing.
constexpr double kGlyphMiddle = 0.37;

// Empty names and the serif CJK names map to the serif CJK fallback, the sans names to the sans
// fallback, matched after trimming and without regard to case; any other family passes through
// unchanged.
QString mappedFamily(const QString& family) {
    static const QStringList serif{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("仿宋"),
                                   QStringLiteral("楷体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")};
    static const QStringList sans{QStringLiteral("黑体"), QStringLiteral("微软雅黑"), QStringLiteral("SimHei"),
                                  QStringLiteral("Microsoft YaHei")};
    const QString f = family.trimmed();
    if (f.isEmpty() || serif.contains(f, Qt::CaseInsensitive)) return QStringLiteral("Noto Serif CJK SC");
    if (sans.contains(f, Qt::CaseInsensitive)) return QStringLiteral("Noto Sans CJK SC");
    return f;
}

// Text measurement happens on a fixed 1200 dpi reference so that the layout
// (line breaks, growth, pages) is the same on every output device.
const QImage& measureDevice() {
    // Built once and shared; a 1×1 image is enough because only its resolution matters to the text
    // layout.
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(47244);
        i.setDotsPerMeterY(47244);
        return i;
    }();
    return img;
}
// 47244 dots per metre divided by 1000 gives 47.244 dots per mm, the same scale as the reference
// image, so mm widths convert straight into its pixels.
constexpr double kMeasureDotsPerMm = 47244.0 / 1000.0;

QFont objectFont(const Object& o) { return resolveFont(o.family, o.size, o.bold, o.italic, o.underline); }

// CRLF is replaced first so it becomes one break rather than two; a lone CR left afterwards
// becomes a break too.
QString normaliseBreaks(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Trailing breaks are dropped, so "a\n\n" gives one line; inner blank paragraphs stay as empty
// lines so blank lines survive. Non-wrapping objects keep each paragraph whole, however wide.
QStringList breakLines(const QString& text, const Object& o, double widthMm) {
    QStringList out;
    QString t = normaliseBreaks(text);
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    if (t.isEmpty()) return out;
    const QFont font = objectFont(o);
    // Clamped to one pixel so padding wider than the box still gives a usable width; a 30 mm box
    // is about 1417 pixels here.
    const double widthPx = std::max(1.0, widthMm * kMeasureDotsPerMm);
    for (const QString& para : t.split(QLatin1Char('\n'))) {
        if (!o.wrap || para.isEmpty()) {
            out << para;
            continue;
        }
        // The layout takes a non-const device pointer; the shared reference image supplies the
        // resolution, making breaks independent of the output device.
        QTextLayout tl(para, font, const_cast<QImage*>(&measureDevice()));
        QTextOption opt;
        // Breaks at spaces when it can, but a word longer than the line is split anywhere instead
        // of running past the box.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        QStringList paraLines;
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(widthPx);
            paraLines << para.mid(line.textStart(), line.textLength());
        }
        tl.endLayout();
        // Every line but the last loses its trailing spaces, so right and centre alignment measure
        // only the visible text; a line holding nothing but spaces is left as it is.
        for (int i = 0; i + 1 < paraLines.size(); ++i) {
            while (!paraLines[i].isEmpty() && paraLines[i].back().isSpace() && paraLines[i].trimmed().size() > 0)
                paraLines[i].chop(1);
        }
        out << paraLines;
    }
    return out;
}

// Line pitch in mm: 9 pt with spacing 1.2 gives 9 × 0.3528 × 1.2 ≈ 3.81 mm.
double lineHeightMm(const Object& o) { return o.size * kMmPerPoint * o.lineSpacing; }

// --- parsing -------------------------------------------------------------

struct Attrs {
    // Holds a reference, so an Attrs must not outlive the attribute list it reads.
    const QXmlStreamAttributes& a;
    QString str(const char* n, const QString& def = {}) const {
        const QString k = QString::fromLatin1(n);
        return a.hasAttribute(k) ? a.value(k).toString() : def;
    }
    // A missing attribute gives the default; an unreadable one also gives the default but records
    // the first such error only, which then stops the parse loop.
    double num(const char* n, double def, QString* err) const {
        const QString k = QString::fromLatin1(n);
        if (!a.hasAttribute(k)) return def;
        bool ok = false;
        const double v = a.value(k).toString().trimmed().toDouble(&ok);
        if (!ok && err && err->isEmpty()) *err = QStringLiteral("属性 %1 不是数字：%2").arg(k, a.value(k).toString());
        return ok ? v : def;
    }
    // Only "true", "1" and "yes" count as set; any other present value, such as "on", gives false
    // rather than the default.
    bool flag(const char* n, bool def) const {
        const QString k = QString::fromLatin1(n);
        if (!a.hasAttribute(k)) return def;
        const QString v = a.value(k).toString().trimmed().toLower();
        return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
    }
};

// Unknown or empty values fall back to left, top and solid without raising an error.
Qt::Alignment parseHAlign(const QString& s) {
    const QString v = s.trimmed().toLower();
    if (v == QLatin1String("center") || v == QLatin1String("centre")) return Qt::AlignHCenter;
    if (v == QLatin1String("right")) return Qt::AlignRight;
    if (v == QLatin1String("justify")) return Qt::AlignJustify;
    return Qt::AlignLeft;
}
Qt::Alignment parseVAlign(const QString& s) {
    const QString v = s.trimmed().toLower();
    if (v == QLatin1String("center") || v == QLatin1String("centre") || v == QLatin1String("middle"))
        return Qt::AlignVCenter;
    if (v == QLatin1String("bottom")) return Qt::AlignBottom;
    return Qt::AlignTop;
}
Qt::PenStyle parseStyle(const QString& s) {
    const QString v = s.trimmed().toLower();
    if (v == QLatin1String("dash")) return Qt::DashLine;
    if (v == QLatin1String("dot")) return Qt::DotLine;
    if (v == QLatin1String("none")) return Qt::NoPen;
    return Qt::SolidLine;
}

// --- layout --------------------------------------------------------------

struct BandInstance {
    // Height after growth and shrink; it can exceed the designed height and is never negative.
    double height = 0;
    QVector<PlacedItem> items;  // relative to the band's top-left corner
};

// Replaces each [field] with the value of that column in the given row. "[Orders.\"Qty\"]" looks
// up Qty: the part after the last dot, quotes removed, matched without case. Unknown fields stay
// verbatim with their brackets, a null value gives nothing, and "money"/"money2" format the raw
// integer through Money. Without a data source the text is returned unchanged, so header
// placeholders stay literal.
QString substitute(const QString& text, const Object& o, const DataSource* ds, int row) {
    if (!ds || !text.contains(QLatin1Char('['))) return text;
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString field = m.captured(1).trimmed();
        const int dot = field.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) field = field.mid(dot + 1);
        field.remove(QLatin1Char('"'));
        const int col = [&] {
            for (int i = 0; i < ds->columns.size(); ++i)
                if (ds->columns[i].compare(field, Qt::CaseInsensitive) == 0) return i;
            return -1;
        }();
        if (col < 0) {
            out += m.captured(0);
        } else {
            const QVariant v = ds->rows[row].value(col);
            if (v.isNull()) {
            } else if (o.format == QLatin1String("money")) {
                out += Money::fromRaw(v.toLongLong()).toPlain();
            } else if (o.format == QLatin1String("money2")) {
                out += Money::fromRaw(v.toLongLong()).toFixed(2);
            } else {
                out += v.toString();
            }
        }
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// Works out where each object lands once texts have grown or shrunk. Example: a 20 mm band, text A
// at 0–10 mm growing by 6 (delta 6), object B at 12–18 mm. For B the nearest row above ends at 10
// and moved 6, and clearing A needs 10 + 6 − 12 = 4, so B shifts by 6; the band's bottom follows B
// (18 + 6 − 20 = 4, row shift 6) and the band becomes 26 mm.
BandInstance buildBand(const Band& band, const DataSource* ds, int row) {
    const int n = band.objects.size();
    struct Work { int index; double top, bottom, delta; QStringList lines; };
    QVector<Work> work;
    work.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Object& o = band.objects[i];
        Work w{i, o.rect.top(), o.rect.bottom(), 0, {}};
        if (o.kind == Object::Kind::Line) {
            w.top = std::min(o.p1.y(), o.p2.y());
            w.bottom = std::max(o.p1.y(), o.p2.y());
        } else if (o.kind == Object::Kind::Text) {
            const QString t = substitute(o.text, o, ds, row);
            w.lines = breakLines(t, o, o.rect.width() - 2 * o.padX);
            const bool empty = t.trimmed().isEmpty();
            // Empty text needs no height at all, padding included, so a shrinkable empty field
            // collapses to zero.
            const double need = empty ? 0 : w.lines.size() * lineHeightMm(o) + 2 * o.padY;
            // Grow only ever enlarges and shrink only ever reduces; with both set the box fits its
            // text exactly.
            if (o.grow && need > o.rect.height()) w.delta = need - o.rect.height();
            if (o.shrink && need < o.rect.height()) w.delta = need - o.rect.height();
        } else if (o.kind == Object::Kind::Picture) {
            // A shrinkable picture with no image collapses completely, so the objects below move
            // up by its full height.
            if (o.shrink && o.image.isNull()) w.delta = -o.rect.height();
        }
        work << w;
    }
    // Sorting by top lets each shift rely only on objects earlier in the list; the stable sort
    // keeps template order among objects with equal tops.
    std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) { return a.top < b.top; });
    // An object follows the row of objects that ends nearest above it: it
    // moves by the largest change (growth or shrink, plus their own move) in
    // that row, and never less than it takes to clear every object above it.
    // The band's bottom follows the same rule.
    QVector<double> shift(work.size(), 0.0);
    // Tolerance in mm so that an object touching the one above counts as below it.
    constexpr double eps = 0.05;
    auto follow = [&](int upto, double top) {
        double nearest = -1e18;
        for (int j = 0; j < upto; ++j)
            if (work[j].bottom <= top + eps) nearest = std::max(nearest, work[j].bottom);
        // Nothing ends above this position, so it stays where it was designed.
        if (nearest < -1e17) return 0.0;
        double s = -1e18, clear = -1e18;
        for (int j = 0; j < upto; ++j) {
            if (work[j].bottom > top + eps) continue;
            const double moved = shift[j] + work[j].delta;
            // s may be negative when the row above shrank, which pulls the object up; clear never
            // lets it overlap anything above.
            if (work[j].bottom >= nearest - eps) s = std::max(s, moved);
            clear = std::max(clear, work[j].bottom + moved - top);
        }
        return std::max(s, clear);
    };
    // In top order each shift uses only shifts already computed for objects above it.
    for (int i = 0; i < work.size(); ++i) shift[i] = follow(i, work[i].top);
    // The band's bottom edge is treated like one more object at the band height.
    const double bandShift = follow(work.size(), band.height);
    BandInstance inst;
    // Clamped at zero; items that still reach lower enlarge it further below.
    inst.height = std::max(0.0, band.height + bandShift);
    for (int i = 0; i < work.size(); ++i) {
        const Object& o = band.objects[work[i].index];
        PlacedItem it;
        it.kind = o.kind;
        it.object = &o;
        it.lines = work[i].lines;
        if (o.kind == Object::Kind::Line) {
            it.p1 = o.p1 + QPointF(0, shift[i]);
            it.p2 = o.p2 + QPointF(0, shift[i]);
            // The rect of a line is rebuilt from its shifted endpoints so the band height covers
            // it.
            it.rect = QRectF(it.p1, it.p2).normalized();
        } else {
            it.rect = QRectF(o.rect.left(), o.rect.top() + shift[i], o.rect.width(),
                             std::max(0.0, o.rect.height() + work[i].delta));
            // Zero-height pictures, rects and texts without lines are left out; a zero-height text
            // with lines is still drawn.
            if (it.rect.height() <= 0 && (o.kind == Object::Kind::Picture || it.lines.isEmpty())) continue;
        }
        inst.items << it;
        inst.height = std::max(inst.height, it.rect.bottom());
    }
    return inst;
}

// Each item is copied and moved from band coordinates to page coordinates; the points move too,
// harmless for non-line items.
void place(Page& page, const BandInstance& inst, double x, double y) {
    for (PlacedItem it : inst.items) {
        it.rect.translate(x, y);
        it.p1 += QPointF(x, y);
        it.p2 += QPointF(x, y);
        page.items << it;
    }
}


// The CJK fonts give the Kangxi and supplementary radicals (U+2E80-U+2FDF) the
// same glyphs as the ideographs they look like, and Qt's PDF writer names each
// glyph by its lowest code point: a copied or extracted "儿" would come out as
// the radical "⼉". This maps every such radical to its ideograph for the fonts
// reports use, so that the PDF's text reads as it was written.
const QHash<uint, uint>& radicalToIdeograph() {
    // For each serif and sans font, regular and bold, records the first ideograph (in the order
    // the ranges are listed) that uses each glyph, then maps every radical drawn with one of those
    // glyphs to it; glyph 0, the missing glyph, is skipped and the first font that maps a radical
    // wins.
    static const QHash<uint, uint> map = [] {
        QHash<uint, uint> m;
        QString ideographs, radicals;
        QVector<uint> ideoCps, radCps;
        for (uint c = 0x4E00; c <= 0x9FFF; ++c) { ideographs += QChar(char16_t(c)); ideoCps << c; }
        for (uint c = 0x3400; c <= 0x4DBF; ++c) { ideographs += QChar(char16_t(c)); ideoCps << c; }
        for (uint c = 0x2E80; c <= 0x2FDF; ++c) { radicals += QChar(char16_t(c)); radCps << c; }
        for (const auto& [family, bold] : {std::pair{QStringLiteral("宋体"), false}, std::pair{QStringLiteral("宋体"), true},
                                           std::pair{QStringLiteral("黑体"), false}, std::pair{QStringLiteral("黑体"), true}}) {
            const QRawFont raw = QRawFont::fromFont(resolveFont(family, 12, bold));
            if (!raw.isValid()) continue;
            const QList<quint32> ig = raw.glyphIndexesForString(ideographs);
            QHash<quint32, uint> firstCp;
            for (int i = 0; i < ig.size() && i < ideoCps.size(); ++i)
                if (ig[i] && !firstCp.contains(ig[i])) firstCp.insert(ig[i], ideoCps[i]);
            const QList<quint32> rg = raw.glyphIndexesForString(radicals);
            for (int i = 0; i < rg.size() && i < radCps.size(); ++i)
                if (rg[i] && !m.contains(radCps[i]) && firstCp.contains(rg[i])) m.insert(radCps[i], firstCp.value(rg[i]));
        }
        // Kangxi radicals the fonts do not share: their compatibility form.
        for (uint c = 0x2F00; c <= 0x2FD5; ++c) {
            if (m.contains(c)) continue;
            const QString n = QString(QChar(char16_t(c))).normalized(QString::NormalizationForm_KC);
            if (n.size() == 1 && n[0].unicode() >= 0x3400) m.insert(c, n[0].unicode());
        }
        return m;
    }();
    return map;
}

// Rewrites the destination code points of the PDF's ToUnicode maps in place
// (same length, so no offset of the file moves).
bool fixToUnicode(QByteArray& pdf) {
    // In bfrange lines the first two hex tokens are sources, in bfchar lines the first one; every
    // later token holding four hex digits is a destination. Control code points other than 0
    // become the space and mapped radicals their ideograph, written back as four upper-case digits
    // at the same spot, so later match offsets in the line and all file offsets stay valid.
    bool changed = false;
    const auto& map = radicalToIdeograph();
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    for (const auto& [begin, end, sources] : {std::tuple{QByteArrayLiteral("beginbfrange"), QByteArrayLiteral("endbfrange"), 2},
                                              std::tuple{QByteArrayLiteral("beginbfchar"), QByteArrayLiteral("endbfchar"), 1}}) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype b = pdf.indexOf(begin, from);
            if (b < 0) break;
            const qsizetype e = pdf.indexOf(end, b);
            if (e < 0) break;
            qsizetype lineStart = b + begin.size();
            while (lineStart < e) {
                qsizetype lineEnd = pdf.indexOf('\n', lineStart);
                if (lineEnd < 0 || lineEnd > e) lineEnd = e;
                // Latin-1 decoding maps each byte to one character, so positions in the string
                // equal byte positions in the PDF.
                const QString line = QString::fromLatin1(pdf.mid(lineStart, lineEnd - lineStart));
                int token = 0;
                auto it = hex.globalMatch(line);
                while (it.hasNext()) {
                    const auto m = it.next();
                    if (token++ < sources || m.capturedLength(1) != 4) continue;
                    const uint cp = m.captured(1).toUInt(nullptr, 16);
                    uint to = 0;
                    if (cp < 0x20 && cp != 0) to = 0x20;  // the space glyph is also the tab's
                    else if (map.contains(cp)) to = map.value(cp);
                    if (!to) continue;
                    const QByteArray rep = QByteArray::number(to, 16).toUpper().rightJustified(4, '0');
                    pdf.replace(lineStart + m.capturedStart(1), 4, rep);
                    changed = true;
                }
                lineStart = lineEnd + 1;
            }
            // Continues after this section; the second marker kind then rescans the file from the
            // start.
            from = e + end.size();
        }
    }
    return changed;
}

}  // namespace

// A non-positive size falls back to 9 pt. Hinting and kerning are turned off so that advance
// widths measured at 1200 dpi scale in proportion on other devices, keeping the layout's line
// breaks valid when drawn.
QFont resolveFont(const QString& family, double pointSize, bool bold, bool italic, bool underline) {
    const QString main = mappedFamily(family);
    QFont f(main);
    f.setFamilies({main, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(pointSize > 0 ? pointSize : 9);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// An out-of-range row or an unknown column gives a null value; the first column whose name matches
// without case is used.
QVariant DataSource::value(int row, const QString& column) const {
    if (row < 0 || row >= rows.size()) return {};
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0) return rows[row].value(i);
    return {};
}

// The report is reset before anything else, so a failed load leaves an empty report that still
// remembers the file name.
bool Report::load(const QString& file, QString* error) {
    *this = Report();
    // Set before parsing so relative picture paths resolve against the template's directory.
    file_ = file;
    QFile f(file);
    if (!f.exists()) {
        if (error) *error = QStringLiteral("报表模板文件不存在：%1").arg(file);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取报表模板文件：%1").arg(file);
        return false;
    }
    QString err;
    const bool ok = loadFromData(f.readAll(), &err);
    file_ = file;
    if (!ok && error) *error = QStringLiteral("报表模板文件格式错误：%1（%2）").arg(file, err);
    return ok;
}

// Keeps the file name across the reset so pictures still find their directory; parsing stops at
// the first error recorded anywhere in the loop.
bool Report::loadFromData(const QByteArray& xml, QString* error) {
    const QString keepFile = file_;
    *this = Report();
    file_ = keepFile;
    QXmlStreamReader r(xml);
    QString err;
    bool sawReport = false;
    Band* band = nullptr;
    const QString baseDir = file_.isEmpty() ? QString() : QFileInfo(file_).absolutePath();
    while (!r.atEnd() && err.isEmpty()) {
        r.readNext();
        // Leaving a band clears the current band, so objects placed after </band> are rejected.
        if (r.isEndElement() && r.name() == QLatin1String("band")) {
            band = nullptr;
            continue;
        }
        if (!r.isStartElement()) continue;
        const QString el = r.name().toString();
        const QXmlStreamAttributes xa = r.attributes();
        const Attrs a{xa};
        if (!sawReport) {
            if (el != QLatin1String("report")) {
                err = QStringLiteral("根元素应为 report");
                break;
            }
            sawReport = true;
            name_ = a.str("name");
            continue;
        }
        if (el == QLatin1String("page")) {
            // Defaults are A4 in mm with 10 mm margins; each side may override the common margin.
            pageSize_ = QSizeF(a.num("width", 210, &err), a.num("height", 297, &err));
            const double m = a.num("margin", 10, &err);
            margins_ = QMarginsF(a.num("left", m, &err), a.num("top", m, &err), a.num("right", m, &err),
                                 a.num("bottom", m, &err));
            // Roll pages get their height from their content (see finishPage in layout).
            roll_ = a.flag("roll", false);
            if (pageSize_.width() <= 0 || pageSize_.height() <= 0) err = QStringLiteral("纸张大小无效");
        } else if (el == QLatin1String("band")) {
            Band b;
            const QString t = a.str("type").trimmed().toLower();
            if (t == QLatin1String("pageheader")) b.type = Band::Type::PageHeader;
            else if (t == QLatin1String("data")) b.type = Band::Type::Data;
            else if (t == QLatin1String("footer")) b.type = Band::Type::Footer;
            else if (t == QLatin1String("pagefooter")) b.type = Band::Type::PageFooter;
            else err = QStringLiteral("未知的区域类型：%1").arg(t);
            b.height = a.num("height", 0, &err);
            b.source = a.str("source").trimmed();
            bands_ << b;
            band = &bands_.back();
        } else if (el == QLatin1String("text") || el == QLatin1String("picture") || el == QLatin1String("line") ||
                   el == QLatin1String("rect")) {
            if (!band) {
                err = QStringLiteral("对象 %1 不在任何区域内").arg(el);
                break;
            }
            Object o;
            o.name = a.str("name").trimmed();
            o.rect = QRectF(a.num("x", 0, &err), a.num("y", 0, &err), a.num("width", 0, &err), a.num("height", 0, &err));
            o.color = QColor(a.str("color", QStringLiteral("#000000")));
            if (el == QLatin1String("text")) {
                o.kind = Object::Kind::Text;
                o.family = a.str("font", QStringLiteral("宋体"));
                o.size = a.num("size", 9, &err);
                o.bold = a.flag("bold", false);
                o.italic = a.flag("italic", false);
                o.underline = a.flag("underline", false);
                o.halign = parseHAlign(a.str("halign"));
                o.valign = parseVAlign(a.str("valign"));
                o.wrap = a.flag("wrap", true);
                o.grow = a.flag("grow", false);
                o.shrink = a.flag("shrink", false);
                o.clip = a.flag("clip", false);
                o.lineSpacing = a.num("line-spacing", 1.2, &err);
                o.padX = a.num("padding-x", 0.3, &err);
                o.padY = a.num("padding-y", 0, &err);
                o.format = a.str("format").trimmed().toLower();
                o.frame = a.str("frame").trimmed().toLower();
                o.frameWidth = a.num("frame-width", 0.2, &err);
                if (xa.hasAttribute(QStringLiteral("fill"))) o.fill = QColor(a.str("fill"));
                // Reads the text of any child elements too and moves the reader past the end tag,
                // so children are never taken for objects.
                o.text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (el == QLatin1String("picture")) {
                o.kind = Object::Kind::Picture;
                // Any value other than "stretch" keeps the aspect ratio.
                o.keepAspect = a.str("fit", QStringLiteral("keep-aspect")).trimmed().toLower() != QLatin1String("stretch");
                o.halign = parseHAlign(a.str("halign", QStringLiteral("center")));
                o.valign = parseVAlign(a.str("valign", QStringLiteral("center")));
                o.shrink = a.flag("shrink", false);
                const QString pic = a.str("file");
                // A picture that fails to load leaves a null image: nothing is drawn, and a
                // shrinkable one collapses.
                if (!pic.isEmpty()) o.image.load(QFileInfo(pic).isRelative() && !baseDir.isEmpty() ? baseDir + '/' + pic : pic);
            } else if (el == QLatin1String("line")) {
                o.kind = Object::Kind::Line;
                o.p1 = QPointF(a.num("x1", 0, &err), a.num("y1", 0, &err));
                o.p2 = QPointF(a.num("x2", 0, &err), a.num("y2", 0, &err));
                // For lines, "width" is the pen width, so the rect read above is replaced by the
                // box of the endpoints.
                o.rect = QRectF(o.p1, o.p2).normalized();
                o.penWidth = a.num("width", 0.2, &err);
                o.penStyle = parseStyle(a.str("style"));
            } else {
                o.kind = Object::Kind::Rect;
                o.penWidth = a.num("border-width", 0.2, &err);
                o.penStyle = parseStyle(a.str("style"));
                if (xa.hasAttribute(QStringLiteral("fill"))) o.fill = QColor(a.str("fill"));
            }
            band->objects << o;
        } else {
            err = QStringLiteral("未知的元素：%1").arg(el);
        }
    }
    // A reader error is reported with its line number only when no earlier error was recorded.
    if (err.isEmpty() && r.hasError()) err = r.errorString() + QStringLiteral("，第 %1 行").arg(r.lineNumber());
    if (err.isEmpty() && !sawReport) err = QStringLiteral("没有 report 元素");
    if (!err.isEmpty()) {
        *this = Report();
        file_ = keepFile;
        if (error) *error = err;
        return false;
    }
    return true;
}

// Objects without a name never match, whatever is asked for.
bool Report::hasObject(const QString& name) const {
    for (const Band& b : bands_)
        for (const Object& o : b.objects)
            if (!o.name.isEmpty() && o.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Sets every text object of that name, matched without case, and reports whether any was found.
bool Report::setText(const QString& name, const QString& text) {
    bool any = false;
    for (Band& b : bands_)
        for (Object& o : b.objects)
            if (o.kind == Object::Kind::Text && o.name.compare(name, Qt::CaseInsensitive) == 0) {
                o.text = text;
                any = true;
            }
    return any;
}

QString Report::text(const QString& name) const {
    for (const Band& b : bands_)
        for (const Object& o : b.objects)
            if (o.kind == Object::Kind::Text && o.name.compare(name, Qt::CaseInsensitive) == 0) return o.text;
    return {};
}

// Fails before looking for the object when the file is missing or not a readable image.
bool Report::setPicture(const QString& name, const QString& file) {
    if (!QFileInfo::exists(file)) return false;
    QImage img(file);
    if (img.isNull()) return false;
    return setPicture(name, img);
}

bool Report::setPicture(const QString& name, const QImage& image) {
    bool any = false;
    for (Band& b : bands_)
        for (Object& o : b.objects)
            if (o.kind == Object::Kind::Picture && o.name.compare(name, Qt::CaseInsensitive) == 0) {
                o.image = image;
                any = true;
            }
    return any;
}

// A source of the same name, ignoring case, is replaced; otherwise the data is appended.
void Report::bindData(const QString& source, const DataSource& data) {
    for (auto& p : data_)
        if (p.first.compare(source, Qt::CaseInsensitive) == 0) {
            p.second = data;
            return;
        }
    data_.append({source, data});
}

// Column names come from the first row, and every row is read by position; no rows gives a source
// with no columns.
void Report::bindData(const QString& source, const QVector<Row>& rows) {
    DataSource ds;
    if (!rows.isEmpty()) ds.columns = rows.first().columns();
    ds.rows.reserve(rows.size());
    for (const Row& row : rows) {
        QVector<QVariant> v;
        v.reserve(row.size());
        for (int i = 0; i < row.size(); ++i) v << row.value(i);
        ds.rows << v;
    }
    bindData(source, ds);
}

void Report::bindQuery(const QString& source, Database& db, const QString& sql, const QVariantList& params) {
    bindData(source, db.query(sql, params));
}

// The pointer refers into data_ and is valid only until data_ changes.
const DataSource* Report::source(const QString& name) const {
    for (const auto& p : data_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) return &p.second;
    return nullptr;
}

int Report::rowCount(const QString& source) const {
    const DataSource* ds = this->source(source);
    return ds ? ds->rows.size() : 0;
}

// Page headers and footers are built once without data (their placeholders stay literal) and
// repeated on every page. Data bands repeat once per row of their source, or once when they name
// none; a source that was never bound gives zero rows and the band vanishes. Footer bands appear
// once, in template order.
QVector<Page> Report::layout() const {
    QVector<Page> pages;
    const double left = margins_.left();
    const double top = margins_.top();
    const double pageBottom = pageSize_.height() - margins_.bottom();

    QVector<BandInstance> headers, pageFooters;
    for (const Band& b : bands_) {
        if (b.type == Band::Type::PageHeader) headers << buildBand(b, nullptr, 0);
        if (b.type == Band::Type::PageFooter) pageFooters << buildBand(b, nullptr, 0);
    }
    double footerHeight = 0;
    for (const auto& f : pageFooters) footerHeight += f.height;

    Page page;
    double y = top;
    bool bodyOnPage = false;
    auto startPage = [&] {
        page = Page();
        page.size = pageSize_;
        y = top;
        bodyOnPage = false;
        for (const auto& h : headers) {
            place(page, h, left, y);
            y += h.height;
        }
    };
    auto finishPage = [&] {
        // On cut pages footers sit at the bottom: A4 297 mm, 10 mm bottom margin and 15 mm of
        // footers start them at 272 mm. On a roll they follow the body directly.
        double fy = roll_ ? y : pageBottom - footerHeight;
        for (const auto& f : pageFooters) {
            place(page, f, left, fy);
            fy += f.height;
        }
        // Roll pages end below the last content plus the bottom margin.
        if (roll_) page.size.setHeight(std::max(fy, y) + margins_.bottom());
        pages << page;
    };
    auto body = [&](const BandInstance& inst) {
        // A break only happens when the page already holds body content, so a band taller than the
        // page still lands on a fresh page instead of breaking forever.
        if (!roll_ && bodyOnPage && y + inst.height > pageBottom - footerHeight + 1e-6) {
            finishPage();
            startPage();
        }
        place(page, inst, left, y);
        y += inst.height;
        bodyOnPage = true;
    };

    startPage();
    for (const Band& b : bands_) {
        if (b.type == Band::Type::Data) {
            if (b.source.isEmpty()) {
                body(buildBand(b, nullptr, 0));
                continue;
            }
            const DataSource* ds = source(b.source);
            const int n = ds ? ds->rows.size() : 0;
            for (int i = 0; i < n; ++i) body(buildBand(b, ds, i));
        } else if (b.type == Band::Type::Footer) {
            body(buildBand(b, nullptr, 0));
        }
    }
    finishPage();
    return pages;
}

// k is device units per mm; every item is drawn in page order with its mm coordinates scaled by k.
void paintPage(QPainter& p, const Page& page, double k) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto dev = [k](const QRectF& r) { return QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k); };
    for (const PlacedItem& it : page.items) {
        const Object& o = *it.object;
        switch (it.kind) {
        case Object::Kind::Text: {
            // The fill goes down first so the text and frame stay on top of it.
            if (o.fill.isValid()) p.fillRect(dev(it.rect), o.fill);
            if (!it.lines.isEmpty()) {
                const QFont font = objectFont(o);
                p.setFont(font);
                p.setPen(o.color);
                // Metrics are taken on the real device, and widths are divided by k back to mm for
                // alignment.
                const QFontMetricsF fm(font, p.device());
                const double em = o.size * kMmPerPoint;
                const double lh = lineHeightMm(o);
                const QRectF inner = it.rect.adjusted(o.padX, o.padY, -o.padX, -o.padY);
                const double block = it.lines.size() * lh;
                double y0 = inner.top();
                // A block taller than the box overflows evenly when centred, and upward when
                // bottom-aligned.
                if (o.valign & Qt::AlignVCenter) y0 = inner.top() + (inner.height() - block) / 2;
                else if (o.valign & Qt::AlignBottom) y0 = inner.bottom() - block;
                if (o.clip) {
                    p.save();
                    p.setClipRect(dev(it.rect));
                }
                for (int i = 0; i < it.lines.size(); ++i) {
                    const QString& line = it.lines[i];
                    const double w = fm.horizontalAdvance(line) / k;
                    double x = inner.left();
                    if (o.halign & Qt::AlignHCenter) x = inner.left() + (inner.width() - w) / 2;
                    else if (o.halign & Qt::AlignRight) x = inner.right() - w;
                    // Line i is centred in its slot and the baseline sits below the centre by the
                    // glyph middle: at 9 pt, lh 3.81 and em 3.175, the first baseline is y0 +
                    // 1.905 + 1.175 ≈ y0 + 3.08 mm.
                    const double baseline = y0 + i * lh + lh / 2 + kGlyphMiddle * em;
                    // Digits right after a Latin letter (a number such as
                    // YJ20150001) are drawn as a text of their own: shaped
                    // as part of the Latin word the CJK fonts give them glyph
                    // variants that a PDF cannot name, and the number would
                    // be missing from the file's text (and from a search).
                    int from = 0;
                    // A segment ends at each digit that follows an ASCII letter, and at the line's
                    // end. "YJ2015" draws "YJ", then "2015" shifted by the advance of "YJ"; later
                    // digits follow a digit and cause no further split.
                    for (int c = 1; c <= line.size(); ++c) {
                        if (c < line.size() && !(line[c].isDigit() && line[c - 1].unicode() < 0x80 && line[c - 1].isLetter()))
                            continue;
                        const double dx = from == 0 ? 0 : fm.horizontalAdvance(line.left(from)) / k;
                        p.drawText(QPointF((x + dx) * k, baseline * k), line.mid(from, c - from));
                        from = c;
                    }
                }
                if (o.clip) p.restore();
            }
            if (!o.frame.isEmpty()) {
                QPen pen(o.color);
                // The pen is at least one device unit wide so thin frames never disappear.
                pen.setWidthF(std::max(1.0, o.frameWidth * k));
                p.setPen(pen);
                const QRectF r = dev(it.rect);
                // "all" draws four sides; otherwise each of the letters l, t, r and b in the value
                // draws its side, so "tb" gives top and bottom rules.
                const bool all = o.frame == QLatin1String("all");
                if (all || o.frame.contains(QLatin1Char('l'))) p.drawLine(r.topLeft(), r.bottomLeft());
                if (all || o.frame.contains(QLatin1Char('t'))) p.drawLine(r.topLeft(), r.topRight());
                if (all || o.frame.contains(QLatin1Char('r'))) p.drawLine(r.topRight(), r.bottomRight());
                if (all || o.frame.contains(QLatin1Char('b'))) p.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case Object::Kind::Picture: {
            if (o.image.isNull()) break;
            QRectF target = it.rect;
            // The image is scaled to fit inside the box and aligned in it; stretch or a zero-sized
            // image fills the whole box.
            if (o.keepAspect && o.image.width() > 0 && o.image.height() > 0) {
                const QSizeF s = QSizeF(o.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
                double x = target.left(), y = target.top();
                if (o.halign & Qt::AlignHCenter) x += (target.width() - s.width()) / 2;
                else if (o.halign & Qt::AlignRight) x += target.width() - s.width();
                if (o.valign & Qt::AlignVCenter) y += (target.height() - s.height()) / 2;
                else if (o.valign & Qt::AlignBottom) y += target.height() - s.height();
                target = QRectF(QPointF(x, y), s);
            }
            p.drawImage(dev(target), o.image);
            break;
        }
        case Object::Kind::Line: {
            QPen pen(o.color);
            pen.setWidthF(std::max(1.0, o.penWidth * k));
            pen.setStyle(o.penStyle);
            // Flat caps keep the line exactly between its endpoints, so joining rules do not
            // overrun.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(QPointF(it.p1.x() * k, it.p1.y() * k), QPointF(it.p2.x() * k, it.p2.y() * k));
            break;
        }
        case Object::Kind::Rect: {
            QPen pen(o.color);
            pen.setWidthF(std::max(1.0, o.penWidth * k));
            pen.setStyle(o.penStyle);
            p.setPen(pen);
            p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            p.drawRect(dev(it.rect));
            // The brush is cleared so the fill does not remain set after the rectangle.
            p.setBrush(Qt::NoBrush);
            break;
        }
        }
    }
    p.restore();
}

// QPageSize wants portrait dimensions, so a wider size is passed transposed with landscape
// orientation; full-page mode with zero margins makes the device origin the paper corner.
static QPageLayout layoutFor(const QSizeF& mm) {
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    QPageLayout pl(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                   QPageLayout::Millimeter);
    pl.setMode(QPageLayout::FullPageMode);
    return pl;
}

// All reports are laid out first (null entries skipped), so nothing is painted when there are no
// pages. Each page's layout is set before begin or newPage, letting roll pages of different
// heights each get their own paper size.
bool paintReports(QPagedPaintDevice& device, const QVector<const Report*>& reports, QString* error,
                  bool setPageLayout) {
    QVector<Page> pages;
    for (const Report* r : reports)
        if (r) pages += r->layout();
    if (pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可打印的内容");
        return false;
    }
    QPainter painter;
    for (int i = 0; i < pages.size(); ++i) {
        if (setPageLayout) device.setPageLayout(layoutFor(pages[i].size));
        if (i == 0) {
            if (!painter.begin(&device)) {
                if (error) *error = QStringLiteral("无法开始打印");
                return false;
            }
        } else if (!device.newPage()) {
            if (error) *error = QStringLiteral("打印出错，无法开始新的一页");
            painter.end();
            return false;
        }
        // Paper corner = device origin (full-page layout); the device may have its own resolution.
        const double k = device.logicalDpiX() / 25.4;
        paintPage(painter, pages[i], k);
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("打印出错");
        return false;
    }
    return true;
}

// The writer and buffer live in their own block so they are finished and gone before the bytes are
// checked; a painting failure returns before anything is written.
bool writePdfWith(const QString& file, const std::function<bool(QPdfWriter&, QString*)>& paint, QString* error,
                  const QString& title) {
    // The whole document is made in memory, checked, and only then written
    // through the safe-write routine: a full disk or a failure half-way never
    // leaves a short file that looks saved, and an existing file stays as it
    // was until the new one is complete.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        if (!buffer.open(QIODevice::WriteOnly)) {
            if (error) *error = QStringLiteral("无法生成 PDF 文件");
            return false;
        }
        QPdfWriter writer(&buffer);
        // The same 1200 dpi as the measuring reference, so k here equals 47.244 dots per mm.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("欣苗"));
        if (!title.isEmpty()) writer.setTitle(title);
        if (!paint(writer, error)) return false;
    }
    // Runs before the check; whether anything changed does not matter.
    fixToUnicode(pdf);
    // A complete document starts with the PDF header and ends with the end-of-file marker,
    // trailing whitespace aside.
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF")) {
        if (error) *error = QStringLiteral("生成的 PDF 文件不完整");
        return false;
    }
    try {
        writeFileSafely(file, pdf);
    } catch (const FileError& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

// The PDF title is the first report's name, or none when the list is empty or starts with null.
bool writePdf(const QVector<const Report*>& reports, const QString& file, QString* error) {
    const QString title = !reports.isEmpty() && reports.first() ? reports.first()->name() : QString();
    return writePdfWith(
        file, [&](QPdfWriter& writer, QString* err) { return paintReports(writer, reports, err, true); }, error, title);
}

}  // namespace xm::report
