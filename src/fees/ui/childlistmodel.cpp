#include "fees/ui/childlistmodel.h"

#include "kit/listtools.h"
#include "common/messages.h"
#include "db/database.h"
#include "services/session.h"

namespace xm {

void ChildListModel::start(Database& db, const ChildSearch& search, int atLeast) {
    beginResetModel();
    db_ = &db;
    search_ = search;
    rows_.clear();
    more_ = false;
    headers_.last() = search.attendanceHeader();
    try {
        ChildSearchResult r = search.page(db, 0, std::max(atLeast, int(kPage)));
        rows_ = std::move(r.rows);
        more_ = r.more;
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void ChildListModel::clear() {
    beginResetModel();
    rows_.clear();
    more_ = false;
    endResetModel();
}

int ChildListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ChildListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()) + 1; }

bool ChildListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_ && db_; }

void ChildListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    ChildSearchResult r;
    try {
        r = search_.page(*db_, rows_.isEmpty() ? 0 : rows_.last().id, kPage);
    } catch (const DbError& e) {
        more_ = false;
        dbFailed(session_.messenger(), e);
        return;
    }
    more_ = r.more;
    if (r.rows.isEmpty()) return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + r.rows.size()) - 1);
    rows_ += r.rows;
    endInsertRows();
}

QVariant ChildListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return index.row() + 1;
        const QVariant v = rows_[index.row()].value(index.column() - 1);
        return v.isNull() ? QVariant() : v;
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignCenter);
    return {};
}

QVariant ChildListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (section == 0) return QStringLiteral("序号");
    return headers_.value(section - 1);
}

QString ChildListModel::xh(int row) const { return row >= 0 && row < rows_.size() ? rows_[row].xh : QString(); }

QString ChildListModel::xm(int row) const { return row >= 0 && row < rows_.size() ? rows_[row].xm : QString(); }

int ChildListModel::rowOf(const QString& x) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].xh == x) return i;
    return -1;
}

}  // namespace xm
