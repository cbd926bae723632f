#include "kit/frm_preview.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "common/messages.h"
#include "common/money.h"
#include "kit/reportprint.h"

namespace xm {

namespace {

QString cellText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Money>()) return v.value<Money>().toString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-M-d"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-M-d"))
                                        : dt.toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
    }
    case QMetaType::Double: case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

// Geometry of a grid on the pages of one device, in device units.
struct Layout {
    QFont titleFont, bodyFont, headFont, footFont;
    double pageW = 0, pageH = 0;
    double titleH = 0, footH = 0;
    double scale = 1;      // applied to the table only
    double rowH = 0;       // table units, one line of text
    double pad = 0;        // table units
    QVector<double> colW;  // table units
    QVector<int> rowLines;  // lines of text of each row (a spanning cell wraps)
    QVector<int> pageStart; // first row of each page
    int pages = 1;         // pages of the grid
    int total = 1;         // with the appendix page
    int pageEnd(int page) const { return page + 1 < pageStart.size() ? pageStart[page + 1] : int(rowLines.size()); }
};

constexpr int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

double spanWidth(const Layout& L, int first, int span) {
    double w = 0;
    for (int c = first; c < first + span && c < L.colW.size(); ++c) w += L.colW[c];
    return w;
}

Layout layOut(QPagedPaintDevice* dev, const GridSnapshot& g, const GridPrintOptions& o) {
    Layout L;
    L.pageW = dev->width();
    L.pageH = dev->height();
    L.titleFont.setPointSizeF(o.titlePointSize > 0 ? o.titlePointSize : 12);
    L.titleFont.setBold(true);
    L.bodyFont.setPointSizeF(o.bodyPointSize > 0 ? o.bodyPointSize : 9);
    L.headFont = L.bodyFont;
    L.headFont.setBold(true);
    L.footFont.setPointSizeF(9);
    const QFontMetricsF tfm(L.titleFont, dev), bfm(L.bodyFont, dev), hfm(L.headFont, dev), ffm(L.footFont, dev);

    L.titleH = o.title.isEmpty() ? 0 : tfm.height() * 2.0;
    L.footH = o.pageNumbers || !o.footRight.isEmpty() ? ffm.height() * 2.0 : 0;
    L.rowH = bfm.height() * 1.6;
    L.pad = bfm.averageCharWidth() * 0.6;

    const int cols = g.columnCount();
    const double maxCol = L.pageW * 0.6;
    L.colW.fill(0, cols);
    for (int c = 0; c < cols; ++c) L.colW[c] = hfm.horizontalAdvance(g.headers[c]);
    // A cell spanning several columns does not widen them: its text wraps.
    for (const auto& row : g.rows)
        for (int c = 0; c < cols && c < row.size(); ++c)
            if (row[c].span == 1) L.colW[c] = std::max(L.colW[c], bfm.horizontalAdvance(row[c].text));
    double total = 0;
    for (double& w : L.colW) {
        w = std::min(w + 2 * L.pad, maxCol);
        total += w;
    }
    if (total > L.pageW && total > 0) L.scale = L.pageW / total;

    L.rowLines.fill(1, g.rows.size());
    for (int r = 0; r < g.rows.size(); ++r)
        for (int c = 0; c < cols && c < g.rows[r].size(); ++c) {
            const auto& cell = g.rows[r][c];
            if (cell.span <= 1 || cell.text.isEmpty()) continue;
            const double w = std::max(1.0, spanWidth(L, c, cell.span) - 2 * L.pad);
            const QRectF need = bfm.boundingRect(QRectF(0, 0, w, 1e6), kWrap, cell.text);
            L.rowLines[r] = std::max(L.rowLines[r], int(std::ceil(need.height() / bfm.lineSpacing() - 0.01)));
        }

    const double tableH = (L.pageH - L.titleH - L.footH) / L.scale - L.rowH;  // the header row on every page
    L.pageStart = {0};
    double used = 0;
    for (int r = 0; r < g.rows.size(); ++r) {
        const double h = L.rowH * L.rowLines[r];
        if (used > 0 && used + h > tableH) {
            L.pageStart << r;
            used = 0;
        }
        used += h;
    }
    L.pages = int(L.pageStart.size());
    L.total = L.pages + (o.appendix ? 1 : 0);
    return L;
}

void drawTitle(QPainter& p, const Layout& L, const GridPrintOptions& o) {
    if (o.title.isEmpty()) return;
    p.setFont(L.titleFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, L.pageW, L.titleH), Qt::AlignHCenter | Qt::AlignVCenter, o.title);
}

// The foot of page (0-based): its number out of all pages, centred, and the
// text asked for at the bottom right.
void drawFoot(QPainter& p, const Layout& L, const GridPrintOptions& o, int page) {
    if (L.footH <= 0) return;
    p.setFont(L.footFont);
    p.setPen(Qt::black);
    const QRectF foot(0, L.pageH - L.footH, L.pageW, L.footH);
    if (o.pageNumbers)
        p.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(L.total));
    if (!o.footRight.isEmpty()) p.drawText(foot, Qt::AlignRight | Qt::AlignBottom, o.footRight);
}

void drawPage(QPainter& p, QPagedPaintDevice* dev, const Layout& L, const GridSnapshot& g, const GridPrintOptions& o,
              int page) {
    const QFontMetricsF bfm(L.bodyFont, dev);
    drawTitle(p, L, o);

    const int cols = g.columnCount();
    double tableW = 0;
    for (double w : L.colW) tableW += w;
    p.save();
    p.translate(std::max(0.0, (L.pageW - tableW * L.scale) / 2), L.titleH);  // centred under the title
    p.scale(L.scale, L.scale);
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, dev->logicalDpiX() / 120.0));
    p.setPen(pen);
    auto drawRow = [&](double y, double h, const auto& textOf, const auto& alignOf, const auto& spanOf, bool header) {
        double x = 0;
        if (header) p.fillRect(QRectF(0, y, tableW, h), QColor(230, 230, 230));
        for (int c = 0; c < cols; ++c) {
            const int span = spanOf(c);
            if (span == 0) {  // covered by the span to its left
                x += L.colW[c];
                continue;
            }
            const double w = spanWidth(L, c, span);
            const QRectF cell(x, y, w, h);
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(L.pad, 0, -L.pad, 0);
            if (span > 1) {
                p.drawText(inner, alignOf(c) | kWrap, textOf(c));
            } else {
                const QString t = bfm.elidedText(textOf(c), Qt::ElideRight, inner.width() + 0.5);
                p.drawText(inner, alignOf(c), t);
            }
            x += w;
        }
    };
    p.setFont(L.headFont);
    drawRow(0, L.rowH, [&](int c) { return g.headers[c]; }, [](int) { return int(Qt::AlignCenter); },
            [](int) { return 1; }, true);
    p.setFont(L.bodyFont);
    const int first = L.pageStart.value(page);
    const int last = L.pageEnd(page);
    double y = L.rowH;
    for (int r = first; r < last; ++r) {
        const auto& row = g.rows[r];
        const double h = L.rowH * L.rowLines[r];
        drawRow(
            y, h, [&](int c) { return c < row.size() ? row[c].text : QString(); },
            [&](int c) {
                const int a = c < row.size() ? row[c].alignment : 0;
                int hz = a & Qt::AlignHorizontal_Mask;
                if (!hz) hz = Qt::AlignLeft;
                return hz | Qt::AlignVCenter;
            },
            [&](int c) { return c < row.size() ? std::min(row[c].span, cols - c) : 1; }, false);
        y += h;
    }
    p.restore();
    drawFoot(p, L, o, page);
}

}  // namespace

GridSnapshot GridSnapshot::fromModel(const QAbstractItemModel* model) {
    GridSnapshot g;
    if (!model) return g;
    const int cols = model->columnCount();
    for (int c = 0; c < cols; ++c) g.headers << cellText(model->headerData(c, Qt::Horizontal, Qt::DisplayRole));
    const int rows = model->rowCount();
    g.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<Cell> row(cols);
        for (int c = 0; c < cols; ++c) {
            const QModelIndex ix = model->index(r, c);
            row[c].text = cellText(model->data(ix, Qt::DisplayRole));
            row[c].alignment = model->data(ix, Qt::TextAlignmentRole).toInt();
        }
        g.rows.push_back(std::move(row));
    }
    return g;
}

GridSnapshot GridSnapshot::fromView(const QTableView* view) {
    GridSnapshot g;
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return g;
    QVector<int> columns;  // the model columns shown, in the order shown
    const QHeaderView* header = view->horizontalHeader();
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = header ? header->logicalIndex(v) : v;
        // A column hidden, or squeezed to nothing, is not shown.
        if (c >= 0 && !view->isColumnHidden(c) && !(header && header->sectionSize(c) == 0)) columns << c;
    }
    for (int c : columns) g.headers << cellText(model->headerData(c, Qt::Horizontal, Qt::DisplayRole));
    for (int r = 0; r < model->rowCount(); ++r) {
        if (view->isRowHidden(r)) continue;
        QVector<Cell> row(columns.size());
        int covered = 0;  // shown columns still covered by a span
        for (int i = 0; i < columns.size(); ++i) {
            const QModelIndex ix = model->index(r, columns[i]);
            row[i].text = cellText(model->data(ix, Qt::DisplayRole));
            row[i].alignment = model->data(ix, Qt::TextAlignmentRole).toInt();
            if (covered > 0) {
                row[i].span = 0;
                --covered;
                continue;
            }
            const int modelSpan = view->columnSpan(r, columns[i]);
            if (modelSpan > 1) {
                // Counted in shown columns: a hidden column inside the span takes no room.
                int span = 1;
                for (int j = i + 1; j < columns.size(); ++j)
                    if (columns[j] > columns[i] && columns[j] < columns[i] + modelSpan) ++span;
                row[i].span = span;
                covered = span - 1;
            }
        }
        g.rows.push_back(std::move(row));
    }
    return g;
}

int paintGridPages(QPagedPaintDevice* device, const GridSnapshot& grid, const GridPrintOptions& options) {
    if (!device) return 0;
    QPainter p;
    if (!p.begin(device)) return 0;
    p.setRenderHint(QPainter::TextAntialiasing);
    const Layout L = layOut(device, grid, options);
    for (int page = 0; page < L.pages; ++page) {
        if (page > 0) device->newPage();
        drawPage(p, device, L, grid, options, page);
    }
    if (options.appendix) {
        device->newPage();
        drawTitle(p, L, options);
        const QRect free(0, int(std::ceil(L.titleH)), device->width(),
                         std::max(1, int(std::floor(L.pageH - L.titleH - L.footH))));
        p.save();
        options.appendix(p, free);
        p.restore();
        drawFoot(p, L, options, L.pages);
    }
    p.end();
    return L.total;
}

int paintGridPages(QPagedPaintDevice* device, const QAbstractItemModel* model, const QString& title,
                   int titlePointSize) {
    GridPrintOptions o;
    o.title = title;
    o.titlePointSize = titlePointSize;
    return paintGridPages(device, GridSnapshot::fromModel(model), o);
}

// ---------------------------------------------------------------------------

FrmPreview::FrmPreview(Messenger& messenger, GridSnapshot grid, GridPrintOptions options, QWidget* parent)
    : QDialog(parent), messenger_(messenger), grid_(std::move(grid)), options_(std::move(options)) {
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("frm_preview"));

    printer_ = new QPrinter(QPrinter::HighResolution);
    preview_ = new QPrintPreviewWidget(printer_, this);
    preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
    preview_->setZoomMode(QPrintPreviewWidget::FitInView);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { paintGridPages(printer, grid_, options_); });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &FrmPreview::updateButtons);

    prev_ = new QPushButton(QStringLiteral("上一页"), this);
    next_ = new QPushButton(QStringLiteral("下一页"), this);
    print_ = new QPushButton(QStringLiteral("打印"), this);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    pageLabel_ = new QLabel(this);
    for (QPushButton* b : {prev_, next_, print_, close_}) b->setAutoDefault(false);
    connect(prev_, &QPushButton::clicked, this, &FrmPreview::previousPage);
    connect(next_, &QPushButton::clicked, this, &FrmPreview::nextPage);
    connect(print_, &QPushButton::clicked, this, &FrmPreview::print);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    auto* bar = new QHBoxLayout;
    bar->addWidget(prev_);
    bar->addWidget(next_);
    bar->addWidget(print_);
    bar->addWidget(close_);
    bar->addSpacing(20);
    bar->addWidget(pageLabel_);
    bar->addStretch(1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addLayout(bar);
    lay->addWidget(preview_, 1);
    resize(900, 700);
    preview_->updatePreview();
    updateButtons();
}

FrmPreview::~FrmPreview() {
    delete preview_;
    preview_ = nullptr;
    delete printer_;
}

int FrmPreview::pageCount() const { return preview_->pageCount(); }
int FrmPreview::currentPage() const { return preview_->currentPage(); }
QString FrmPreview::pageText() const { return pageLabel_->text(); }
int FrmPreview::paintTo(QPagedPaintDevice* device) const { return paintGridPages(device, grid_, options_); }

void FrmPreview::previousPage() {
    if (currentPage() > 1) preview_->setCurrentPage(currentPage() - 1);
    updateButtons();
}

void FrmPreview::nextPage() {
    if (currentPage() < pageCount()) preview_->setCurrentPage(currentPage() + 1);
    updateButtons();
}

void FrmPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(printer_->pageLayout());
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return;
    if (report::printsToFile(printer)) {
        // Into a file: made whole in memory and written safely.
        const QPageLayout layout = printer.pageLayout();
        QString error;
        const bool ok = report::writePdfWith(
            printer.outputFileName(),
            [&](QPdfWriter& writer, QString*) {
                writer.setPageLayout(layout);
                return paintGridPages(&writer, grid_, options_) > 0;
            },
            &error, options_.title);
        if (!ok)
            showMessage(messenger_, QStringLiteral("文件“%1”没有保存：%2").arg(printer.outputFileName(), error), QStringLiteral("错误"),
                        MsgIcon::Error);
        return;
    }
    paintGridPages(&printer, grid_, options_);
}

void FrmPreview::updateButtons() {
    if (!preview_) return;
    const int n = pageCount(), cur = currentPage();
    prev_->setEnabled(cur > 1);
    next_->setEnabled(cur < n);
    pageLabel_->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(cur).arg(n));
}

}  // namespace xm
