#pragma once
// A read-only table model over query rows for the long list screens: a
// leading "序号" column, the rows' columns under given headers, amounts
// (stored as ten-thousandths) shown as plain yuan, and columns to hide. Much
// lighter than one item object per cell, so lists of thousands of rows fill fast.
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "db/database.h"

namespace xm {

class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces the content; moneyColumns index the rows' columns (0 = first query column).
    void reset(const QStringList& headers, const QVector<Row>& rows, const QSet<int>& moneyColumns = {});
    const QVector<Row>& rows() const { return rows_; }
    // The text shown at (row, view column); view column 0 is 序号.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QVector<Row> rows_;
    QSet<int> money_;
};

}  // namespace xm
