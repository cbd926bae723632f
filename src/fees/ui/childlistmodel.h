#pragma once
// The children list of the fee collection screen: the rows of a children
// search under a leading "序号" column. It holds only the rows read so far:
// the first page when a search starts, the next page each time the list is
// scrolled to its end, so a search matching thousands of children reads and
// keeps no more than what is looked at.
#include <QAbstractTableModel>
#include <functional>

#include "fees/childsearch.h"

namespace xm {

class Database;
class Session;

class ChildListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPage = 100;

    // A database failure while reading on is told through the session's messenger.
    explicit ChildListModel(Session& session, QObject* parent = nullptr) : QAbstractTableModel(parent), session_(session) {}
    // A new list for search on db: its first rows (at least atLeast of them,
    // a page at the least) are read at once. A database error is thrown and
    // leaves the list empty.
    void start(Database& db, const ChildSearch& search, int atLeast = 0);
    // Empties the list (its headers stay).
    void clear();
    const ChildSearch& search() const { return search_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // The next page; a database error is reported and ends the list there.
    void fetchMore(const QModelIndex& parent) override;

    QString xh(int row) const;
    QString xm(int row) const;
    // The row of the child among the rows read so far, or -1.
    int rowOf(const QString& xh) const;
    // Column c's text of the rows read so far (for sizing the columns).
    const QVector<FoundChild>& rows() const { return rows_; }

private:
    Session& session_;
    Database* db_ = nullptr;
    ChildSearch search_;
    QStringList headers_ = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("班级"),
                            QStringLiteral("家长"), QStringLiteral("联系电话"), QString()};
    QVector<FoundChild> rows_;
    bool more_ = false;
};

}  // namespace xm
