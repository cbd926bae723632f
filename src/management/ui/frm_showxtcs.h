#pragma once
// The basic data screen "基础将资料维护": grades, classes, charging periods and
// fee items, one page at a time in one editable grid.
#include <QStringList>
#include <QWidget>

#include "management/basicdata.h"

class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace xm {

class Session;

class Tfrm_showxtcs : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    static constexpr const char* kFeeCodeNote = "注意：该收费项目上已有幼儿关联，不能修改收费编码。";
    // Cells carrying a note (drawn with a red corner mark).
    static constexpr int kNoteRole = Qt::UserRole + 1;

    explicit Tfrm_showxtcs(Session& session, QWidget* parent = nullptr);

    int page() const { return page_; }
    QTableWidget* grid() const { return grid_; }
    QListWidget* pageList() const { return list_; }
    QPushButton* button(const QString& caption) const;

    // The grid's texts, row by row.
    basicdata::GridRows gridRows() const;
    // Drop-down choices of a column of the current page; empty for a plain text cell.
    QStringList choicesFor(int column) const;
    // Whether the cell may be edited now; a fee code in use may not, and gets the red note.
    bool canEdit(int row, int column);

public slots:
    void selectPage(int page);
    void addRow();
    void save();
    void deleteRow();
    void closeScreen();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setGridRows(const basicdata::GridRows& rows, int columns);
    QTableWidgetItem* newItem(const QString& text) const;

    int page_ = 0;
    bool announcing_ = false;  // this screen's own change is being announced
    bool stale_ = false;       // the basic data changed elsewhere: read again when shown
    QListWidget* list_;
    QTableWidget* grid_;
    QPushButton* btSave_;
    QPushButton* btClose_;
    QPushButton* btDelete_;
    QPushButton* btAdd_;
    QStringList gradeChoices_, periodChoices_, feeGradeChoices_;
};

}  // namespace xm
