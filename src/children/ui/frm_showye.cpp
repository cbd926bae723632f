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

#include "app/frm_wait.h"
#include "app/columnfit.h"
#include "app/gridtools.h"
#include "app/linesmodel.h"
#include "app/navigation.h"
#include "app/uiutil.h"
#include "children/ui/frm_showsr.h"
#include "children/ui/frm_yeedit.h"
#include "services/session.h"
#include "common/config.h"
#include "common/messages.h"
#include "db/sqlhelpers.h"
#include "report/report.h"
#include "report/ui/reportprint.h"

namespace xm {

std::function<void(Tfrm_yeedit&)>& childEditorRunner() {
    static std::function<void(Tfrm_yeedit&)> runner = [](Tfrm_yeedit& d) { d.exec(); };
    return runner;
}

namespace {

// A small round badge with one character: the tree's node icons.
QIcon badge(const QColor& colour, const QString& glyph) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(1, 1, 30, 30);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

const QIcon& nodeIcon(int kind, bool male) {
    static const QIcon grade = badge(QColor(0xE6, 0x7E, 0x22), QStringLiteral("年"));
    static const QIcon cls = badge(QColor(0x27, 0xAE, 0x60), QStringLiteral("班"));
    static const QIcon boy = badge(QColor(0x2E, 0x86, 0xDE), QStringLiteral("男"));
    static const QIcon girl = badge(QColor(0xE8, 0x4A, 0x8A), QStringLiteral("女"));
    if (kind == Tfrm_showye::GradeNode) return grade;
    if (kind == Tfrm_showye::ClassNode) return cls;
    return male ? boy : girl;
}

// Suspends repainting of a widget for the lifetime of the object.
class NoRepaint {
public:
    explicit NoRepaint(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~NoRepaint() { w_->setUpdatesEnabled(true); }

private:
    QWidget* w_;
};

}  // namespace

void fillChildTree(QTreeWidget* tree) {
    NoRepaint guard(tree);
    tree->clear();
    const QVector<children::TreeNode> grades = children::buildTree(app().database());
    // Items are made apart from the tree and handed over a grade at a time:
    // adding thousands of children one by one to a shown tree costs far more.
    const QIcon gradeIcon = nodeIcon(Tfrm_showye::GradeNode, false);
    const QIcon classIcon = nodeIcon(Tfrm_showye::ClassNode, false);
    const QIcon boyIcon = nodeIcon(Tfrm_showye::ChildNode, true);
    const QIcon girlIcon = nodeIcon(Tfrm_showye::ChildNode, false);
    QList<QTreeWidgetItem*> top;
    for (const children::TreeNode& g : grades) {
        auto* gi = new QTreeWidgetItem(QStringList{g.text});
        gi->setData(0, Qt::UserRole, int(Tfrm_showye::GradeNode));
        gi->setIcon(0, gradeIcon);
        QList<QTreeWidgetItem*> classes;
        for (const children::TreeNode& c : g.children) {
            auto* ci = new QTreeWidgetItem(QStringList{c.text});
            ci->setData(0, Qt::UserRole, int(Tfrm_showye::ClassNode));
            ci->setIcon(0, classIcon);
            QList<QTreeWidgetItem*> kids;
            kids.reserve(c.children.size());
            for (const children::TreeNode& k : c.children) {
                auto* ki = new QTreeWidgetItem(QStringList{k.text});
                ki->setData(0, Qt::UserRole, int(Tfrm_showye::ChildNode));
                ki->setIcon(0, k.male ? boyIcon : girlIcon);
                kids << ki;
            }
            ci->addChildren(kids);
            classes << ci;
        }
        gi->addChildren(classes);
        top << gi;
    }
    tree->addTopLevelItems(top);
    for (QTreeWidgetItem* gi : top) gi->setExpanded(true);
}

Tfrm_showye::Tfrm_showye(QWidget* parent) : QWidget(parent) {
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
    yelist = new QTableView(split);
    yelist->setObjectName(QStringLiteral("yelist"));
    yelistModel = new LinesModel(yelist);
    yelistModel->reset(children::listHeaders(), {}, true);
    yelist->setModel(yelistModel);
    yelist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    yelist->setSelectionBehavior(QAbstractItemView::SelectRows);
    yelist->setSelectionMode(QAbstractItemView::SingleSelection);
    yelist->verticalHeader()->setVisible(false);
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
    connect(btnNew, &QPushButton::clicked, this, [this] { addChild(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { showAll(); });
    connect(btnBatchClass, &QPushButton::clicked, this, [this] { batchClassTransfer(); });
    connect(btnBatchFee, &QPushButton::clicked, this, [this] { batchFeeItems(); });
    connect(btnAttendance, &QPushButton::clicked, this, [this] { attendance(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { importChildren(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });

    connect(yelist->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
        if (!sizing_) widthsChanged_.insert(c);
    });

    btnBatchClass->setEnabled(hasDialog(QStringLiteral("pltb")));
    btnBatchFee->setEnabled(hasDialog(QStringLiteral("plsf")));
    btnImport->setEnabled(hasDialog(QStringLiteral("yedr")));
}

namespace {
const QString kWidthSection = QStringLiteral("yelist");
constexpr int kMaxRememberedWidth = 1000;
}

Tfrm_showye::~Tfrm_showye() {
    // Column widths the user chose are remembered for the next time.
    if (widthsChanged_.isEmpty() || !app().ini) return;
    for (int c : widthsChanged_) cfg::setGridColumnWidth(app().settings(), kWidthSection, c, yelist->columnWidth(c));
}

void Tfrm_showye::applyRememberedWidths() {
    if (!app().ini) return;
    for (int c = 0; c < yelistModel->columnCount(); ++c) {
        const int w = cfg::gridColumnWidth(app().settings(), kWidthSection, c, -1);
        // A remembered width wider than a screen is not taken.
        if (w > 0) yelist->setColumnWidth(c, std::min(w, kMaxRememberedWidth));
    }
}

void Tfrm_showye::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    loadTree();
}

void Tfrm_showye::loadTree() {
    try {
        fillChildTree(ye_tree);
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
}

void Tfrm_showye::showList(const children::ListSource& source) {
    source_ = source;
    WaitIndicator wait(window(), QStringLiteral("努力加载数据中，请稍后"));
    NoRepaint guard(yelist);
    sizing_ = true;
    try {
        const QVector<Row> rows = children::listChildren(app().database(), source);
        QVector<QStringList> lines;
        lines.reserve(rows.size());
        for (int r = 0; r < rows.size(); ++r) lines << children::listLine(rows[r], r + 1);
        yelistModel->reset(children::listHeaders(), std::move(lines), true);
        // Sized to the contents of the header and the first rows (measuring
        // every cell of thousands of children costs more than the list), and a
        // long text (a 500-character name) is elided in its column rather than
        // pushing the others out of sight; its whole text is its tip.
        yelist->horizontalHeader()->setResizeContentsPrecision(200);
        fitColumns(yelist);
        yelist->setColumnWidth(0, 50);
        applyRememberedWidths();
        setScreenStatus(app(), this, QString::number(rows.size()) + QStringLiteral("条幼儿信息。"));
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    sizing_ = false;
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
    if (!isnj(app().database())) {
        showMessage(QStringLiteral("年级未建立，请先建立年级。"), QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    newChild();
}

void Tfrm_showye::newChild() {
    {
        Tfrm_yeedit d(this);
        d.edits = 1;
        d.setWindowTitle(QStringLiteral("新建幼儿档案"));
        childEditorRunner()(d);
    }
    loadTree();
    showAll();
    show_srye(window(), false);
}

void Tfrm_showye::editChild(int mode) {
    const int row = yelist->currentIndex().isValid() ? yelist->currentIndex().row() : -1;
    Tfrm_yeedit d(this);
    d.edits = mode;
    d.xh = yelistModel->text(row, 1);
    d.setWindowTitle(mode == 2 ? QStringLiteral("幼儿档案修改") : QStringLiteral("幼儿档案查看"));
    childEditorRunner()(d);
}

void Tfrm_showye::deleteChild() {
    const int row = yelist->currentIndex().isValid() ? yelist->currentIndex().row() : -1;
    if (row < 0 || row >= yelistModel->rowCount()) return;
    const QString xh = yelistModel->text(row, 1);
    const QString xm = yelistModel->text(row, 2);
    if (!askQuestion(QStringLiteral("确认要删除：") + xm + QStringLiteral("吗？"), QStringLiteral("操作提示！"),
                     MsgIcon::Question))
        return;
    try {
        if (children::markLeft(app().database(), xh) != 1) return;
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    yelistModel->removeLine(row);
    setScreenStatus(app(), this, QString::number(yelistModel->rowCount()) + QStringLiteral("条幼儿信息。"));
    loadTree();
}

bool Tfrm_showye::preparePrint(report::Report& r, QString* error) {
    if (!r.load(app().file(QStringLiteral("prt/yetable.fr3")), error)) return false;
    r.setText(QStringLiteral("dwmc"), app().dwmc + QStringLiteral("幼儿名册"));
    r.bindData(QStringLiteral("frmdbyemc"), children::listChildren(app().database(), source_));
    return true;
}

void Tfrm_showye::printList() {
    report::previewPrepared([this](report::Report& r, QString* error) { return preparePrint(r, error); },
                            QStringLiteral("幼儿名册"), this);
}

QString Tfrm_showye::exportList() { return exportGridToXls(app().dwmc, yelist, QStringLiteral("(幼儿名册)"), this); }

void Tfrm_showye::batchClassTransfer() {
    if (!runDialog(QStringLiteral("pltb"), this)) return;
    loadTree();
    showAll();
}

void Tfrm_showye::batchFeeItems() { runDialog(QStringLiteral("plsf"), this); }

void Tfrm_showye::attendance() { runDialog(QStringLiteral("yekq"), this); }

void Tfrm_showye::importChildren() {
    // The import reports whether a file was chosen: the lists then load afresh.
    if (!runDialog(QStringLiteral("yedr"), this)) return;
    loadTree();
    showAll();
}

void Tfrm_showye::closeScreen() {
    QTimer::singleShot(0, [] { destroyScreen(QStringLiteral("showye")); });
}

}  // namespace xm
