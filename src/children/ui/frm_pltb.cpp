/*
 * Moves the ticked children from one grade and class to another. Choosing a source grade fills its
 * classes and empties the list. Choosing a source class lists its children, with a tick box in
 * kTickColumn. Choosing a target grade fills the target classes. transfer validates the four
 * choices with checkTransfer and asks a question. It then collects the ticked 学号, calls
 * transferChildren and signals childrenChanged.
 */
#include "children/ui/frm_pltb.h"

#include <QComboBox>
#include <QCoreApplication>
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

// Signals are blocked while refilling and the index is set to -1, so no entry is chosen and no
// change handler runs until the user picks one.
void fillCombo(QComboBox* box, const QStringList& items) {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
}

}  // namespace

Tfrm_pltb::Tfrm_pltb(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("批量调班"));
    auto* bar = new QHBoxLayout;
    fromGrade = new QComboBox(this);
    fromClass = new QComboBox(this);
    toGrade = new QComboBox(this);
    toClass = new QComboBox(this);
    btnAll = new QPushButton(QStringLiteral("全选"), this);
    btnTransfer = new QPushButton(QStringLiteral("调班"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    bar->addWidget(new QLabel(QStringLiteral("将"), this));
    bar->addWidget(fromGrade);
    bar->addWidget(fromClass);
    bar->addWidget(new QLabel(QStringLiteral("调到"), this));
    bar->addWidget(toGrade);
    bar->addWidget(toClass);
    bar->addWidget(btnAll);
    bar->addWidget(btnTransfer);
    bar->addWidget(btnClose);
    bar->addStretch(1);
    // The boxes are not editable, so each text is a loaded name or empty when nothing is chosen.
    for (QComboBox* b : {fromGrade, fromClass, toGrade, toClass}) {
        b->setEditable(false);
        b->setMinimumWidth(110);
    }
    for (QPushButton* b : {btnAll, btnTransfer, btnClose}) b->setAutoDefault(false);

    // The grid gets no object name; the widths are remembered under the pltbgrid key instead.
    list = readOnlyGrid(this, QString(),
        {QStringLiteral("序号"), QStringLiteral("班级"), QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("选项")});
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 120);
    list->setColumnWidth(2, 110);
    list->setColumnWidth(3, 120);
    list->setColumnWidth(kTickColumn, 40);
    (new WidthMemory(list, session_.ini.get(), QStringLiteral("pltbgrid")))->apply();

    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(list, 1);
    resize(760, 520);

    // currentIndexChanged fires on programmatic changes too; fillCombo blocks it while refilling.
    connect(fromGrade, &QComboBox::currentIndexChanged, this, [this] { fromGradeChanged(); });
    connect(toGrade, &QComboBox::currentIndexChanged, this, [this] { toGradeChanged(); });
    connect(fromClass, &QComboBox::currentIndexChanged, this, [this] { fromClassChanged(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { toggleAll(); });
    connect(btnTransfer, &QPushButton::clicked, this, [this] { transfer(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // If the grade names fail to load, both grade boxes stay empty.
    try {
        const QStringList grades = children::gradeNames(session_.database());
        fillCombo(fromGrade, grades);
        fillCombo(toGrade, grades);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_pltb::fromGradeChanged() {
    try {
        fillCombo(fromClass, children::classNames(session_.database(), fromGrade->currentText()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    // The list is emptied because the refilled class box has no class chosen.
    list->setRowCount(0);
}

// Only the target classes change; the list of children is not touched.
void Tfrm_pltb::toGradeChanged() {
    try {
        fillCombo(toClass, children::classNames(session_.database(), toGrade->currentText()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_pltb::fromClassChanged() {
    QVector<Row> rows;
    try {
        rows = children::transferCandidates(session_.database(), fromGrade->currentText(), fromClass->currentText());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    list->setRowCount(0);
    list->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        list->setItem(r, 0, readOnlyItem(QString::number(r + 1)));
        list->setItem(r, 1, readOnlyItem(rows[r].text(QStringLiteral("bj"))));
        list->setItem(r, 2, readOnlyItem(rows[r].text(QStringLiteral("xh"))));
        list->setItem(r, 3, readOnlyItem(rows[r].text(QStringLiteral("xm"))));
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        list->setItem(r, kTickColumn, tick);
        // On every 200th row (r = 199, 399, and so on), pending events except user input are
        // processed, so the window repaints during a long fill without clicks landing in the
        // middle of it.
        if (r % 200 == 199) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // All new rows start unticked, so the button goes back to 全选.
    btnAll->setText(QStringLiteral("全选"));
}

void Tfrm_pltb::setTicked(int r, bool on) {
    if (QTableWidgetItem* it = list->item(r, kTickColumn)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool Tfrm_pltb::ticked(int r) const {
    const QTableWidgetItem* it = list->item(r, kTickColumn);
    return it && it->checkState() == Qt::Checked;
}

void Tfrm_pltb::toggleAll() {
    // The button text holds the state: 全选 means this click ticks every row, and any other text
    // means it unticks them.
    const bool tickAll = btnAll->text() == QStringLiteral("全选");
    for (int r = 0; r < list->rowCount(); ++r) setTicked(r, tickAll);
    btnAll->setText(tickAll ? QStringLiteral("取消全选择") : QStringLiteral("全选"));
}

void Tfrm_pltb::transfer() {
    const QString caption = QStringLiteral("操作提示");
    // Any fault text from checkTransfer is shown as information and stops the transfer before the
    // question.
    if (const auto fault = children::checkTransfer(fromGrade->currentText(), fromClass->currentText(),
                                                   toGrade->currentText(), toClass->currentText())) {
        showMessage(session_.messenger(), *fault, caption, MsgIcon::Information);
        return;
    }
    // The question is built from the two grade names only.
    if (!askQuestion(session_.messenger(), children::transferQuestion(fromGrade->currentText(), toGrade->currentText()),
                     QStringLiteral("操作提示！"), MsgIcon::Question))
        return;
    QStringList xhs;
    for (int r = 0; r < list->rowCount(); ++r)
        if (ticked(r)) xhs << list->item(r, 2)->text();
    try {
        // All ticked children move in one call; on failure the message says none were moved.
        children::transferChildren(session_.database(), xhs, toGrade->currentText(), toClass->currentText());
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("调班失败，没有调动任何幼儿：") + e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    // Other screens are told to reload; this list is not refilled here.
    emit session_.childrenChanged();
    showMessage(session_.messenger(), QStringLiteral("批量调班完成."), QStringLiteral("信息提示"), MsgIcon::Information);
}

}  // namespace xm
