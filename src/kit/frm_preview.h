#pragma once
// Print preview of a grid ("打印预览"), and the one painting routine that
// lays a grid out on pages for the preview, the printer and PDF files.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "common/messages.h"

class QPainter;
class QRect;

class QAbstractItemModel;
class QTableView;
class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

namespace xm {

// The texts of a grid at one moment, so a preview never reads a model that
// has changed or gone in the meantime.
struct GridSnapshot {
    struct Cell {
        QString text;
        int alignment = 0;  // Qt::Alignment; 0: left, vertically centred
        // Columns the cell covers (a summary row spanning the grid); 0 for a
        // cell covered by a span that starts to its left.
        int span = 1;
    };
    QStringList headers;
    QVector<QVector<Cell>> rows;

    int columnCount() const { return int(headers.size()); }
    static GridSnapshot fromModel(const QAbstractItemModel* model);
    // What the grid shows: its hidden columns and rows left out (they may
    // hold what must not go on paper, such as the parents' e-mail
    // addresses), its spans kept.
    static GridSnapshot fromView(const QTableView* view);
};

struct GridPrintOptions {
    QString title;              // centred at the top of every page
    int titlePointSize = 12;
    int bodyPointSize = 9;
    bool pageNumbers = true;    // "第 n 页 / 共 m 页" at the foot of every page
    // When set, printed at the bottom right of every page (the date of
    // printing of a list, "2015年3月7日").
    QString footRight;
    // When set, painted on one more page after the grid (a chart printed with
    // its table), given the rectangle of that page left free by the title and
    // the foot. The page counts like the others and carries the same foot.
    std::function<void(QPainter&, const QRect&)> appendix;
};

// Paints every page of the grid on device (a QPrinter, a QPdfWriter...):
// the title, the header row repeated on each page, the rows, the appendix
// page, and on every page its number out of all of them. A grid wider than the page is shrunk to the page width. Returns
// the number of pages painted.
int paintGridPages(QPagedPaintDevice* device, const GridSnapshot& grid, const GridPrintOptions& options);
int paintGridPages(QPagedPaintDevice* device, const QAbstractItemModel* model, const QString& title,
                   int titlePointSize);

// The preview window: "上一页", "下一页", "打印", "关闭"; stays open after printing.
class FrmPreview : public QDialog {
    Q_OBJECT
public:
    FrmPreview(Messenger& messenger, GridSnapshot grid, GridPrintOptions options, QWidget* parent = nullptr);
    ~FrmPreview() override;

    int pageCount() const;
    int currentPage() const;  // 1-based
    // The text beside the buttons ("第 1 页 / 共 2 页").
    QString pageText() const;
    // Paints the pages shown on device (as 打印 does on the printer).
    int paintTo(QPagedPaintDevice* device) const;
    QPrintPreviewWidget* previewWidget() const { return preview_; }

public slots:
    void previousPage();
    void nextPage();
    void print();

private:
    void updateButtons();

    Messenger& messenger_;
    GridSnapshot grid_;
    GridPrintOptions options_;
    QPrinter* printer_;
    QPrintPreviewWidget* preview_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* print_;
    QPushButton* close_;
    QLabel* pageLabel_;
};

}  // namespace xm
