#pragma once
// Pieces shared by the statistics screens: the grade/class tree, a grid's marked-up summary row, and the charts
// beside the tables (Qt Charts) with their PNG export and printing.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QAbstractItemModel;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QPainter;
class QRect;
class QChart;
class QChartView;

namespace xm {
class Database;
class Messenger;
class Session;
}

namespace xm::reports {

// Tree of grades (level 0, expanded) and their classes (level 1).
void fillGradeClassTree(QTreeWidget* tree, Database& db);
// 0 for a grade node, 1 for a class node.
int treeLevel(const QTreeWidgetItem* item);


// A last row spanning every column holding marked-up text (shown rendered;
// the cell's own text is the plain text, for export).
void setSummaryRow(QTableWidget* grid, const QString& markup, int height);
QString plainText(const QString& markup);

// A bar chart: one bar set per series over the categories.
struct BarSeries {
    QString name;
    QVector<double> values;  // one per category
};
QChartView* makeBarChart(const QString& title, const QStringList& categories, const QVector<BarSeries>& series,
                         bool stacked, QWidget* parent);
// A chart without any value above 0 (or without categories) draws no bars
// and no axes but says "没有数据" in its middle; chartNotice gives that text
// (empty for a chart with bars). Several series are named one a line beside
// the bars.
QString chartNotice(const QChartView* view);
// Replaces the chart shown by view.
void setBarChart(QChartView* view, const QString& title, const QStringList& categories,
                 const QVector<BarSeries>& series, bool stacked);

// Writes the chart as a PNG file (complete or not at all). False with a
// message in *error on failure.
bool saveChartPng(QChartView* view, const QString& file, QString* error = nullptr);
// Asks for a file name (proposed + ".png": the kindergarten's name and what
// the chart shows) and writes the chart there;
// shows the outcome. Returns the file written or empty.
// The dialog is the session's save dialog, the messages go through its messenger.
QString exportChartPng(Session& session, QChartView* view, const QString& proposed, QWidget* parent);

// Print preview of a grid with its chart on a page after the table; every
// page carries its number out of all pages, and footRight (when given) at
// its bottom right.
void previewGridWithChart(Messenger& messenger, const QTableView* grid, const QString& title, int titlePointSize,
                          QChartView* chart, QWidget* parent, const QString& footRight = QString());

}  // namespace xm::reports
