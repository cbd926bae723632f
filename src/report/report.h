#pragma once
// The report engine: a template (an XML file under prt/, format described in
// docs/report-format.md) is loaded, its named text and picture objects are
// filled, named data sources are bound to query rows, and the result is laid
// out into pages in millimetres. One painting routine (paintReports) draws the
// pages on any paged device: a PDF file here, a printer, the printer dialog's
// printer or the preview in src/kit/ (reportprint.h).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;

namespace xm {

class Database;
class Row;

namespace report {

// One drawable object of a band. Geometry in millimetres, relative to the
// band's top-left corner (inside the page margins).
struct Object {
    enum class Kind { Text, Picture, Line, Rect };
    Kind kind = Kind::Text;
    QString name;
    QRectF rect;          // text, picture, rect; for a line the bounding box
    QPointF p1, p2;       // line ends
    // Text
    QString text;
    QString family = QStringLiteral("宋体");
    double size = 9;      // points
    bool bold = false, italic = false, underline = false;
    Qt::Alignment halign = Qt::AlignLeft;
    Qt::Alignment valign = Qt::AlignTop;
    bool wrap = true;
    bool grow = false;    // height grows to fit the text; objects below move down
    bool shrink = false;  // height shrinks to the text (to nothing when empty)
    bool clip = false;
    double lineSpacing = 1.2;  // line height as a multiple of the font size
    double padX = 0.3, padY = 0;
    QString format;            // "", "money", "money2"
    QColor color = Qt::black;
    QString frame;             // any of "l", "t", "r", "b" or "all"
    double frameWidth = 0.2;
    // Picture
    QImage image;
    bool keepAspect = true;
    // Line and rect
    double penWidth = 0.2;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor fill;               // invalid = no fill
};

struct Band {
    enum class Type { PageHeader, Data, Footer, PageFooter };
    Type type = Type::Data;
    double height = 0;
    QString source;            // data bands: the data source name
    QVector<Object> objects;
};

// Rows bound to a data source name. Columns are found ignoring letter case.
struct DataSource {
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    QVariant value(int row, const QString& column) const;
};

// One positioned item of a laid-out page, in millimetres from the paper's corner.
struct PlacedItem {
    Object::Kind kind = Object::Kind::Text;
    QRectF rect;
    QPointF p1, p2;
    QStringList lines;          // text already broken into lines
    const Object* object = nullptr;  // style (owned by the report)
};

struct Page {
    QSizeF size;                // millimetres
    QVector<PlacedItem> items;
};

// The font a template family name stands for: 宋体 and 黑体 map to the
// installed CJK serif and sans faces.
QFont resolveFont(const QString& family, double pointSize, bool bold = false, bool italic = false,
                  bool underline = false);

class Report {
public:
    Report() = default;

    // Loads a template file; false with a message in *error when the file is
    // missing or not a valid template (the report is then empty).
    bool load(const QString& file, QString* error = nullptr);
    bool loadFromData(const QByteArray& xml, QString* error = nullptr);
    QString fileName() const { return file_; }
    QString name() const { return name_; }

    // True when an object of that name exists (names ignore letter case).
    bool hasObject(const QString& name) const;
    // Sets the text of every text object of that name; unknown names are
    // skipped. Returns whether any object was set.
    bool setText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    // Loads a picture file into the named picture object; a missing or
    // unreadable file leaves the object as the template has it.
    bool setPicture(const QString& name, const QString& file);
    bool setPicture(const QString& name, const QImage& image);

    // Binds a data source name to rows; the data bands naming it repeat once
    // per row in the given order. Binding again replaces the rows.
    void bindData(const QString& source, const QVector<Row>& rows);
    void bindData(const QString& source, const DataSource& data);
    // Runs the query on db (values bound as parameters) and binds its rows.
    void bindQuery(const QString& source, Database& db, const QString& sql, const QVariantList& params = {});
    int rowCount(const QString& source) const;

    QSizeF pageSize() const { return pageSize_; }
    QMarginsF margins() const { return margins_; }
    bool isRoll() const { return roll_; }

    // Lays the report out into pages (at least one).
    QVector<Page> layout() const;

    // A report made of pages laid out elsewhere (several small papers put
    // together on sheets): layout() returns these pages as they are. The
    // reports whose objects the pages were laid out from are kept with them.
    void setPages(const QString& name, const QVector<Page>& pages,
                  const QVector<std::shared_ptr<const Report>>& sources);

private:
    QString file_, name_;
    QVector<Page> fixedPages_;
    QVector<std::shared_ptr<const Report>> sources_;
    QSizeF pageSize_{210, 297};
    QMarginsF margins_{10, 10, 10, 10};
    bool roll_ = false;
    QVector<Band> bands_;
    QVector<QPair<QString, DataSource>> data_;
    const DataSource* source(const QString& name) const;
};

// Paints the pages of the reports, one after the other, on a paged device
// (each page gets its own paper size). The painter is begun and ended here.
// False with a message when the device cannot be painted on.
bool paintReports(QPagedPaintDevice& device, const QVector<const Report*>& reports, QString* error = nullptr,
                  bool setPageLayout = true);
// Paints one laid-out page with an active painter; dotsPerMm converts millimetres to device units.
void paintPage(QPainter& painter, const Page& page, double dotsPerMm);

// Writes a PDF file: paint draws the document on a PDF writer in memory (true
// when it did, or false with a message); the complete document is checked and
// written through the safe-write routine (common/safefile.h). False with the
// reason (a full disk, a folder that cannot be written) when the file could
// not be written completely; an existing file is then left as it was.
bool writePdfWith(const QString& file, const std::function<bool(QPdfWriter&, QString*)>& paint,
                  QString* error = nullptr, const QString& title = {});

// Writes the reports into one PDF file, one page per laid-out page, the
// same safe way.
bool writePdf(const QVector<const Report*>& reports, const QString& file, QString* error = nullptr);
inline bool writePdf(const Report& r, const QString& file, QString* error = nullptr) {
    return writePdf(QVector<const Report*>{&r}, file, error);
}

}  // namespace report
}  // namespace xm
