#include "kit/gridreport.h"

#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>

#include "common/config.h"
#include "kit/columnfit.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "db/database.h"

namespace xm {

WidthMemory::WidthMemory(QTableView* grid, IniFile* settings, const QString& section)
    : QObject(grid), grid_(grid), settings_(settings), section_(section) {
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int w) {
        if (!sizing_) changed_.insert(c, w);
    });
}

WidthMemory::~WidthMemory() { save(); }

void WidthMemory::setDefaults(QVector<int> defaults, QVector<int> columns) {
    if (columns.isEmpty())
        for (int i = 0; i < defaults.size(); ++i) columns << i;
    defaults_ = std::move(defaults);
    defaultColumns_ = std::move(columns);
}

void WidthMemory::save() {
    if (changed_.isEmpty() || !settings_) return;
    try {
        for (auto i = changed_.cbegin(); i != changed_.cend(); ++i)
            cfg::setGridColumnWidth(*settings_, section_, i.key(), i.value());
    } catch (...) {
        // Widths are a convenience: a settings file that cannot be written loses them.
    }
    changed_.clear();
}

void WidthMemory::setSection(const QString& section) {
    save();
    section_ = section;
}

void WidthMemory::apply() {
    const bool was = sizing_;
    sizing_ = true;
    const int columns = grid_->horizontalHeader()->count();
    for (int c = 0; c < columns; ++c) {
        const int i = int(defaultColumns_.indexOf(c));
        const int def = i >= 0 ? defaults_.value(i, -1) : -1;
        const int w = settings_ ? cfg::gridColumnWidth(*settings_, section_, c, def) : def;
        // A header is shown whole before anything else: a default or a
        // remembered width narrower than its text gives way to it.
        if (w > 0) grid_->setColumnWidth(c, std::max(std::min(w, kMaxWidth), headerWidthNeeded(grid_, c)));
    }
    sizing_ = was;
}

namespace {
void makeReadOnly(QTableView* g, const QString& name) {
    if (!name.isEmpty()) g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
}
}  // namespace

QTableWidget* readOnlyGrid(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* g = new QTableWidget(parent);
    makeReadOnly(g, name);
    if (!headers.isEmpty()) {
        g->setColumnCount(int(headers.size()));
        g->setHorizontalHeaderLabels(headers);
    }
    return g;
}

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return it;
}

QTableView* readOnlyView(QWidget* parent, const QString& name, QAbstractItemModel* model) {
    auto* g = new QTableView(parent);
    g->setModel(model);
    makeReadOnly(g, name);
    return g;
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

void dbFailed(Messenger& m, const DbError& e) { showMessage(m, e.message(), QStringLiteral("错误"), MsgIcon::Error); }

}  // namespace xm
