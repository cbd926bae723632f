#pragma once
// Pieces shared by the goods windows (and the vehicle dialog): a grid's
// text for a report and the windows' buttons.
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "kit/listtools.h"
#include "db/database.h"

class QDialog;
class QPushButton;
class QTableWidget;
class QWidget;

namespace xm {

namespace report { struct DataSource; }

// Every column's text (header names as columns), for a report data source.
report::DataSource gridData(const QTableWidget* grid);


QPushButton* makeButton(const QString& caption, QWidget* parent);

}  // namespace xm
