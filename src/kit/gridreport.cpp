#include "kit/gridreport.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "services/session.h"
#include "common/config.h"
#include "report/report.h"

namespace xm {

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
