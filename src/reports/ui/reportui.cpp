#include "reports/ui/reportui.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QBuffer>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QValueAxis>
#include <QGraphicsSimpleTextItem>
#include <cmath>

#include "kit/frm_preview.h"
#include "kit/gridtools.h"
#include "services/session.h"
#include "children/grades.h"
#include "common/safefile.h"
#include "common/config.h"
#include "common/messages.h"
#include "db/database.h"

namespace xm::reports {

void fillGradeClassTree(QTreeWidget* tree, Database& db) {
    const QVector<children::GradeClasses> grades = children::gradeClassTree(db);
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const children::GradeClasses& g : grades) {
        auto* gi = new QTreeWidgetItem(tree, QStringList{g.grade});
        gi->setData(0, Qt::UserRole, 0);
        for (const QString& c : g.classes) {
            auto* ci = new QTreeWidgetItem(gi, QStringList{c});
            ci->setData(0, Qt::UserRole, 1);
        }
        gi->setExpanded(true);
    }
    tree->setUpdatesEnabled(true);
}

int treeLevel(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) ++level;
    return level;
}

QString plainText(const QString& markup) {
    QTextDocument d;
    d.setHtml(markup);
    return d.toPlainText();
}

void setSummaryRow(QTableWidget* grid, const QString& markup, int height) {
    const int r = grid->rowCount();
    grid->setRowCount(r + 1);
    auto* item = new QTableWidgetItem(plainText(markup));
    item->setForeground(Qt::red);
    grid->setItem(r, 0, item);
    for (int c = 1; c < grid->columnCount(); ++c) grid->setItem(r, c, new QTableWidgetItem);
    if (grid->columnCount() > 1) grid->setSpan(r, 0, 1, grid->columnCount());
    // The HTML sizes 1..7 are too coarse for a cell; the text is drawn red in
    // the grid's font instead.
    QString html = markup;
    html.replace(QStringLiteral(" size=\"10\""), QString()).replace(QStringLiteral(" size=\"12\""), QString());
    auto* label = new QLabel(html, grid);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("summary"));
    label->setAutoFillBackground(true);
    grid->setCellWidget(r, 0, label);
    grid->setRowHeight(r, height);
}

namespace {
const QString kNoData = QStringLiteral("没有数据");

// The top of the value axis and its step: a round step (1, 2 or 5 times a
// power of ten) that divides the range into at most five parts, so that the
// labels never repeat ("1, 1, 1, 0, 0").
struct ValueScale {
    double top = 1, step = 1;
    int decimals = 0;
};

ValueScale valueScale(double highest) {
    ValueScale v;
    if (!(highest > 0)) return v;
    const double rough = highest / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * power;
        if (step >= rough) break;
    }
    v.step = step;
    v.top = std::ceil(highest / step - 1e-9) * step;
    v.decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return v;
}

QChart* buildChart(const QString& title, const QStringList& categories, const QVector<BarSeries>& series, bool stacked) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    double top = 0;
    for (int i = 0; i < categories.size(); ++i) {
        double sum = 0, mx = 0;
        for (const BarSeries& bs : series) {
            sum += std::max(0.0, bs.values.value(i));
            mx = std::max(mx, bs.values.value(i));
        }
        top = std::max(top, stacked ? sum : mx);
    }
    if (categories.isEmpty() || series.isEmpty() || !(top > 0)) {
        // Nothing to draw: no axes counting up to an invented 1, but a word
        // saying so in the middle of the chart.
        auto* notice = new QGraphicsSimpleTextItem(kNoData, chart);
        QFont f = notice->font();
        f.setPointSize(14);
        notice->setFont(f);
        notice->setBrush(QColor(120, 120, 120));
        auto place = [chart, notice] {
            const QRectF r = chart->rect();
            const QRectF b = notice->boundingRect();
            notice->setPos(r.center().x() - b.width() / 2, r.center().y() - b.height() / 2);
        };
        QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, place);
        place();
        chart->setProperty("notice", kNoData);
        chart->legend()->setVisible(false);
        return chart;
    }
    QAbstractBarSeries* s = stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                    : static_cast<QAbstractBarSeries*>(new QBarSeries);
    for (const BarSeries& bs : series) {
        auto* set = new QBarSet(bs.name);
        for (double v : bs.values) set->append(v);
        s->append(set);
    }
    chart->addSeries(s);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    // Many names under the bars (the classes) stand upright, each whole,
    // rather than side by side cut short ("中…").
    if (categories.size() > 4) x->setLabelsAngle(-90);
    chart->addAxis(x, Qt::AlignBottom);
    s->attachAxis(x);
    auto* y = new QValueAxis;
    const ValueScale scale = valueScale(top);
    y->setRange(0, scale.top);
    y->setTickCount(int(std::lround(scale.top / scale.step)) + 1);
    y->setLabelFormat(QStringLiteral("%.") + QString::number(scale.decimals) + QStringLiteral("f"));
    chart->addAxis(y, Qt::AlignLeft);
    s->attachAxis(y);
    // Beside the bars, one name a line: a row under the bars cuts the names
    // short ("保…") as soon as there are a few of them.
    chart->legend()->setVisible(series.size() > 1);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

QImage chartImage(QChartView* view, QSize size) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    view->chart()->scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), view->chart()->sceneBoundingRect());
    return img;
}
}  // namespace

QChartView* makeBarChart(const QString& title, const QStringList& categories, const QVector<BarSeries>& series,
                         bool stacked, QWidget* parent) {
    auto* view = new QChartView(buildChart(title, categories, series, stacked), parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumWidth(320);
    return view;
}

void setBarChart(QChartView* view, const QString& title, const QStringList& categories,
                 const QVector<BarSeries>& series, bool stacked) {
    QChart* old = view->chart();
    view->setChart(buildChart(title, categories, series, stacked));
    delete old;
}

bool saveChartPng(QChartView* view, const QString& file, QString* error) {
    QSize size = view->size();
    if (size.width() < 400 || size.height() < 300) size = QSize(800, 500);
    view->chart()->resize(QSizeF(size));
    const QImage img = chartImage(view, size);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) {
        if (error) *error = QStringLiteral("无法生成图片");
        return false;
    }
    try {
        writeFileSafely(file, png);
    } catch (const FileError& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

QString exportChartPng(Session& session, QChartView* view, const QString& proposed, QWidget* parent) {
    Messenger& messenger = session.messenger();
    QString file = askSaveFileName(session, parent, proposed + QStringLiteral(".png"), QStringLiteral("PNG 图片 (*.png)"),
                                   QStringLiteral("导出图表"));
    if (file.isEmpty()) return {};
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
    QString error;
    if (!saveChartPng(view, file, &error)) {
        showMessage(messenger, QStringLiteral("图表导出失败：") + error, QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }
    showMessage(messenger, QStringLiteral("导出成功！"), QStringLiteral("信息提示"), MsgIcon::Information);
    return file;
}

QString chartNotice(const QChartView* view) {
    return view && view->chart() ? view->chart()->property("notice").toString() : QString();
}

void previewGridWithChart(Messenger& messenger, const QTableView* grid, const QString& title, int titlePointSize, QChartView* chart,
                          QWidget* parent, const QString& footRight) {
    GridPrintOptions o;
    o.title = title;
    o.titlePointSize = titlePointSize;
    o.footRight = footRight;
    if (chart) {
        const QImage img = chartImage(chart, QSize(1200, 750));
        o.appendix = [img](QPainter& p, const QRect& page) {
            const QSize s = img.size().scaled(page.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(QPoint(page.left() + (page.width() - s.width()) / 2, page.top()), s), img);
        };
    }
    FrmPreview dlg(messenger, GridSnapshot::fromView(grid), o, parent);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}

}  // namespace xm::reports
