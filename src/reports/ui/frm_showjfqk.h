#pragma once
// 收费情况 of one class for one month (embedded in the whole-kindergarten
// screen, which chooses the month, prints and exports the list).
#include <QDateTime>
#include <QWidget>

#include "reports/classstatus.h"

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace xm {

class Session;

class WidthMemory;

class Tfrm_showjfqk : public QWidget {
    Q_OBJECT
public:
    Tfrm_showjfqk(Session& session, QWidget* parent = nullptr);

    QDateTime tjyf;  // the statistics month: day 1 at 00:00

    void loadyetree();
    void treeClicked(QTreeWidgetItem* item);
    // The same as a click on the selected node.
    void callye_treeClick();
    void showjfqks(const QString& bj);
    // The text of the selected tree node (print titles).
    QString selectedNode() const;
    const reports::ClassStatus& status() const { return status_; }

    QTreeWidget* ye_tree;
    QTableWidget* grid;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void resetGrid();
    reports::ClassStatus status_;
    bool treeLoaded_ = false;
    WidthMemory* widths_ = nullptr;
    Session& session_;
};

}  // namespace xm
