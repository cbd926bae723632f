/*
 * Pages the child register into a table model. start resets the list, then counts the source's
 * children and reads the first page. fetchMore appends the next page after the last id read, and
 * canFetchMore keeps views asking until a page reports no more.
 */
#include "children/ui/registermodel.h"

#include "common/messages.h"
#include "db/database.h"
#include "services/session.h"

namespace xm {

void RegisterModel::clearLines() {
    lines_.clear();
    lastId_ = 0;
    total_ = 0;
    more_ = false;
}

// Count and first page are read in one read transaction. The first page holds max(atLeast, 100)
// lines, so atLeast 250 reads 250 lines and 0 reads 100.
void RegisterModel::start(Database& db, const children::ListSource& source, int atLeast) {
    beginResetModel();
    db_ = &db;
    source_ = source;
    clearLines();
    try {
        ReadTransaction read(db);
        total_ = children::countChildren(db, source);
        children::ListPage page = children::listPage(db, source, 0, std::max(atLeast, int(kPage)), 1);
        lines_ = std::move(page.lines);
        if (!page.ids.isEmpty()) lastId_ = page.ids.last();
        more_ = page.more;
    } catch (...) {
        // Empties the list and closes the reset before rethrowing, so views see an empty list and
        // more_ stays false.
        clearLines();
        endResetModel();
        throw;
    }
    endResetModel();
}

void RegisterModel::fetchAll() {
    while (canFetchMore({})) fetchMore({});
}

bool RegisterModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_ && db_; }

void RegisterModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    children::ListPage page;
    try {
        // Continues after lastId_. The last argument is 1 in start and the count read plus one
        // here, so after 100 lines it is 101.
        page = children::listPage(*db_, source_, lastId_, kPage, int(lines_.size()) + 1);
    } catch (const DbError& e) {
        // On an error, the lines already read are kept, but the list stops growing.
        more_ = false;
        showMessage(session_.messenger(), e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    more_ = page.more;
    // An empty page inserts no rows and leaves lastId_ as it was.
    if (page.lines.isEmpty()) return;
    lastId_ = page.ids.last();
    // For example, 100 lines plus a page of 100 inserts rows 100 to 199.
    beginInsertRows({}, int(lines_.size()), int(lines_.size() + page.lines.size()) - 1);
    lines_ += std::move(page.lines);
    endInsertRows();
}

QString RegisterModel::text(int row, int column) const {
    if (row < 0 || row >= lines_.size()) return {};
    return lines_[row].value(column);
}

int RegisterModel::rowOf(const QString& xh) const {
    // Compares column 1 of the loaded lines only; the first match wins.
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].value(1) == xh) return i;
    return -1;
}

int RegisterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }

QVariant RegisterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lines_.size()) return {};
    // A column outside the line yields an empty string through value.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return lines_[index.row()].value(index.column());
    return {};
}

QVariant RegisterModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return headers_.value(section);
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace xm
