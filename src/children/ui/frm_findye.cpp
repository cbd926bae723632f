/*
 * A picker dialog that lists the children matching the search box text and hands back the chosen
 * row. Each change of the text reruns the search and rebuilds the grid. A double click or 确定
 * copies the current row into picked_ and accepts; 关闭 clears picked_ and rejects. The search also
 * runs each time the dialog is shown, so the grid is filled before anything is typed.
 */
#include "children/ui/frm_findye.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "children/childlist.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

Tfrm_findye::Tfrm_findye(Database& db, QWidget* parent) : QDialog(parent), db_(db) {
    setWindowTitle(QStringLiteral("幼儿查找"));
    resize(560, 420);
    auto* root = new QVBoxLayout(this);
    search = new QLineEdit(this);
    search->setToolTip(QStringLiteral("请输入幼儿姓名首字母快速查找幼儿"));
    search->setPlaceholderText(QStringLiteral("输入幼儿姓名或首字母查找 "));
    // Latin input is preferred because the box is meant for typed name initials.
    search->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    root->addWidget(search);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("findgrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    root->addWidget(grid, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    // With auto-default off, Enter in the search box does not press either button by the dialog's
    // default-button handling.
    btnOk->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    bar->addWidget(btnOk);
    bar->addWidget(btnClose);
    root->addLayout(bar);
    connect(search, &QLineEdit::textChanged, this, [this] { runSearch(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { confirm(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { cancel(); });
}

void Tfrm_findye::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    runSearch();
    search->setFocus();
}

void Tfrm_findye::runSearch() {
    const QStringList headers{QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                              QStringLiteral("学号"), QStringLiteral("年级"), QStringLiteral("班级")};
    // Old rows go before the new search, so after a database error the grid is left empty.
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(headers.size());
    grid->setHorizontalHeaderLabels(headers);
    try {
        const QVector<Row> rows = children::pickerSearch(db_, search->text());
        grid->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            // Column 0 holds the running number, so the five values of each result row, in the
            // order pickerSearch returns them, fill columns 1 to 5.
            for (int c = 0; c < 5; ++c) grid->setItem(r, c + 1, new QTableWidgetItem(rows[r].value(c).toString()));
        }
        // Selecting the first name cell lets 确定 right after typing take the top match.
        if (!rows.isEmpty()) grid->setCurrentCell(0, 1);
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    grid->resizeColumnsToContents();
    // The numbers column is set after the fit to contents, so it stays at 45 px.
    grid->setColumnWidth(0, 45);
}

void Tfrm_findye::confirm() {
    // Cleared first so that any field not read stays empty; the grade in column 4 is never copied.
    picked_ = {};
    const int r = grid->currentRow();
    // With no current row (r is -1) or no item, a field becomes empty, and confirm still accepts.
    auto cell = [&](int c) { return r >= 0 && grid->item(r, c) ? grid->item(r, c)->text() : QString(); };
    picked_.xm = cell(1);
    picked_.xb = cell(2);
    picked_.xh = cell(3);
    picked_.bj = cell(5);
    accept();
}

void Tfrm_findye::cancel() {
    picked_ = {};
    reject();
}

}  // namespace xm
