#pragma once
// The register list of the child management screen (23 columns, "序号"
// first). It holds only the lines read so far: the first page when a list
// starts, the next page each time the grid is scrolled to its end, so the
// whole kindergarten's register costs no more than what is looked at.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include "children/childlist.h"

namespace xm {

class Database;
class Session;

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPage = 100;

    // A database failure while reading on is told through the session's messenger.
    explicit RegisterModel(Session& session, QObject* parent = nullptr) : QAbstractTableModel(parent), session_(session) {}
    // A new list of source: the count of its children and its first page (at
    // least atLeast lines). A database error is thrown and leaves the list empty.
    void start(Database& db, const children::ListSource& source, int atLeast = 0);
    // Every remaining page (for exporting what the list holds).
    void fetchAll();
    const children::ListSource& source() const { return source_; }
    // The children of the list, read or not.
    int total() const { return total_; }

    // The text shown at (row, column); empty outside the lines read.
    QString text(int row, int column) const;
    // The row of the child with student number xh among the lines read, or -1.
    int rowOf(const QString& xh) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // The next page; a database error is reported and ends the list there.
    void fetchMore(const QModelIndex& parent) override;

private:
    void clearLines();
    Session& session_;
    Database* db_ = nullptr;
    children::ListSource source_;
    QStringList headers_ = children::listHeaders();
    QVector<QStringList> lines_;
    int64_t lastId_ = 0;
    int total_ = 0;
    bool more_ = false;
};

}  // namespace xm
