#pragma once
// Tools every list screen shares: remembered column widths of a grid, the
// read-only grid, and the one way a failed database statement is shown.
#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "common/messages.h"

class QAbstractItemModel;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace xm {

class DbError;
class IniFile;
class Row;

// Remembers the widths of the columns the user resizes in a grid: section
// `section` of the settings file, one key per column index. apply() after the
// grid is filled (and sized by the program); the widths the user changed are
// written when the grid goes (or at save()). Without a settings file nothing
// is remembered. A remembered width wider than a screen is not taken, nor one
// (or a default) narrower than the column's header text.
class WidthMemory : public QObject {
public:
    WidthMemory(QTableView* grid, IniFile* settings, const QString& section);
    ~WidthMemory() override;

    // Widths for columns nothing is remembered for: defaults[i] for column
    // columns[i] (columns 0, 1, … when columns is empty).
    void setDefaults(QVector<int> defaults, QVector<int> columns = {});
    void apply();
    // Writes the widths the user changed now.
    void save();
    // Saves, then remembers under another section (a grid showing several lists).
    void setSection(const QString& section);
    // Sizing done by the program between begin and end is not remembered.
    void beginSizing() { sizing_ = true; }
    void endSizing() { sizing_ = false; }

    static constexpr int kMaxWidth = 1000;

private:
    QTableView* grid_;
    IniFile* settings_;
    QString section_;
    QVector<int> defaults_, defaultColumns_;
    bool sizing_ = false;
    QHash<int, int> changed_;  // column → width the user gave it
};

// A grid that only shows rows: no editing, whole rows selected, no row
// numbers at the side. headers (when given) name its columns.
QTableWidget* readOnlyGrid(QWidget* parent, const QString& name = {}, const QStringList& headers = {});
// A cell the user can select but not edit.
QTableWidgetItem* readOnlyItem(const QString& text);
// The same over a model.
QTableView* readOnlyView(QWidget* parent, const QString& name, QAbstractItemModel* model);

// Fills a read-only grid: a first column "序号" (numberWidth pixels) numbering
// the rows, then the rows' columns under their own names; other columns
// sized to their contents, then the remembered widths (when widths is given).
void fillGrid(QTableWidget* grid, const QVector<Row>& rows, const QStringList& headers, WidthMemory* widths,
              int numberWidth = 40);

// Shows a failed database statement's message ("错误").
void dbFailed(Messenger& m, const DbError& e);

}  // namespace xm
