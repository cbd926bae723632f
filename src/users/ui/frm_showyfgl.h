#pragma once
// User management screen, embedded in the main window's content area.
#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace xm {

class Session;
class WidthMemory;

class Tfrm_showyfgl : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_showyfgl(Session& session, QWidget* parent = nullptr);
    QPushButton* btEdit;
    QPushButton* btAdd;
    QPushButton* btClose;
    QPushButton* btExport;
    QPushButton* btDelete;
    QTableView* grid;
    QStandardItemModel* model;

    // User name of the selected row; empty without a selection.
    QString selectedUser() const;
    void selectUser(const QString& name);

public slots:
    void refresh();
    void editSelected();
    void addUser();
    void deleteSelected();
    void exportGrid();

protected:
    void showEvent(QShowEvent* e) override;
    WidthMemory* widths_ = nullptr;
};

}  // namespace xm
