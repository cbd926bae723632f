#include "kit/frm_findye.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/gridreport.h"
#include "children/childlist.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

Tfrm_findye::Tfrm_findye(Messenger& messenger, Database& db, IniFile* settings, QWidget* parent)
    : QDialog(parent), messenger_(messenger), db_(db) {
    setWindowTitle(QStringLiteral("幼儿查找"));
    resize(560, 420);
    auto* root = new QVBoxLayout(this);
    search = new QLineEdit(this);
    search->setToolTip(QStringLiteral("请输入幼儿姓名首字母快速查找幼儿"));
    search->setPlaceholderText(QStringLiteral("输入幼儿姓名或首字母查找 "));
    search->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    root->addWidget(search);
    grid = readOnlyGrid(this, QStringLiteral("findgrid"));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    widths_ = new WidthMemory(grid, settings, QStringLiteral("findgrid"));
    root->addWidget(grid, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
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
    const QStringList headers{QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("学号"),
                              QStringLiteral("年级"), QStringLiteral("班级")};
    QVector<Row> rows;
    try {
        rows = children::pickerSearch(db_, search->text());
    } catch (const DbError& e) {
        dbFailed(messenger_, e);
    }
    fillGrid(grid, rows, headers, widths_, 45);
    if (!rows.isEmpty()) grid->setCurrentCell(0, 1);
}

void Tfrm_findye::confirm() {
    picked_ = {};
    const int r = grid->currentRow();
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
