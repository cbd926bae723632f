#include "deposits/ui/frm_yjedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "children/grades.h"
#include "kit/listtools.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "deposits/deposits.h"
#include "deposits/yjreceipt.h"
#include "kit/reportprint.h"

namespace xm {

namespace {
const QString kCaption = QStringLiteral("操作提示");

bool prepare(Session& session, const QString& lsh, report::Report* r) {
    QString error;
    try {
        if (deposits::prepareReceipt(session.database(), session.settings(), session.folders(), lsh, r, &error)) return true;
        showMessage(session.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
    }
    return false;
}

// Through the session's report printer (the printer dialog); false without one.
bool printReceipt(Session& session, const report::Report& r, QWidget* parent) {
    return session.reportPrinter && session.reportPrinter->printWithDialog(r, parent);
}
}  // namespace

void printyj(Session& session, const QString& lsh, QWidget* parent) {
    report::Report r;
    if (!prepare(session, lsh, &r)) return;
    try {
        deposits::raisePrintCount(session.database(), lsh);
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
        return;
    }
    printReceipt(session, r, parent);
}

bool reprintyj(Session& session, const QString& lsh, QWidget* parent) {
    report::Report r;
    if (!prepare(session, lsh, &r)) return false;
    if (!printReceipt(session, r, parent)) return false;
    try {
        deposits::raisePrintCount(session.database(), lsh);
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
    }
    return true;
}

Tfrm_yjedit::Tfrm_yjedit(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("押金登记"));
    setModal(true);
    auto* root = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* pick = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    Edit4 = new QLineEdit(this);
    Edit4->setPlaceholderText(QStringLiteral("姓名或首字母"));
    pick->addWidget(new QLabel(QStringLiteral("选择班级"), this));
    pick->addWidget(ComboBox1, 1);
    pick->addWidget(new QLabel(QStringLiteral("姓名"), this));
    pick->addWidget(Edit4, 1);
    left->addLayout(pick);
    DBAdvGrid1 = readOnlyGrid(this, QStringLiteral("yjeditgrid"));
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    widths_ = new WidthMemory(DBAdvGrid1, session_.ini.get(), QStringLiteral("yjeditgrid"));
    left->addWidget(DBAdvGrid1, 1);
    root->addLayout(left, 1);

    auto* form = new QGridLayout;
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setReadOnly(true);
    sDateEdit1 = new QDateEdit(session_.today(), this);
    sDateEdit1->setCalendarPopup(true);
    sDateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    sRadioButton2 = new QRadioButton(QStringLiteral("入园押金"), this);
    sRadioButton3 = new QRadioButton(QStringLiteral("退押金"), this);
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(sRadioButton2);
    kinds->addButton(sRadioButton3);
    sRadioButton2->setChecked(true);
    CheckBox1 = new QCheckBox(QStringLiteral("退押金后自动删除学籍档案"), this);
    sCurrencyEdit1 = new QSpinBox(this);
    sCurrencyEdit1->setRange(0, 9999999);
    sCurrencyEdit1->setSuffix(QStringLiteral(" 元"));
    sRadioButton1 = new QRadioButton(QStringLiteral("毕业"), this);
    sRadioButton4 = new QRadioButton(QStringLiteral("中途离园"), this);
    sRadioButton5 = new QRadioButton(QStringLiteral("其他原因"), this);
    auto* reasons = new QButtonGroup(this);
    for (QRadioButton* b : {sRadioButton1, sRadioButton4, sRadioButton5}) reasons->addButton(b);
    sRadioButton1->setChecked(true);
    sMemo1 = new QPlainTextEdit(this);
    int r = 0;
    form->addWidget(new QLabel(QStringLiteral("学号"), this), r, 0);
    form->addWidget(Edit1, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("姓名"), this), r, 0);
    form->addWidget(Edit2, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("班级"), this), r, 0);
    form->addWidget(Edit3, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("押金日期"), this), r, 0);
    form->addWidget(sDateEdit1, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("押金类别"), this), r, 0);
    form->addWidget(sRadioButton2, r, 1);
    form->addWidget(sRadioButton3, r++, 2);
    form->addWidget(CheckBox1, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("金额"), this), r, 0);
    form->addWidget(sCurrencyEdit1, r++, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("退押原因"), this), r, 0);
    form->addWidget(sRadioButton1, r, 1);
    form->addWidget(sRadioButton4, r, 2);
    form->addWidget(sRadioButton5, r++, 3);
    form->addWidget(new QLabel(QStringLiteral("备注"), this), r, 0);
    form->addWidget(sMemo1, r++, 1, 1, 3);
    btnSavePrint = new QPushButton(QStringLiteral("确定登记并打印"), this);
    btnSave = new QPushButton(QStringLiteral("确定登记"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {btnSavePrint, btnSave, btnCancel}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch(1);
    right->addLayout(bar);
    root->addLayout(right);

    for (QRadioButton* b : {sRadioButton1, sRadioButton4, sRadioButton5})
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on) yjyy = b->text();
        });
    connect(ComboBox1, &QComboBox::activated, this, [this] { listClass(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { listClass(); });
    connect(DBAdvGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { childClicked(row); });
    connect(btnSavePrint, &QPushButton::clicked, this, [this] { save(true); });
    connect(btnSave, &QPushButton::clicked, this, [this] { save(false); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // As the dialog opens: the reason, the classes, the first class's children.
    yjyy = QStringLiteral("毕业");
    try {
        ComboBox1->addItems(children::classNames(session_.database()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    listClass();
    childClicked(-1);
    setFixedSize(sizeHint().expandedTo(QSize(820, 480)));
}

void Tfrm_yjedit::listClass() {
    try {
        rows_ = deposits::classChildren(session_.database(), ComboBox1->currentText(), Edit4->text());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        rows_.clear();
    }
    DBAdvGrid1->clearContents();
    DBAdvGrid1->setRowCount(rows_.size());
    DBAdvGrid1->setColumnCount(6);
    DBAdvGrid1->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"),
                                           QStringLiteral("班级"), QStringLiteral("yjf"), QStringLiteral("id")});
    for (int r = 0; r < rows_.size(); ++r) {
        DBAdvGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        for (int c = 0; c < 5; ++c) DBAdvGrid1->setItem(r, c + 1, new QTableWidgetItem(rows_[r].value(c).toString()));
    }
    widths_->beginSizing();
    DBAdvGrid1->resizeColumnsToContents();
    for (int c = 1; c <= 3; ++c) DBAdvGrid1->setColumnWidth(c, DBAdvGrid1->columnWidth(c) + 20);
    DBAdvGrid1->setColumnWidth(0, 45);
    widths_->apply();
    widths_->endSizing();
    DBAdvGrid1->setColumnHidden(4, true);
    DBAdvGrid1->setColumnHidden(5, true);
}

void Tfrm_yjedit::selectChild(const QString& xh) {
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].value(0).toString() == xh) {
            DBAdvGrid1->setCurrentCell(r, 1);
            childClicked(r);
            return;
        }
}

void Tfrm_yjedit::childClicked(int row) {
    deposits::Mode m;
    if (row >= 0 && row < rows_.size()) {
        const Row& r = rows_[row];
        try {
            m = deposits::chooseMode(session_.database(), r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                     r.value(3).toString());
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
            return;
        }
    } else {
        m.date = session_.today();
    }
    Edit1->setText(m.xh);
    Edit2->setText(m.xm);
    Edit3->setText(m.bj);
    refundId = m.id;
    sDateEdit1->setDate(m.date);
    sDateEdit1->setReadOnly(m.refund);
    sCurrencyEdit1->setValue(int(m.amount.yuan()));
    sCurrencyEdit1->setReadOnly(m.refund);
    sMemo1->setPlainText(m.bz);
    storedRemark_ = m.bz;
    heldAmount_ = m.amount;
    shownRemark_ = sMemo1->toPlainText();
    (m.refund ? sRadioButton3 : sRadioButton2)->setChecked(true);
    sRadioButton2->setEnabled(!m.refund);
    sRadioButton3->setEnabled(m.refund);
    CheckBox1->setEnabled(m.refund);
    if (!m.refund) CheckBox1->setChecked(false);
    for (QRadioButton* b : {sRadioButton1, sRadioButton4, sRadioButton5}) b->setEnabled(m.refund);
}

bool Tfrm_yjedit::save(bool print) {
    Database& db = session_.database();
    const QString xh = Edit1->text();
    const Money amount = Money::fromYuan(sCurrencyEdit1->value());
    if (!sRadioButton3->isChecked()) {
        const QString problem = deposits::checkTake(xh, amount);
        if (!problem.isEmpty()) {
            showMessage(session_.messenger(), problem, kCaption, MsgIcon::Warning);
            return false;
        }
        deposits::Taken t;
        try {
            t = deposits::take(db, xh, Edit2->text(), Edit3->text(), sDateEdit1->date(), amount, sMemo1->toPlainText());
        } catch (const DbError& e) {
            showMessage(session_.messenger(), QStringLiteral("押金登记失败！") + QStringLiteral("\n") + e.message(), kCaption, MsgIcon::Error);
            return false;
        } catch (const std::exception& e) {
            showMessage(session_.messenger(), QString::fromStdString(e.what()), kCaption, MsgIcon::Error);
            return false;
        }
        lastLsh = t.lsh;
        emit session_.paymentsChanged();
        if (t.flagged) {
            showMessage(session_.messenger(), QStringLiteral("登记押金成功！"), kCaption, MsgIcon::Information);
            if (print) printyj(session_, t.lsh, this);
        }
        // The child now holds a deposit: the dialog offers the refund, never a second deposit.
        listClass();
        selectChild(xh);
        return true;
    }

    if (refundId <= 0 || xh.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请先在列表中选择幼儿！"), kCaption, MsgIcon::Warning);
        return false;
    }
    const bool remove = CheckBox1->isChecked();
    if (remove) {
        try {
            const deposits::RemovalCount c = deposits::countRemoval(db, xh);
            if (!askQuestion(session_.messenger(), deposits::removalQuestion(xh, Edit2->text(), c), QStringLiteral("警告"), MsgIcon::Warning))
                return false;
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
            return false;
        }
    }
    // The stored remark is kept as it is unless the user edited it in the box.
    const QString base = sMemo1->toPlainText() == shownRemark_ ? storedRemark_ : sMemo1->toPlainText();
    // The amount held is refunded exactly (the box shows whole yuan).
    const QString remark = deposits::remarkWith(base, sDateEdit1->date(), deposits::kRefunded, heldAmount_);
    int done = 0;
    try {
        done = deposits::refund(db, refundId, xh, heldAmount_, yjyy, remark, remove, session_.yfm);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    if (done < 2) return false;
    emit session_.paymentsChanged();
    if (remove) emit session_.childrenChanged();
    showMessage(session_.messenger(), QStringLiteral("退押金成功！"), kCaption, MsgIcon::Information);
    listClass();
    selectChild(xh);
    if (!remove) return true;
    childClicked(-1);
    return true;
}

}  // namespace xm
