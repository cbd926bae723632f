/*
 * Shows a tree of grades, classes and children beside a grid of monthly attendance counts, and
 * writes each edited count straight to the database. Clicking a tree node or typing in the search
 * box loads rows through attendance::listAttendance into the grid: four read-only columns, then
 * twelve month columns whose visibility follows the month check boxes. The anonymous delegate
 * records each open month editor in KqGrid::editor. Every action that reloads, prints, exports,
 * imports or closes first calls commitOpenEditor, so a half-typed count is stored before it could
 * be lost. The flag loading_ keeps cellChanged quiet while the code itself fills or rewrites
 * cells.
 */
#include "attendance/ui/frm_yekq.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/columnfit.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/childtree.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"

namespace xm {

namespace {

// Month cells take at most a sign and two digits; the range is checked when stored.
class CountDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, so it is destroyed with it; the grid pointer is kept
    // only to publish the editor each time one is created.
    explicit CountDelegate(KqGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The pattern accepts an empty text, "7", "31" or "+7", but never a minus sign or a
            // third digit, so an editor can never hold more than an optional plus and two digits.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\+?[0-9]{0,2}")), e));
            e->setInputMethodHints(Qt::ImhDigitsOnly);
        }
        // The pointer is a QPointer, so it turns null when Qt destroys the editor;
        // commitOpenEditor relies on that and on the view state to know whether an edit is really
        // open.
        grid_->editor = w;
        return w;
    }

private:
    KqGrid* grid_;
};

}  // namespace

bool KqGrid::commitOpenEditor() {
    // Returns false when no editor was recorded or the view has already left editing, for example
    // after the user pressed Enter and the value was committed normally.
    if (!editor || state() != QAbstractItemView::EditingState) return false;
    QWidget* w = editor;
    // commitData writes the editor's text into the item, which raises itemChanged and so reaches
    // cellChanged; that is what stores the value. Closing afterwards, with NoHint, only removes
    // the editor.
    commitData(w);
    closeEditor(w, QAbstractItemDelegate::NoHint);
    editor = nullptr;
    return true;
}

Tfrm_yekq::Tfrm_yekq(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("幼儿考勤管理"));
    resize(1100, 650);
    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    bar->addWidget(btnPrint);
    bar->addWidget(btnExport);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("幼儿查找"));
    search->setMaximumWidth(160);
    bar->addWidget(search);
    // Only the current month, taken from the session's date, starts ticked, so a fresh list shows
    // one month column.
    const int current = session_.today().month();
    for (int m = 1; m <= 12; ++m) {
        months[m - 1] = new QCheckBox(QStringLiteral("%1月").arg(m), this);
        months[m - 1]->setChecked(m == current);
        bar->addWidget(months[m - 1]);
        // Each lambda captures its own month number 1..12, which monthToggled turns into a column
        // index.
        connect(months[m - 1], &QCheckBox::toggled, this, [this, m] { monthToggled(m); });
    }
    btnImport = new QPushButton(QStringLiteral("导入考勤机数据"), this);
    bar->addWidget(btnImport);
    bar->addStretch(1);
    // With autoDefault off, none of these buttons becomes the dialog's default button, so Enter
    // typed in the search box or in a cell does not press one of them.
    for (QPushButton* b : {btnPrint, btnExport, btnImport}) b->setAutoDefault(false);
    root->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    tree = new QTreeWidget(split);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    kqgrid = new KqGrid(split);
    kqgrid->setObjectName(QStringLiteral("kqgrid"));
    kqgrid->verticalHeader()->setVisible(false);
    kqgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts an edit as soon as a digit is typed on a selected month cell; the four
    // fixed columns never open an editor because their items lack ItemIsEditable.
    kqgrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    kqgrid->setItemDelegate(new CountDelegate(kqgrid));
    // The filter sees the grid's resize events, so the month columns are shared out again whenever
    // the window changes size.
    kqgrid->installEventFilter(this);
    split->addWidget(tree);
    split->addWidget(kqgrid);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 900});
    root->addWidget(split, 1);

    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { importMachineData(); });
    btnImport->setEnabled(hasDialog(QStringLiteral("kqjdr")));
    connect(search, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) { treeClicked(it); });
    // A class gets its children when it is opened.
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        try {
            // A DbError is only reported; the class node stays without children.
            fillClassNode(it, session_.database());
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
        }
    });
    connect(kqgrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) { cellChanged(it); });

    loadTree();
}

void Tfrm_yekq::loadTree() {
    try {
        fillChildTree(tree, session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_yekq::showList(const attendance::ListSource& source) {
    // The open entry must be stored before clearContents destroys the items it belongs to;
    // otherwise the typed count would vanish.
    kqgrid->commitOpenEditor();
    QVector<Row> rows;
    try {
        rows = attendance::listAttendance(session_.database(), source);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        // On a database error the grid and shown_ are left as they were, so the previous list
        // stays on screen.
        return;
    }
    shown_ = source;
    loading_ = true;
    QStringList headers{QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")};
    headers << attendance::monthHeaders();
    kqgrid->clearContents();
    kqgrid->setRowCount(0);
    kqgrid->setColumnCount(headers.size());
    kqgrid->setHorizontalHeaderLabels(headers);
    kqgrid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        auto fixed = [](const QString& t) {
            auto* it = new QTableWidgetItem(t);
            // Without ItemIsEditable these cells cannot be edited; only the month cells below keep
            // the default flags.
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return it;
        };
        kqgrid->setItem(r, 0, fixed(QString::number(r + 1)));
        kqgrid->setItem(r, 1, fixed(rows[r].text(QStringLiteral("学号"))));
        kqgrid->setItem(r, 2, fixed(rows[r].text(QStringLiteral("姓名"))));
        kqgrid->setItem(r, 3, fixed(rows[r].text(QStringLiteral("班级"))));
        for (int m = 0; m < 12; ++m) {
            // Counts are read by header name. For m = 0 the cell goes to column 4, and for m = 11
            // to column 15.
            auto* it = new QTableWidgetItem(QString::number(rows[r].integer(attendance::monthHeaders()[m])));
            it->setTextAlignment(Qt::AlignCenter);
            kqgrid->setItem(r, kFirstMonthColumn + m, it);
        }
    }
    loading_ = false;
    // Columns are sized to their contents first, then column 0 is pinned to 40 pixels, and the
    // visible month columns are widened by shareWidth.
    kqgrid->resizeColumnsToContents();
    kqgrid->setColumnWidth(0, 40);
    // Hiding is applied after each reload because setColumnCount keeps no per-month state of its
    // own.
    for (int m = 1; m <= 12; ++m) kqgrid->setColumnHidden(kFirstMonthColumn + m - 1, !months[m - 1]->isChecked());
    shareWidth();
}

void Tfrm_yekq::treeClicked(QTreeWidgetItem* item) {
    // An empty tree yields no list. Nodes whose UserRole matches no known kind are ignored.
    if (!item || tree->topLevelItemCount() == 0) return;
    using K = attendance::ListSource::Kind;
    const QString text = item->text(0);
    switch (item->data(0, Qt::UserRole).toInt()) {
    case GradeNode: showList({K::Grade, text}); break;
    case ClassNode: showList({K::Class, text}); break;
    case ChildNode: showList({K::Child, text}); break;
    default: break;
    }
}

// Each keystroke reloads the grid, with the box's whole text as the search key.
void Tfrm_yekq::searchChanged() { showList({attendance::ListSource::Kind::Search, search->text()}); }

void Tfrm_yekq::monthToggled(int month) {
    kqgrid->commitOpenEditor();
    // Before any list is loaded the grid has no month columns. The box state is still kept and is
    // applied by showList at its next load.
    if (kqgrid->columnCount() <= kFirstMonthColumn) return;
    kqgrid->setColumnHidden(kFirstMonthColumn + month - 1, !months[month - 1]->isChecked());
    shareWidth();
}

void Tfrm_yekq::cellChanged(QTableWidgetItem* item) {
    if (loading_ || !item) return;
    // Column 4 gives month 1 and column 15 gives month 12; the fixed columns 0..3 give 0 or less
    // and are ignored.
    const int month = item->column() - kFirstMonthColumn + 1;
    if (month < 1 || month > 12) return;
    // The count is stored against the text of column 1 of the same row, so that column must stay
    // filled.
    const QTableWidgetItem* xhItem = kqgrid->item(item->row(), 1);
    if (!xhItem) return;
    const QString xh = xhItem->text();
    Database& db = session_.database();
    const std::optional<int> n = attendance::parseCount(item->text());
    // Puts back the stored count, or 0 when there is none, under loading_ so the rewrite does not
    // come back here. If reading fails, the cell keeps the typed text.
    auto restore = [&] {
        loading_ = true;
        try {
            item->setText(QString::number(attendance::count(db, xh, month).value_or(0)));
        } catch (const DbError&) {
        }
        loading_ = false;
    };
    if (!n) {
        showMessage(session_.messenger(), attendance::badCountMessage(), QStringLiteral("操作提示"), MsgIcon::Warning);
        restore();
        return;
    }
    try {
        attendance::setCount(db, xh, month, *n);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        restore();
        return;
    }
    // When the stored number's text differs from what was typed (for example "+7" stored as 7),
    // the cell is rewritten, again with loading_ set so nothing is stored twice.
    if (item->text() != QString::number(*n)) {
        loading_ = true;
        item->setText(QString::number(*n));
        loading_ = false;
    }
}

QString Tfrm_yekq::printTitle() const {
    // The first line is the session's dwmc plus " 考勤表". The second, after "\n", names the selected
    // grade or class; for a child node it is the class of its parent node.
    QString title = session_.dwmc + QStringLiteral(" 考勤表");
    const QTreeWidgetItem* it = tree->currentItem();
    if (!it) return title;
    switch (it->data(0, Qt::UserRole).toInt()) {
    case GradeNode: title += QStringLiteral("\n年级：") + it->text(0); break;
    case ClassNode: title += QStringLiteral("\n班级：") + it->text(0); break;
    case ChildNode:
        if (it->parent()) title += QStringLiteral("\n班级：") + it->parent()->text(0);
        break;
    default: break;
    }
    return title;
}

// The caller owns the returned model. It holds the text of every column not hidden, in grid order,
// and a cell without an item becomes an empty string.
std::unique_ptr<QAbstractItemModel> Tfrm_yekq::visibleColumns() const {
    QList<int> cols;
    for (int c = 0; c < kqgrid->columnCount(); ++c)
        if (!kqgrid->isColumnHidden(c)) cols << c;
    auto m = std::make_unique<QStandardItemModel>(kqgrid->rowCount(), cols.size());
    for (int i = 0; i < cols.size(); ++i) {
        m->setHeaderData(i, Qt::Horizontal, kqgrid->horizontalHeaderItem(cols[i])->text());
        for (int r = 0; r < kqgrid->rowCount(); ++r)
            m->setItem(r, i, new QStandardItem(kqgrid->item(r, cols[i]) ? kqgrid->item(r, cols[i])->text() : QString()));
    }
    return m;
}

void Tfrm_yekq::printList() {
    kqgrid->commitOpenEditor();
    // A grid with no rows or a single row is not printed.
    if (kqgrid->rowCount() <= 1) return;
    const auto model = visibleColumns();
    session_.gridPreviewer->preview(model.get(), printTitle(), 18, this);
}

QString Tfrm_yekq::exportList() {
    kqgrid->commitOpenEditor();
    // Returns whatever exportGridToXls returns; the open entry is committed first so the file
    // matches the screen.
    return exportGridToXls(session_, kqgrid, QStringLiteral("(幼儿考勤名册)"), this);
}

void Tfrm_yekq::importMachineData() {
    // The import dialog writes counts itself, so a pending grid edit is stored before it runs.
    kqgrid->commitOpenEditor();
    // Counts written by the import show at once in the list on screen.
    if (runDialog(QStringLiteral("kqjdr"), this) && shown_) showList(*shown_);
}

void Tfrm_yekq::done(int r) {
    // done covers accept, reject and Esc, while closeEvent covers the window's close button; both
    // commit, so no way of leaving drops a typed count.
    kqgrid->commitOpenEditor();
    QDialog::done(r);
}

void Tfrm_yekq::closeEvent(QCloseEvent* e) {
    kqgrid->commitOpenEditor();
    QDialog::closeEvent(e);
}

bool Tfrm_yekq::eventFilter(QObject* o, QEvent* e) {
    // The filter only watches resizes and then lets the base class decide, so no event is
    // swallowed.
    if (o == kqgrid && e->type() == QEvent::Resize) shareWidth();
    return QDialog::eventFilter(o, e);
}

void Tfrm_yekq::shareWidth() {
    // Columns from 班级 onwards share the width left beside 序号, 学号 and 姓名.
    if (kqgrid->columnCount() <= 3) return;
    // Worked example: with a viewport of 900 and columns 0..2 at 40, 80 and 60, left is 720. Four
    // shown columns (班级 and three months) get 180 each. With 13 shown and left = 300, 300 / 13 =
    // 23 is raised to 40.
    int shown = 0;
    for (int c = 3; c < kqgrid->columnCount(); ++c) shown += kqgrid->isColumnHidden(c) ? 0 : 1;
    const int left = kqgrid->viewport()->width() - kqgrid->columnWidth(0) - kqgrid->columnWidth(1) -
                     kqgrid->columnWidth(2);
    if (shown == 0 || left <= 0) return;
    const int each = std::max(40, left / shown);
    // Never narrower than a header's text (the grid scrolls instead).
    for (int c = 3; c < kqgrid->columnCount(); ++c)
        if (!kqgrid->isColumnHidden(c)) kqgrid->setColumnWidth(c, std::max(each, headerWidthNeeded(kqgrid, c)));
}

}  // namespace xm
