#include "reconcile/ui/frm_dzgs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/messages.h"
#include "db/database.h"
#include "fees/payments.h"
#include "kit/listtools.h"
#include "services/session.h"

namespace xm {

namespace {

constexpr int kPreviewRows = 40;

QComboBox* columnBox(QWidget* parent) {
    auto* b = new QComboBox(parent);
    b->setEditable(true);  // a column's name may be typed without a statement open
    b->setMinimumWidth(160);
    return b;
}

void setBoxText(QComboBox* b, const QString& text) {
    const int i = b->findText(text);
    if (i >= 0)
        b->setCurrentIndex(i);
    else
        b->setEditText(text);
}

}  // namespace

Tfrm_dzgs::Tfrm_dzgs(Session& session, QWidget* parent, const reconcile::StatementRows& rows)
    : QDialog(parent), session_(session), rows_(rows) {
    setWindowTitle(QStringLiteral("对账单格式"));
    setObjectName(QStringLiteral("frm_dzgs"));
    resize(980, 560);

    preview = readOnlyGrid(this, QStringLiteral("dzgspreview"));
    const int shown = std::min<int>(rows_.cells.size(), kPreviewRows);
    int columns = 0;
    for (int r = 0; r < shown; ++r) columns = std::max<int>(columns, rows_.cells[r].size());
    preview->setColumnCount(columns);
    preview->setRowCount(shown);
    QStringList rowNames;
    for (int r = 0; r < shown; ++r) {
        rowNames << QString::number(r + 1);
        for (int c = 0; c < rows_.cells[r].size(); ++c) preview->setItem(r, c, readOnlyItem(rows_.cells[r][c].trimmed()));
    }
    preview->setVerticalHeaderLabels(rowNames);
    preview->verticalHeader()->setVisible(true);
    preview->resizeColumnsToContents();

    cbName = new QComboBox(this);
    cbName->setEditable(true);
    cbName->setMinimumWidth(160);
    cbName->lineEdit()->setPlaceholderText(QStringLiteral("例如：农业银行"));
    sbHeader = new QSpinBox(this);
    sbHeader->setRange(1, std::max(1, shown));
    sbHeader->setEnabled(shown > 0);
    cbDate = columnBox(this);
    cbAmount = columnBox(this);
    cbCredit = columnBox(this);
    cbDirection = columnBox(this);
    edReceivedWord = new QLineEdit(this);
    edReceivedWord->setPlaceholderText(QStringLiteral("例如：贷、收入"));
    cbPayer = columnBox(this);
    cbRemark = columnBox(this);
    cbNumber = columnBox(this);
    cbWay = new QComboBox(this);
    for (const QString& w : paymentWays())
        if (w != QStringLiteral("现金")) cbWay->addItem(w);
    cbWay->setCurrentText(QStringLiteral("银行转账"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("格式名称："), cbName);
    form->addRow(QStringLiteral("列名所在行："), sbHeader);
    form->addRow(QStringLiteral("日期列（必选）："), cbDate);
    form->addRow(QStringLiteral("金额列："), cbAmount);
    form->addRow(QStringLiteral("收入金额列（贷方）："), cbCredit);
    form->addRow(QStringLiteral("收/支（借贷）列："), cbDirection);
    form->addRow(QStringLiteral("其中表示收入的文字："), edReceivedWord);
    form->addRow(QStringLiteral("付款人列："), cbPayer);
    form->addRow(QStringLiteral("备注（附言）列："), cbRemark);
    form->addRow(QStringLiteral("交易号（流水号）列："), cbNumber);
    form->addRow(QStringLiteral("记为缴费方式："), cbWay);
    auto* note = new QLabel(QStringLiteral("金额列：有正负号的金额，或与“收/支”列一起用；银行把收入和支出分两列时，"
                                           "请选“收入金额列”，金额列选支出那一列。"),
                            this);
    note->setWordWrap(true);
    form->addRow(note);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnSave, btnDelete, btnClose}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);

    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addStretch(1);
    side->addLayout(buttons);
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(shown > 0 ? QStringLiteral("对账单的前%1行：").arg(shown)
                                         : QStringLiteral("没有打开对账单：请直接输入各列的列名。"),
                               this));
    left->addWidget(preview, 1);
    root->addLayout(left, 3);
    root->addLayout(side, 2);

    fillNames();
    connect(sbHeader, &QSpinBox::valueChanged, this, [this](int v) { setHeaderRow(v - 1); });
    connect(cbName, &QComboBox::activated, this, [this] { loadLayout(cbName->currentText()); });
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { removeLayout(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    const int guessed = reconcile::guessHeaderRow(rows_);
    if (guessed >= 0 && guessed < shown) {
        const QSignalBlocker block(sbHeader);
        sbHeader->setValue(guessed + 1);
    }
    setHeaderRow(guessed >= 0 && guessed < shown ? guessed : -1);
}

QVector<QComboBox*> Tfrm_dzgs::columnBoxes() const {
    return {cbDate, cbAmount, cbCredit, cbDirection, cbPayer, cbRemark, cbNumber};
}

void Tfrm_dzgs::fillNames() {
    const QString current = cbName->currentText();
    cbName->clear();
    try {
        for (const reconcile::ColumnLayout& l : reconcile::savedLayouts(session_.database())) cbName->addItem(l.name);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    cbName->setEditText(current);
}

void Tfrm_dzgs::setHeaderRow(int index) {
    const QStringList header = index >= 0 && index < rows_.cells.size() ? rows_.cells[index] : QStringList();
    QStringList names{QString()};
    for (const QString& cell : header)
        if (!cell.trimmed().isEmpty()) names << cell.trimmed();
    for (QComboBox* b : columnBoxes()) {
        b->clear();
        b->addItems(names);
    }
    for (int r = 0; r < preview->rowCount(); ++r)
        for (int c = 0; c < preview->columnCount(); ++c)
            if (QTableWidgetItem* it = preview->item(r, c)) it->setBackground(r == index ? QColor(0xd8, 0xe8, 0xf8) : QColor());
    if (header.isEmpty()) return;
    const reconcile::ColumnLayout g = reconcile::guessLayout(header);
    setBoxText(cbDate, g.date);
    setBoxText(cbAmount, g.amount);
    setBoxText(cbCredit, g.credit);
    setBoxText(cbDirection, g.direction);
    edReceivedWord->setText(g.receivedWord);
    setBoxText(cbPayer, g.payer);
    setBoxText(cbRemark, g.remark);
    setBoxText(cbNumber, g.number);
}

void Tfrm_dzgs::loadLayout(const QString& name) {
    std::optional<reconcile::ColumnLayout> l;
    try {
        l = reconcile::savedLayout(session_.database(), name);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    if (!l) return;
    cbName->setEditText(l->name);
    setBoxText(cbDate, l->date);
    setBoxText(cbAmount, l->amount);
    setBoxText(cbCredit, l->credit);
    setBoxText(cbDirection, l->direction);
    edReceivedWord->setText(l->receivedWord);
    setBoxText(cbPayer, l->payer);
    setBoxText(cbRemark, l->remark);
    setBoxText(cbNumber, l->number);
    cbWay->setCurrentText(l->way);
}

reconcile::ColumnLayout Tfrm_dzgs::layout() const {
    reconcile::ColumnLayout l;
    l.name = cbName->currentText().trimmed();
    l.date = cbDate->currentText().trimmed();
    l.amount = cbAmount->currentText().trimmed();
    l.credit = cbCredit->currentText().trimmed();
    l.direction = cbDirection->currentText().trimmed();
    l.receivedWord = edReceivedWord->text().trimmed();
    l.payer = cbPayer->currentText().trimmed();
    l.remark = cbRemark->currentText().trimmed();
    l.number = cbNumber->currentText().trimmed();
    l.way = cbWay->currentText();
    return l;
}

bool Tfrm_dzgs::save() {
    const reconcile::ColumnLayout l = layout();
    try {
        // The statement shown must read with it: otherwise the clerk hears
        // why now rather than at the next reconciliation.
        if (!rows_.cells.isEmpty()) reconcile::readStatement(rows_, &l);
        reconcile::saveLayout(session_.database(), l);
    } catch (const reconcile::StatementError& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("操作提示"), MsgIcon::Warning);
        return false;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    saved_ = l.name;
    fillNames();
    cbName->setEditText(l.name);
    showMessage(session_.messenger(), QStringLiteral("格式“%1”已保存。").arg(l.name), QStringLiteral("信息提示"));
    return true;
}

bool Tfrm_dzgs::removeLayout() {
    const QString name = cbName->currentText().trimmed();
    if (name.isEmpty()) return false;
    if (!askQuestion(session_.messenger(), QStringLiteral("确定删除对账单格式“%1”吗？").arg(name), QStringLiteral("询问")))
        return false;
    bool removed = false;
    try {
        removed = reconcile::deleteLayout(session_.database(), name);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    if (!removed) {
        showMessage(session_.messenger(), QStringLiteral("没有名为“%1”的格式。").arg(name), QStringLiteral("操作提示"));
        return false;
    }
    if (saved_ == name) saved_.clear();
    fillNames();
    cbName->setEditText(QString());
    return true;
}

}  // namespace xm
