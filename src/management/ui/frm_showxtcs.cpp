#include "management/ui/frm_showxtcs.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "kit/navigation.h"
#include "children/grades.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/messages.h"
#include "db/sqlhelpers.h"
#include "users/permissions.h"

namespace xm {

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The grid: Enter moves on to the next cell (next row after the last column).
class XtcsGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState) {
            int r = currentRow(), c = currentColumn();
            if (r < 0 || c < 0) return;
            if (++c >= columnCount()) {
                c = 0;
                if (++r >= rowCount()) return;
            }
            setCurrentCell(r, c);
            return;
        }
        QTableWidget::keyPressEvent(e);
    }
};

// Editors of the cells: drop-down lists where the page has them, centred text
// otherwise; no editor for a cell that may not be changed. Cells with a note
// get a red mark in their upper right corner.
class XtcsDelegate : public QStyledItemDelegate {
public:
    explicit XtcsDelegate(Tfrm_showxtcs* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!owner_->canEdit(index.row(), index.column())) return nullptr;
        const QStringList choices = owner_->choicesFor(index.column());
        if (choices.isEmpty()) {
            QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
            if (auto* le = qobject_cast<QLineEdit*>(w)) le->setAlignment(Qt::AlignCenter);
            return w;
        }
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItems(choices);
        auto* self = const_cast<XtcsDelegate*>(this);
        QObject::connect(combo, &QComboBox::activated, combo, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            int i = combo->findText(text);
            if (i < 0 && !text.isEmpty()) {
                // A value that is no longer a choice stays as it is unless another is chosen.
                combo->insertItem(0, text);
                i = 0;
            }
            combo->setCurrentIndex(i);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        if (!index.data(Tfrm_showxtcs::kNoteRole).toBool()) return;
        const QRect r = option.rect;
        const int k = std::min(8, r.height() / 2);
        const QPoint tri[3] = {QPoint(r.right() - k, r.top()), QPoint(r.right(), r.top()), QPoint(r.right(), r.top() + k)};
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::red);
        p->drawPolygon(tri, 3);
        p->restore();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    Tfrm_showxtcs* owner_;
};

}  // namespace

Tfrm_showxtcs::Tfrm_showxtcs(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(s("基础将资料维护"));
    setObjectName(QStringLiteral("frm_showxtcs"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(8);

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(s("基础将资料维护"), this);
    QFont cf = caption->font();
    cf.setBold(true);
    cf.setPointSizeF(cf.pointSizeF() * 1.4);
    caption->setFont(cf);
    top->addWidget(caption);
    top->addStretch(1);
    btSave_ = new QPushButton(s("保存"), this);
    btClose_ = new QPushButton(s("关闭"), this);
    btClose_->setToolTip(s("返回到主界面"));
    btDelete_ = new QPushButton(s("删除"), this);
    btDelete_->setToolTip(s("删除一条记录"));
    btAdd_ = new QPushButton(s("增加"), this);
    btAdd_->setToolTip(s("增加一条记录"));
    for (QPushButton* b : {btSave_, btClose_, btDelete_, btAdd_}) top->addWidget(b);
    root->addLayout(top);

    auto* body = new QHBoxLayout;
    list_ = new QListWidget(this);
    for (int p = 0; p < basicdata::kPageCount; ++p) list_->addItem(basicdata::pageInfo(p).listText);
    list_->setFixedWidth(150);
    QFont lf = list_->font();
    lf.setPointSize(10);
    list_->setFont(lf);
    list_->setSpacing(3);
    body->addWidget(list_);

    grid_ = new XtcsGrid(this);
    QFont gf = grid_->font();
    gf.setPointSize(10);
    grid_->setFont(gf);
    grid_->setItemDelegate(new XtcsDelegate(this));
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->setAlternatingRowColors(true);
    body->addWidget(grid_, 1);
    root->addLayout(body, 1);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != page_) selectPage(row);
    });
    connect(btSave_, &QPushButton::clicked, this, &Tfrm_showxtcs::save);
    connect(btClose_, &QPushButton::clicked, this, &Tfrm_showxtcs::closeScreen);
    connect(btDelete_, &QPushButton::clicked, this, &Tfrm_showxtcs::deleteRow);
    connect(btAdd_, &QPushButton::clicked, this, &Tfrm_showxtcs::addRow);

    // Basic data changed elsewhere (the set-up assistant, another screen):
    // the page is read again when this screen is shown next, or now when it is.
    auto changed = [this] {
        if (announcing_) return;
        stale_ = true;
        if (isVisible()) {
            stale_ = false;
            selectPage(page_);
        }
    };
    connect(&session_, &Session::feeItemsChanged, this, changed);
    connect(&session_, &Session::settingsChanged, this, changed);

    selectPage(basicdata::Grades);
}

void Tfrm_showxtcs::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!stale_) return;
    stale_ = false;
    selectPage(page_);
}

QPushButton* Tfrm_showxtcs::button(const QString& caption) const {
    for (QPushButton* b : {btSave_, btClose_, btDelete_, btAdd_})
        if (b->text() == caption) return b;
    return nullptr;
}

QTableWidgetItem* Tfrm_showxtcs::newItem(const QString& text) const {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void Tfrm_showxtcs::setGridRows(const basicdata::GridRows& rows, int columns) {
    grid_->clear();
    grid_->setColumnCount(columns);
    grid_->setHorizontalHeaderLabels(basicdata::pageInfo(page_).headers);
    const int n = std::max<int>(1, int(rows.size()));  // always at least one data row
    grid_->setRowCount(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < columns; ++c)
            grid_->setItem(r, c, newItem(r < rows.size() && c < rows[r].size() ? rows[r][c] : QString()));
}

void Tfrm_showxtcs::selectPage(int page) {
    if (page < 0 || page >= basicdata::kPageCount) return;
    page_ = page;
    {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(page);
    }
    const basicdata::PageInfo& info = basicdata::pageInfo(page);
    setGridRows({}, int(info.headers.size()));
    Database& db = session_.database();
    if ((page == basicdata::Grades || page == basicdata::FeeItems) && !isnj(db)) {
        showMessage(session_.messenger(), s("年级未建立，请先建立年级。"), s("操作提示"), MsgIcon::Information);
        return;
    }
    gradeChoices_ = children::gradeNames(db);
    periodChoices_ = basicdata::periodNames(db);
    feeGradeChoices_ = basicdata::feeGradeChoices(db);
    setGridRows(basicdata::loadPage(db, page), int(info.headers.size()));
    grid_->resizeColumnsToContents();
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnWidth(c, std::max(grid_->columnWidth(c) + 16, 70));
    if (page == basicdata::FeeItems)
        for (int c = basicdata::FeeJanuary; c <= basicdata::FeeDecember; ++c) grid_->setColumnWidth(c, 50);
    session_.set_ztlxx(info.status, 3);
}

basicdata::GridRows Tfrm_showxtcs::gridRows() const {
    basicdata::GridRows rows;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid_->columnCount(); ++c) {
            const QTableWidgetItem* it = grid_->item(r, c);
            row << (it ? it->text() : QString());
        }
        rows << row;
    }
    return rows;
}

QStringList Tfrm_showxtcs::choicesFor(int column) const {
    switch (page_) {
    case basicdata::Classes:
        return column == 0 ? gradeChoices_ : QStringList();
    case basicdata::FeeItems:
        if (column == basicdata::FeePeriod) return periodChoices_;
        if (column == basicdata::FeeNote) return basicdata::feeNoteChoices();
        if (column >= basicdata::FeeJanuary && column <= basicdata::FeeDecember) return basicdata::yesNoChoices();
        if (column == basicdata::FeeGrade) return feeGradeChoices_;
        if (column == basicdata::FeePrintGroup) return basicdata::printGroupChoices();
        return {};
    default:
        return {};
    }
}

bool Tfrm_showxtcs::canEdit(int row, int column) {
    if (page_ != basicdata::FeeItems || column != basicdata::FeeCode) return true;
    QTableWidgetItem* it = grid_->item(row, column);
    const QString code = it ? it->text() : QString();
    if (code.isEmpty() || !basicdata::feeCodeInUse(session_.database(), code)) return true;
    const QString note = s(kFeeCodeNote);
    it->setToolTip(note);
    it->setData(kNoteRole, true);
    if (isVisible()) {
        const QRect r = grid_->visualItemRect(it);
        QToolTip::showText(grid_->viewport()->mapToGlobal(r.topRight()),
                           QStringLiteral("<span style=\"color:#d00000\">%1</span>").arg(note.toHtmlEscaped()), grid_);
    }
    return false;
}

void Tfrm_showxtcs::addRow() {
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setItem(r, c, newItem(QString()));
}

void Tfrm_showxtcs::save() {
    grid_->setEnabled(false);
    const basicdata::SaveResult res = basicdata::savePage(session_.database(), page_, gridRows());
    grid_->setEnabled(true);
    if (res.ok) {
        // Open lists (the fee screen) read the fee items, grades and classes afresh.
        announcing_ = true;
        emit session_.feeItemsChanged();
        announcing_ = false;
        showMessage(session_.messenger(), s("保存成功！"), s("信息提示"), MsgIcon::Information);
    } else if (!res.message.isEmpty()) {
        showMessage(session_.messenger(), res.message, res.caption, MsgIcon::Information);
    }
}

void Tfrm_showxtcs::deleteRow() {
    const int row = grid_->currentRow();
    if (row < 0 || row >= grid_->rowCount()) return;
    QStringList texts;
    for (int c = 0; c < grid_->columnCount(); ++c) {
        const QTableWidgetItem* it = grid_->item(row, c);
        texts << (it ? it->text() : QString());
    }
    basicdata::DeleteResult res;
    try {
        res = basicdata::deleteRow(session_.database(), page_, texts);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    if (!res.message.isEmpty()) showMessage(session_.messenger(), res.message, res.caption, MsgIcon::Information);
    if (res.removeRow) {
        grid_->removeRow(row);
        if (grid_->rowCount() == 0) addRow();
        announcing_ = true;
        emit session_.feeItemsChanged();
        announcing_ = false;
    }
}

void Tfrm_showxtcs::closeScreen() {
    // Back to the fee screen, which has read the changed fee items already
    // (feeItemsChanged).
    navigate(QStringLiteral("showsf"), this);
    hide();
}

}  // namespace xm
