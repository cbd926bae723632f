#include "kit/gridreport.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "services/session.h"
#include "common/config.h"
#include "report/report.h"

namespace xm {

WidthMemory::WidthMemory(IniFile* settings, QTableWidget* grid, const QString& section)
    : QObject(grid), settings_(settings), grid_(grid), section_(section) {
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
        if (!sizing_) changed_.insert(c);
    });
}

WidthMemory::~WidthMemory() {
    if (changed_.isEmpty() || !settings_) return;
    try {
        for (int c : changed_) cfg::setGridColumnWidth(*settings_, section_, c, grid_->columnWidth(c));
    } catch (...) {
        // Widths are a convenience: a settings file that cannot be written loses them.
    }
}

void WidthMemory::apply() {
    if (!settings_) return;
    const bool was = sizing_;
    sizing_ = true;
    for (int c = 0; c < grid_->columnCount(); ++c) {
        const int w = cfg::gridColumnWidth(*settings_, section_, c, -1);
        if (w > 0) grid_->setColumnWidth(c, w);
    }
    sizing_ = was;
}

void fillGrid(QTableWidget* grid, const QVector<Row>& rows, const QStringList& headers, WidthMemory* widths,
              int numberWidth) {
    if (widths) widths->beginSizing();
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(headers.size() + 1);
    grid->setHorizontalHeaderLabels(QStringList{QStringLiteral("序号")} + headers);
    grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        for (int c = 0; c < headers.size(); ++c)
            grid->setItem(r, c + 1, new QTableWidgetItem(rows[r].value(c).toString()));
    }
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, numberWidth);
    grid->setUpdatesEnabled(true);
    if (widths) {
        widths->apply();
        widths->endSizing();
    }
}

report::DataSource gridData(const QTableWidget* grid) {
    report::DataSource d;
    for (int c = 0; c < grid->columnCount(); ++c)
        d.columns << (grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text() : QString());
    for (int r = 0; r < grid->rowCount(); ++r) {
        QVector<QVariant> line;
        for (int c = 0; c < grid->columnCount(); ++c) line << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        d.rows << line;
    }
    return d;
}

QPushButton* makeButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

}  // namespace xm
