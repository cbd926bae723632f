#pragma once
// The children list of the fee collection screen: the rows of a children
// search under a leading "序号" column.
#include <QAbstractTableModel>

#include "fees/childsearch.h"

namespace xm {

class ChildListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setResult(ChildSearchResult r);
    int rowCount(const QModelIndex& = {}) const override { return int(result_.rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(result_.headers.size()) + 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QString xh(int row) const;
    QString xm(int row) const;
    int rowOf(const QString& xh) const;

private:
    ChildSearchResult result_;
};

}  // namespace xm
