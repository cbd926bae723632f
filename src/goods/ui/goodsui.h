#pragma once
// Pieces shared by the goods windows (and the vehicle dialog): remembered
// column widths of a grid, a read-only grid filled from query rows, and the
// runner that shows a modal dialog (tests replace it to drive the dialog).
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "common/inifile.h"
#include "db/database.h"

class QDialog;
class QPushButton;
class QTableWidget;
class QWidget;

namespace xm {

namespace report { struct DataSource; }

// Remembers the widths of the columns the user resizes in a grid: section
// `section` of the settings file, one key per column index. apply() after
// the grid is filled; widths are saved when the grid goes. Without a settings
// file (nullptr) nothing is remembered.
class WidthMemory : public QObject {
public:
    WidthMemory(IniFile* settings, QTableWidget* grid, const QString& section);
    ~WidthMemory() override;
    void apply();
    // Sizing done by the program between begin and end is not remembered.
    void beginSizing() { sizing_ = true; }
    void endSizing() { sizing_ = false; }

private:
    IniFile* settings_;
    QTableWidget* grid_;
    QString section_;
    bool sizing_ = false;
    QSet<int> changed_;
};

// Fills a read-only grid: a first column "序号" (numberWidth pixels) numbering
// the rows, then the rows' columns under their own names; other columns
// sized to their contents, then the remembered widths.
void fillGrid(QTableWidget* grid, const QVector<Row>& rows, const QStringList& headers, WidthMemory* widths,
              int numberWidth = 40);
// Every column's text (header names as columns), for a report data source.
report::DataSource gridData(const QTableWidget* grid);


QPushButton* makeButton(const QString& caption, QWidget* parent);

}  // namespace xm
