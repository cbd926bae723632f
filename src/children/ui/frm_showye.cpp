#include "children/ui/frm_showye.h"

#include <QApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/columnfit.h"
#include "kit/gridtools.h"
#include "kit/linesmodel.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "kit/childtree.h"
#include "kit/gridreport.h"
#include "children/ui/frm_showsr.h"
#include "children/ui/registermodel.h"
#include "children/ui/frm_yeedit.h"
#include "services/session.h"
#include "common/config.h"
#include "common/messages.h"
#include "db/sqlhelpers.h"
#include "report/report.h"
#include "kit/reportprint.h"

namespace xm {


Tfrm_showye::Tfrm_showye(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("幼儿管理"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("输入姓名名字首字母查询幼儿"));
    search->setToolTip(QStringLiteral("输入姓名名字首字母查询幼儿"));
    search->setMinimumWidth(220);
    QFont big = search->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    search->setFont(big);
    bar->addWidget(search);
    btnNew = toolButton(QStringLiteral("幼儿立户"), this, bar);
    btnAll = toolButton(QStringLiteral("显示全部幼儿"), this, bar);
    btnBatchClass = toolButton(QStringLiteral("批量调班"), this, bar);
    btnBatchFee = toolButton(QStringLiteral("批量关联收费项目"), this, bar);
    btnBatchFree = toolButton(QStringLiteral("批量不收费"), this, bar);
    btnAttendance = toolButton(QStringLiteral("幼儿考勤"), this, bar);
    btnPrint = toolButton(QStringLiteral("打印"), this, bar);
    btnExport = toolButton(QStringLiteral("导出.."), this, bar);
    btnImport = toolButton(QStringLiteral("导入幼儿基本信息.."), this, bar);
    btnClose = toolButton(QStringLiteral("关闭"), this, bar);
    bar->addStretch(1);
    root->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    ye_tree = new QTreeWidget(split);
    ye_tree->setObjectName(QStringLiteral("ye_tree"));
    ye_tree->setHeaderHidden(true);
    ye_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    yelistModel = new RegisterModel(session_, split);
    yelist = readOnlyView(split, QStringLiteral("yelist"), yelistModel);
    yelist->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row as high as the font: rows are not measured one by one.
    yelist->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    yelist->setWordWrap(false);
    yelist->setContextMenuPolicy(Qt::CustomContextMenu);
    tipLongCells(yelist);
    split->addWidget(ye_tree);
    split->addWidget(yelist);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    root->addWidget(split, 1);

    menu = new QMenu(this);
    QAction* n1 = menu->addAction(QStringLiteral("新建幼儿档案"));
    QAction* n2 = menu->addAction(QStringLiteral("幼儿档案修改"));
    QAction* n3 = menu->addAction(QStringLiteral("幼儿档案查看"));
    QAction* n4 = menu->addAction(QStringLiteral("删除幼儿档案"));
    n1->setObjectName(QStringLiteral("N1"));
    n2->setObjectName(QStringLiteral("N2"));
    n3->setObjectName(QStringLiteral("N3"));
    n4->setObjectName(QStringLiteral("N4"));
    connect(n1, &QAction::triggered, this, [this] { newChild(); });
    connect(n2, &QAction::triggered, this, [this] { editChild(2); });
    connect(n3, &QAction::triggered, this, [this] { editChild(3); });
    connect(n4, &QAction::triggered, this, [this] { deleteChild(); });
    connect(yelist, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu->popup(yelist->viewport()->mapToGlobal(pos)); });
    connect(yelist, &QTableView::doubleClicked, this, [this](const QModelIndex&) { editChild(3); });

    connect(search, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    connect(ye_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) { treeClicked(it); });
    // A class gets its children when it is opened.
    connect(ye_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        try {
            fillClassNode(it, session_.database());
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
        }
    });
    connect(btnNew, &QPushButton::clicked, this, [this] { addChild(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { showAll(); });
    connect(btnBatchClass, &QPushButton::clicked, this, [this] { batchClassTransfer(); });
    connect(btnBatchFee, &QPushButton::clicked, this, [this] { batchFeeItems(); });
    connect(btnBatchFree, &QPushButton::clicked, this, [this] { runDialog(QStringLiteral("plbsf"), this); });
    connect(btnAttendance, &QPushButton::clicked, this, [this] { attendance(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { importChildren(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });

    // Column widths the user chose are remembered for the next time.
    widths_ = new WidthMemory(yelist, session_.ini.get(), QStringLiteral("yelist"));

    // Children, grades and classes changed elsewhere: the tree and the list
    // follow (at once when shown, else when shown next).
    connect(&session_, &Session::childrenChanged, this, [this] { dataChanged(); });
    connect(&session_, &Session::feeItemsChanged, this, [this] { dataChanged(); });

    btnBatchClass->setEnabled(hasDialog(QStringLiteral("pltb")));
    btnBatchFee->setEnabled(hasDialog(QStringLiteral("plsf")));
    btnBatchFree->setEnabled(hasDialog(QStringLiteral("plbsf")));
    btnImport->setEnabled(hasDialog(QStringLiteral("yedr")));
}

Tfrm_showye::~Tfrm_showye() = default;

void Tfrm_showye::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!treeLoaded_ || stale_) refresh();
}

void Tfrm_showye::dataChanged() {
    stale_ = true;
    // A screen waiting hidden in the main window catches up when shown again;
    // one on its own (no parent) is refreshed at once.
    if (isVisible() || !parentWidget()) refresh();
}

void Tfrm_showye::refresh() {
    stale_ = false;
    loadTree();
    if (listShown_) showList(source_);
}

void Tfrm_showye::loadTree() {
    treeLoaded_ = true;
    try {
        fillChildTree(ye_tree, session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_showye::showList(const children::ListSource& source) {
    // The same list again (after a change) keeps the chosen child and the
    // lines read so far.
    const bool again = listShown_ && source.kind == source_.kind && source.value == source_.value;
    const QModelIndex current = yelist->currentIndex();
    const QString keep = again && current.isValid() ? yelistModel->text(current.row(), 1) : QString();
    source_ = source;
    listShown_ = true;
    NoRepaint guard(yelist);
    widths_->beginSizing();
    try {
        yelistModel->start(session_.database(), source, again ? yelistModel->rowCount() : 0);
        // Sized to the contents of the header and the first page (the rows
        // come a page at a time), and a long text (a 500-character name) is
        // elided in its column rather than pushing the others out of sight;
        // its whole text is its tip.
        yelist->horizontalHeader()->setResizeContentsPrecision(RegisterModel::kPage);
        fitColumns(yelist);
        yelist->setColumnWidth(0, 50);
        widths_->apply();
        // Names and telephone numbers cut short take the room left beside the columns.
        QVector<int> roomy;
        for (int c = 0; c < yelistModel->columnCount(); ++c) {
            const QString h = yelistModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (h == QStringLiteral("姓名") || h == QStringLiteral("联系电话")) roomy << c;
        }
        widenIntoFreeSpace(yelist, roomy);
        const int row = keep.isEmpty() ? -1 : yelistModel->rowOf(keep);
        if (row >= 0) yelist->setCurrentIndex(yelistModel->index(row, current.column()));
        setScreenStatus(session_, this, QString::number(yelistModel->total()) + QStringLiteral("条幼儿信息。"));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    widths_->endSizing();
}

QString Tfrm_showye::listText(int row, int column) const { return yelistModel->text(row, column); }

QString Tfrm_showye::listTip(int row, int column) const { return longCellTip(yelist, yelistModel->index(row, column)); }

void Tfrm_showye::treeClicked(QTreeWidgetItem* item) {
    if (!item) return;
    const QString text = item->text(0);
    switch (item->data(0, Qt::UserRole).toInt()) {
    case GradeNode: showList(children::ListSource::grade(text)); break;
    case ClassNode: showList(children::ListSource::cls(text)); break;
    case ChildNode: showList(children::ListSource::child(text)); break;
    default: break;
    }
}

void Tfrm_showye::searchChanged() { showList(children::ListSource::search(search->text())); }

void Tfrm_showye::addChild() {
    if (!isnj(session_.database())) {
        showMessage(session_.messenger(), QStringLiteral("年级未建立，请先建立年级。"), QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    newChild();
}

void Tfrm_showye::newChild() {
    {
        Tfrm_yeedit d(session_, this);
        d.edits = 1;
        d.setWindowTitle(QStringLiteral("新建幼儿档案"));
        runModal(session_, d);
    }
    // A child saved in the editor has reloaded the tree already.
    showAll();
    show_srye(session_, window(), false);
}

void Tfrm_showye::editChild(int mode) {
    const int row = yelist->currentIndex().isValid() ? yelist->currentIndex().row() : -1;
    Tfrm_yeedit d(session_, this);
    d.edits = mode;
    d.xh = yelistModel->text(row, 1);
    d.setWindowTitle(mode == 2 ? QStringLiteral("幼儿档案修改") : QStringLiteral("幼儿档案查看"));
    runModal(session_, d);
}

void Tfrm_showye::deleteChild() {
    const int row = yelist->currentIndex().isValid() ? yelist->currentIndex().row() : -1;
    if (row < 0 || row >= yelistModel->rowCount()) return;
    const QString xh = yelistModel->text(row, 1);
    const QString xm = yelistModel->text(row, 2);
    if (!askQuestion(session_.messenger(), QStringLiteral("确认要删除：") + xm + QStringLiteral("吗？"), QStringLiteral("操作提示！"),
                     MsgIcon::Question))
        return;
    try {
        if (children::markLeft(session_.database(), xh) != 1) return;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    // Every open list (this one too) drops the child.
    emit session_.childrenChanged();
}

bool Tfrm_showye::preparePrint(report::Report& r, QString* error) {
    if (!r.load(session_.resourceFile(QStringLiteral("prt/yetable.fr3")), error)) return false;
    r.setText(QStringLiteral("dwmc"), session_.dwmc + QStringLiteral("幼儿名册"));
    r.bindData(QStringLiteral("frmdbyemc"), children::listChildren(session_.database(), source_));
    return true;
}

void Tfrm_showye::printList() {
    report::previewPrepared(session_.messenger(), [this](report::Report& r, QString* error) { return preparePrint(r, error); },
                            QStringLiteral("幼儿名册"), this);
}

QString Tfrm_showye::exportList() {
    // The file holds the whole list, not only the pages looked at.
    yelistModel->fetchAll();
    return exportGridToXls(session_, yelist, QStringLiteral("(幼儿名册)"), this);
}

void Tfrm_showye::batchClassTransfer() {
    if (!runDialog(QStringLiteral("pltb"), this)) return;
    showAll();
}

void Tfrm_showye::batchFeeItems() { runDialog(QStringLiteral("plsf"), this); }

void Tfrm_showye::attendance() { runDialog(QStringLiteral("yekq"), this); }

void Tfrm_showye::importChildren() {
    // The import reports whether a file was chosen: the lists then load afresh.
    if (!runDialog(QStringLiteral("yedr"), this)) return;
    showAll();
}

void Tfrm_showye::closeScreen() {
    QTimer::singleShot(0, [] { destroyScreen(QStringLiteral("showye")); });
}

}  // namespace xm
