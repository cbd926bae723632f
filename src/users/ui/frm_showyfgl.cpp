/*
 * Lists the users the logged-in user may see in a read-only grid and lets them be edited, added,
 * deleted or exported. refresh rebuilds the model from listUsers each time the widget is shown and
 * after every edit, add or delete, and keeps the selected user by name across the rebuild. Editing
 * and adding open Tfrm_yfedit modally in mode 2 or mode 1, while deleting asks first and leaves
 * the rules to deleteUser. Closing only hides the widget.
 */
#include "users/ui/frm_showyfgl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/messages.h"
#include "users/ui/frm_yfedit.h"
#include "users/users.h"

namespace xm {

Tfrm_showyfgl::Tfrm_showyfgl(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("用户管理"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(8);

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("用户管理"), this);
    QFont f = caption->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    caption->setFont(f);
    top->addWidget(caption);
    top->addStretch(1);
    btEdit = new QPushButton(QStringLiteral("修改"), this);
    btEdit->setToolTip(QStringLiteral("修改选定的用户"));
    btAdd = new QPushButton(QStringLiteral("增加"), this);
    btAdd->setToolTip(QStringLiteral("新增用户"));
    btDelete = new QPushButton(QStringLiteral("删除"), this);
    btDelete->setToolTip(QStringLiteral("删除选定的用户"));
    btExport = new QPushButton(QStringLiteral("导出..."), this);
    btExport->setToolTip(QStringLiteral("导出当前表格为电子表格文件"));
    btClose = new QPushButton(QStringLiteral("关闭"), this);
    btClose->setToolTip(QStringLiteral("返回到主界面"));
    for (QPushButton* b : {btEdit, btAdd, btDelete, btExport, btClose}) top->addWidget(b);
    root->addLayout(top);

    model = new QStandardItemModel(this);
    grid = readOnlyView(this, QString(), model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("yfglgrid"));
    grid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(grid, 1);

    connect(btEdit, &QPushButton::clicked, this, &Tfrm_showyfgl::editSelected);
    connect(grid, &QTableView::doubleClicked, this, &Tfrm_showyfgl::editSelected);
    connect(btAdd, &QPushButton::clicked, this, &Tfrm_showyfgl::addUser);
    connect(btDelete, &QPushButton::clicked, this, &Tfrm_showyfgl::deleteSelected);
    connect(btExport, &QPushButton::clicked, this, &Tfrm_showyfgl::exportGrid);
    connect(btClose, &QPushButton::clicked, this, &QWidget::hide);
}

void Tfrm_showyfgl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh();
}

void Tfrm_showyfgl::refresh() {
    // The selection is read by name before the model is cleared, since clearing drops the current
    // index.
    const QString keep = selectedUser();
    const QVector<UserListRow> users = listUsers(session_.database(), session_.yflb);
    // clear also removes the header labels, so they are set again on every refresh.
    model->clear();
    model->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("用户名"), QStringLiteral("用户角色"),
                                      QStringLiteral("用户类别"), QStringLiteral("用户状态"),
                                      QStringLiteral("用户创建时间")});
    int n = 0;
    for (const UserListRow& u : users) {
        QList<QStandardItem*> row;
        // The 序号 column counts from 1 in list order; it is not a stored id.
        row << new QStandardItem(QString::number(++n));
        for (const QString& v : {u.yfm, u.yfjs, u.yflb, u.yfzt, u.yfcjsj}) row << new QStandardItem(v);
        model->appendRow(row);
    }
    widths_->beginSizing();
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, 40);
    // Column 0 is fixed at 40 and the last column stretches. Each column between them gets its
    // content width plus 16, with a minimum of 90, so content of 60 gives 90 and content of 120
    // gives 136.
    for (int c = 1; c + 1 < model->columnCount(); ++c) grid->setColumnWidth(c, qMax(grid->columnWidth(c) + 16, 90));
    // apply runs after the computed widths, so any width it sets replaces them.
    widths_->apply();
    widths_->endSizing();
    if (!keep.isEmpty()) selectUser(keep);
    // When no remembered user is still listed, the first row is selected so the buttons have a
    // target.
    if (!grid->currentIndex().isValid() && model->rowCount() > 0) grid->selectRow(0);
    session_.set_ztlxx(QString::number(users.size()) + QStringLiteral("条用户信息。"), 3);
}

QString Tfrm_showyfgl::selectedUser() const {
    const QModelIndex i = grid->currentIndex();
    if (!i.isValid()) return {};
    return model->index(i.row(), 1).data().toString();
}

void Tfrm_showyfgl::selectUser(const QString& name) {
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 1).data().toString() == name) {
            grid->selectRow(r);
            return;
        }
}

void Tfrm_showyfgl::editSelected() {
    const QString name = selectedUser();
    if (name.isEmpty()) return;
    // Mode 2 edits the named user. The grid is rebuilt whatever exec returns, because saves happen
    // inside the dialog.
    Tfrm_yfedit d(session_, 2, name, this);
    d.exec();
    refresh();
}

void Tfrm_showyfgl::addUser() {
    Tfrm_yfedit d(session_, 1, QString(), this);
    d.exec();
    refresh();
}

void Tfrm_showyfgl::deleteSelected() {
    const QString name = selectedUser();
    if (name.isEmpty()) return;
    if (!askQuestion(session_.messenger(), QStringLiteral("确认要删除用户：") + name + QStringLiteral(" 吗？"), QStringLiteral("操作提示")))
        return;
    const DeleteResult r = deleteUser(session_.database(), name, session_.yfm);
    // Only these two refusals are shown; a user who is already gone (NotFound) simply disappears
    // on the refresh.
    if (r == DeleteResult::IsSuperAdmin || r == DeleteResult::IsCurrentUser)
        showMessage(session_.messenger(), deleteMessage(r), QStringLiteral("操作提示"), MsgIcon::Information);
    refresh();
}

void Tfrm_showyfgl::exportGrid() { exportGridToXls(session_, model, QStringLiteral("(用户信息表)"), this); }

}  // namespace xm
