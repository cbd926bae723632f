#include "kit/linesmodel.h"

namespace xm {

void LinesModel::reset(const QStringList& headers, QVector<QStringList> lines, bool numbered) {
    beginResetModel();
    headers_ = headers;
    lines_ = std::move(lines);
    numbered_ = numbered;
    endResetModel();
}

QString LinesModel::text(int row, int column) const {
    if (row < 0 || row >= lines_.size() || column < 0 || column >= headers_.size()) return {};
    if (numbered_ && column == 0) return QString::number(row + 1);
    const QStringList& line = lines_[row];
    return column < line.size() ? line[column] : QString();
}

void LinesModel::removeLine(int row) {
    if (row < 0 || row >= lines_.size()) return;
    beginRemoveRows({}, row, row);
    lines_.remove(row);
    endRemoveRows();
    // The numbers below the removed line move up by one.
    if (numbered_ && row < lines_.size()) emit dataChanged(index(row, 0), index(int(lines_.size()) - 1, 0), {Qt::DisplayRole});
}

int LinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

int LinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.row(), index.column());
}

QVariant LinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < headers_.size() ? QVariant(headers_[section]) : QVariant();
}

}  // namespace xm
