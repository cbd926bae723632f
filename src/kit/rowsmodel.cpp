#include "kit/rowsmodel.h"

namespace xm {

void RowsModel::reset(const QStringList& headers, const QVector<Row>& rows, const QSet<int>& moneyColumns) {
    beginResetModel();
    headers_ = headers;
    rows_ = rows;
    money_ = moneyColumns;
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int RowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : headers_.size() + 1; }

QString RowsModel::text(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column > headers_.size()) return {};
    if (column == 0) return QString::number(row + 1);
    const QVariant v = rows_[row].value(column - 1);
    if (v.isNull()) return {};
    if (money_.contains(column - 1)) return Money::fromRaw(v.toLongLong()).toPlain();
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble());
    return v.toString();
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() > 0 && money_.contains(index.column() - 1))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section == 0) return QStringLiteral("序号");
    return section - 1 < headers_.size() ? QVariant(headers_[section - 1]) : QVariant();
}

}  // namespace xm
