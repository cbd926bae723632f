#include "fees/ui/childlistmodel.h"

namespace xm {

void ChildListModel::setResult(ChildSearchResult r) {
    beginResetModel();
    result_ = std::move(r);
    endResetModel();
}

QVariant ChildListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= result_.rows.size()) return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return index.row() + 1;
        const QVariant& v = result_.rows[index.row()][index.column() - 1];
        return v.isNull() ? QVariant() : v;
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignCenter);
    return {};
}

QVariant ChildListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (section == 0) return QStringLiteral("序号");
    return result_.headers.value(section - 1);
}

QString ChildListModel::xh(int row) const {
    return row >= 0 && row < result_.rows.size() ? result_.rows[row][0].toString() : QString();
}
QString ChildListModel::xm(int row) const {
    return row >= 0 && row < result_.rows.size() ? result_.rows[row][1].toString() : QString();
}
int ChildListModel::rowOf(const QString& x) const {
    for (int i = 0; i < result_.rows.size(); ++i)
        if (result_.rows[i][0].toString() == x) return i;
    return -1;
}

}  // namespace xm
