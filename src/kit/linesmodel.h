#pragma once
// A read-only table model over lines of text already made for display, under
// given headers. The first column may be a running number ("序号"), which
// follows the rows as lines are removed. One list of strings per row instead of
// one item object per cell, so registers of ten thousand children fill fast.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

namespace xm {

class LinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LinesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces the content. With numbered, column 0 shows the row's number
    // (1, 2, …) whatever the lines hold there.
    void reset(const QStringList& headers, QVector<QStringList> lines, bool numbered);
    // The text shown at (row, column); empty outside the table.
    QString text(int row, int column) const;
    void removeLine(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QVector<QStringList> lines_;
    bool numbered_ = false;
};

}  // namespace xm
