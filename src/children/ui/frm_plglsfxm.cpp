/*
 * Shows two grids side by side, each row led by a tick box. On the left are the fee items of a
 * chosen grade; on the right are the children of a chosen grade and class. Choosing a grade
 * refills that side's grid; a child grade also refills the class list, with the all entry first.
 * associate collects the ticked fee codes and the ticked 学号 in grid order and passes both lists to
 * associateFeeItems, then signals childrenChanged. The constructor only fills the grade boxes, so
 * neither grid has rows until a grade is chosen.
 */
#include "children/ui/frm_plglsfxm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/gridreport.h"
#include "kit/listtools.h"
#include "children/batchops.h"
#include "children/yeedit.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

namespace {

// Both grids are built the same way: read-only, 45 px for the tick column, and column widths
// remembered under the grid's name.
QTableWidget* makeGrid(const QStringList& headers, QWidget* parent, const QString& name, IniFile* settings) {
    auto* g = readOnlyGrid(parent, name, headers);
    g->setColumnWidth(0, 45);
    new WidthMemory(g, settings, name);
    return g;
}

// The tick cell is checkable but not editable or selectable, and it has no text.
QTableWidgetItem* tickItem() {
    auto* it = new QTableWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setTextAlignment(Qt::AlignCenter);
    return it;
}

// One row per data row: a tick box, then the cells made by cells(row).
template <class Cells>
void fillTicked(QTableWidget* grid, const QVector<Row>& rows, Cells cells) {
    // Setting the count to 0 first drops the old items, along with their tick states, before the
    // grid is sized for the new rows.
    grid->setRowCount(0);
    grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, tickItem());
        const QStringList texts = cells(rows[r]);
        // The texts start at column 1; if the lambda returns fewer strings than there are columns,
        // the later cells stay empty.
        for (int c = 0; c < texts.size(); ++c) grid->setItem(r, c + 1, readOnlyItem(texts[c]));
    }
}

}  // namespace

// A missing column-0 item counts as unticked.
bool Tfrm_plglsfxm::ticked(const QTableWidget* grid, int r) {
    const QTableWidgetItem* it = grid->item(r, 0);
    return it && it->checkState() == Qt::Checked;
}

void Tfrm_plglsfxm::setTicked(QTableWidget* grid, int r, bool on) {
    if (QTableWidgetItem* it = grid->item(r, 0)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

Tfrm_plglsfxm::Tfrm_plglsfxm(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("批量关联收费项目"));

    auto* left = new QGroupBox(QStringLiteral("收费项目列表"), this);
    itemGrade = new QComboBox(left);
    items = makeGrid({QStringLiteral("选定"), QStringLiteral("收费编码"), QStringLiteral("收费项目"), QStringLiteral("收费金额"),
                      QStringLiteral("收费周期"), QStringLiteral("备注")},
                     left, QStringLiteral("plglitems"), session_.ini.get());
    auto* leftBar = new QHBoxLayout;
    leftBar->addWidget(new QLabel(QStringLiteral("年级"), left));
    leftBar->addWidget(itemGrade, 1);
    auto* leftLay = new QVBoxLayout(left);
    leftLay->addLayout(leftBar);
    leftLay->addWidget(items, 1);

    auto* right = new QGroupBox(QStringLiteral("幼儿列表"), this);
    childGrade = new QComboBox(right);
    childClass = new QComboBox(right);
    selectAll = new QCheckBox(QStringLiteral("全部选定"), right);
    kids = makeGrid({QStringLiteral("选定"), QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"),
                     QStringLiteral("班级")},
                    right, QStringLiteral("plglkids"), session_.ini.get());
    btnAssociate = new QPushButton(QStringLiteral("开始关联"), right);
    btnAssociate->setMinimumHeight(44);
    btnAssociate->setAutoDefault(false);
    auto* rightBar = new QHBoxLayout;
    rightBar->addWidget(new QLabel(QStringLiteral("年级"), right));
    rightBar->addWidget(childGrade, 1);
    rightBar->addWidget(new QLabel(QStringLiteral("班级"), right));
    rightBar->addWidget(childClass, 1);
    rightBar->addWidget(selectAll);
    auto* rightLay = new QVBoxLayout(right);
    rightLay->addLayout(rightBar);
    rightLay->addWidget(kids, 1);
    rightLay->addWidget(btnAssociate);

    auto* root = new QHBoxLayout(this);
    root->addWidget(left, 1);
    root->addWidget(right, 1);
    resize(1000, 560);

    // The boxes offer only listed entries, so currentText is a loaded name, the all entry, or
    // empty before anything is loaded.
    for (QComboBox* b : {itemGrade, childGrade, childClass}) b->setEditable(false);
    // If the grade names fail to load, both boxes hold only the all entry.
    QStringList grades{children::allGradesEntry()};
    try {
        grades << children::gradeNames(session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    for (QComboBox* b : {itemGrade, childGrade}) {
        // Blocked while the boxes are filled; no grid is filled here.
        const QSignalBlocker block(b);
        b->addItems(grades);
        b->setCurrentIndex(0);
    }

    // activated: choosing 全部 again (it is shown from the start) lists too.
    connect(itemGrade, &QComboBox::activated, this, [this] { itemGradeChanged(); });
    connect(childGrade, &QComboBox::activated, this, [this] { childGradeChanged(); });
    connect(childClass, &QComboBox::activated, this, [this] { classChanged(); });
    connect(selectAll, &QCheckBox::toggled, this, [this](bool on) { selectAllToggled(on); });
    connect(btnAssociate, &QPushButton::clicked, this, [this] { associate(); });
}

void Tfrm_plglsfxm::itemGradeChanged() {
    QVector<Row> rows;
    try {
        rows = children::feeItemsFor(session_.database(), itemGrade->currentText());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    fillTicked(items, rows, [](const Row& row) {
        // sfbm goes to column 1, where associate reads the code; a null amount gives an empty cell
        // rather than a formatted sum.
        return QStringList{row.text(QStringLiteral("sfbm")), row.text(QStringLiteral("sfxm")),
                           row.isNull(QStringLiteral("sfje")) ? QString() : row.money(QStringLiteral("sfje")).toPlain(),
                           row.text(QStringLiteral("sflx")), row.text(QStringLiteral("bz"))};
    });
}

void Tfrm_plglsfxm::showChildren(const QString& grade, const QString& cls) {
    QVector<Row> rows;
    try {
        rows = children::associationCandidates(session_.database(), grade, cls);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    fillTicked(kids, rows, [](const Row& row) {
        return QStringList{row.text(QStringLiteral("xh")), row.text(QStringLiteral("xm")), row.text(QStringLiteral("nj")),
                           row.text(QStringLiteral("bj"))};
    });
    // A new list starts with every box cleared.
    const QSignalBlocker block(selectAll);
    // The blocker keeps toggled from running selectAllToggled, so the label has to be reset by
    // hand.
    selectAll->setChecked(false);
    selectAll->setText(QStringLiteral("全部选定"));
}

void Tfrm_plglsfxm::childGradeChanged() {
    // The grade is read once and used for both the class query and the children list.
    const QString grade = childGrade->currentText();
    QStringList classes;
    try {
        classes = children::classesFor(session_.database(), grade);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    {
        // The class list starts with 全部: every class of the grade.
        const QSignalBlocker block(childClass);
        childClass->clear();
        childClass->addItem(children::allGradesEntry());
        childClass->addItems(classes);
        childClass->setCurrentIndex(0);
    }
    // An empty class lists every child of the grade.
    showChildren(grade, {});
}

// The class text is passed as shown, the all entry included.
void Tfrm_plglsfxm::classChanged() { showChildren(childGrade->currentText(), childClass->currentText()); }

void Tfrm_plglsfxm::selectAllToggled(bool on) {
    // Ticks or unticks every child row; the label flips to name the opposite action.
    for (int r = 0; r < kids->rowCount(); ++r) setTicked(kids, r, on);
    selectAll->setText(on ? QStringLiteral("全部取消") : QStringLiteral("全部选定"));
}

void Tfrm_plglsfxm::associate() {
    QStringList codes;
    for (int r = 0; r < items->rowCount(); ++r)
        if (ticked(items, r)) codes << items->item(r, 1)->text();
    // With no fee item ticked, only a warning is shown and nothing is written.
    if (codes.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("没有选定任何收费项！"), QStringLiteral("警告"), MsgIcon::Warning);
        return;
    }
    QStringList xhs;
    for (int r = 0; r < kids->rowCount(); ++r)
        if (ticked(kids, r)) xhs << kids->item(r, 1)->text();
    try {
        // All children get the codes in one call; on failure the message says no child was
        // changed.
        children::associateFeeItems(session_.database(), xhs, codes);
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("关联收费项目失败，没有更改任何幼儿：") + e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    // The other screens are told to reload after success; the grids and their ticks are left as
    // they are.
    emit session_.childrenChanged();
    showMessage(session_.messenger(), QStringLiteral("批量关联收费项目成功！"), QStringLiteral("信息提示"), MsgIcon::Information);
}

}  // namespace xm
