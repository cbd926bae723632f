#pragma once
// 欠费查询: the children of a grade or class who owe fees for the working
// month, printed, exported, and reminded by e-mail. The reminders are sent off
// the screen's thread with a progress bar and can be cancelled.
#include <QWidget>
#include <atomic>
#include <memory>

#include "reports/arrears.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace xm {

class MailingRun;

class Session;

class WidthMemory;

class Tfrm_qfcx : public QWidget {
    Q_OBJECT
public:
    Tfrm_qfcx(Session& session, QWidget* parent = nullptr);
    ~Tfrm_qfcx() override;

    void loadyetree();
    void treeClicked(QTreeWidgetItem* item);
    // Fills the list with the children of the grade or class who owe something.
    void showqfxx(reports::Scope scope, const QString& name);
    void printList();
    QString exportList();
    // Starts sending the reminders (returns at once; see sending()).
    void sendReminders();
    void cancelSending();
    bool sending() const;
    void closeScreen();

    QTreeWidget* ye_tree;
    QTableWidget* grid;
    QPushButton *btnPrint, *btnExport, *btnMail, *btnClose, *btnCancel;
    QProgressBar* progress;

signals:
    void remindersFinished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVector<reports::ArrearsRow> rows_;
    WidthMemory* widths_ = nullptr;
    MailingRun* mailing_ = nullptr;
    Session& session_;
};

}  // namespace xm
