#include "goods/ui/goodsdialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/listtools.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "kit/gridreport.h"

namespace xm {

namespace {


QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

}  // namespace

// ---------------------------------------------------------------- item editor

Tfrm_wpedit::Tfrm_wpedit(Session& session, int m, const goods::Item& current, QWidget* parent) : QDialog(parent), session_(session), mode(m) {
    setWindowTitle(mode == 1 ? QStringLiteral("物品属性编辑") : QStringLiteral("新增物品"));
    auto* form = new QFormLayout;
    category = new QComboBox(this);
    category->setEditable(false);
    name = new QLineEdit(this);
    name->setMaxLength(50);
    edHwgg = new QLineEdit(this);
    edHwgg->setMaxLength(15);
    unit = new QLineEdit(this);
    unit->setMaxLength(15);
    price = new QLineEdit(this);
    price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), price));
    description = new QPlainTextEdit(this);
    description->setFixedHeight(80);
    form->addRow(QStringLiteral("所属类别*"), category);
    form->addRow(QStringLiteral("物品名称*"), name);
    form->addRow(QStringLiteral("物品规格"), edHwgg);
    form->addRow(QStringLiteral("计量单位*"), unit);
    form->addRow(QStringLiteral("采购均价*"), price);
    form->addRow(QStringLiteral("性能描述"), description);
    btnSave = makeButton(QStringLiteral("保存(&S)"), this);
    btnCancel = makeButton(QStringLiteral("取消(&Q)"), this);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttonRow({btnSave, btnCancel}));
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(description, &QPlainTextEdit::textChanged, this, [this] {
        // At most 225 characters, as the column holds.
        const QString t = description->toPlainText();
        if (t.size() > 225) {
            description->setPlainText(t.left(225));
            description->moveCursor(QTextCursor::End);
        }
    });

    try {
        category->addItems(goods::categoryEntries(session_.database()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    if (mode == 1) {
        oldCode = current.hwbm;
        int index = 0;
        for (int i = 0; i < category->count(); ++i)
            if (goods::codeOfEntry(category->itemText(i)) == current.hwbm.left(4)) index = i;
        category->setCurrentIndex(category->count() ? index : -1);
        name->setText(current.hwmc);
        edHwgg->setText(current.hwgg);
        unit->setText(current.jldw);
        price->setText(current.cgj.toPlain());
        description->setPlainText(current.spms);
    }
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void Tfrm_wpedit::save() {
    goods::ItemInput in;
    in.category = category->currentIndex() >= 0 ? goods::codeOfEntry(category->currentText()) : QString();
    in.name = name->text();
    in.hwgg = edHwgg->text();
    in.unit = unit->text();
    in.price = price->text();
    in.description = description->toPlainText();
    try {
        if (mode == 0) {
            goods::addItem(session_.database(), in);
            showMessage(session_.messenger(), QStringLiteral("新增物品成功！"), QStringLiteral("信息提示"));
            name->clear();
            edHwgg->clear();
            unit->clear();
            price->clear();
            description->clear();
            name->setFocus();
        } else {
            const QString code = goods::updateItem(session_.database(), oldCode, in);
            if (code.isEmpty()) {
                showMessage(session_.messenger(), QStringLiteral("物品信息更新失败！"), QStringLiteral("操作提示"));
                return;
            }
            oldCode = code;
            showMessage(session_.messenger(), QStringLiteral("物品信息更新成功！"), QStringLiteral("操作提示"));
            accept();
        }
    } catch (const goods::Refused& r) {
        showMessage(session_.messenger(), r.text(), r.caption());
        if (r.field() == QLatin1String("category")) category->setFocus();
        else if (r.field() == QLatin1String("name")) name->setFocus();
        else if (r.field() == QLatin1String("unit")) unit->setFocus();
        else if (r.field() == QLatin1String("price")) price->setFocus();
    } catch (const DbError& e) {
        showMessage(session_.messenger(), (mode == 0 ? QStringLiteral("新增物品失败！") : QStringLiteral("物品信息更新失败！")) +
                        QLatin1Char('\n') + e.message(),
                    mode == 0 ? QStringLiteral("信息提示") : QStringLiteral("操作提示"));
    }
}

// ---------------------------------------------------------------- category list

Tfrm_hwlbbm::Tfrm_hwlbbm(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品类别编码"));
    grid = readOnlyGrid(this, QStringLiteral("lbgrid"), {QStringLiteral("类别编码"), QStringLiteral("类别名称")});
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setColumnWidth(0, 100);
    grid->horizontalHeader()->setStretchLastSection(true);
    (new WidthMemory(grid, session_.ini.get(), QStringLiteral("wplbgrid")))->apply();
    btnAdd = makeButton(QStringLiteral("新增(&A)"), this);
    btnEdit = makeButton(QStringLiteral("修改(&E)"), this);
    btnDelete = makeButton(QStringLiteral("删除(&D)"), this);
    btnClose = makeButton(QStringLiteral("关闭(&Q)"), this);
    auto* root = new QHBoxLayout(this);
    root->addWidget(grid, 1);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete, btnClose}) side->addWidget(b);
    side->addStretch(1);
    root->addLayout(side);
    resize(460, 360);
    connect(btnAdd, &QPushButton::clicked, this, [this] { addCategory(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { editCategory(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteCategory(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    load();
}

void Tfrm_hwlbbm::load() {
    try {
        const QVector<goods::Category> cats = goods::categories(session_.database());
        grid->setRowCount(cats.size());
        for (int r = 0; r < cats.size(); ++r) {
            grid->setItem(r, 0, new QTableWidgetItem(cats[r].bm));
            grid->setItem(r, 1, new QTableWidgetItem(cats[r].mc));
        }
        if (!cats.isEmpty()) grid->setCurrentCell(0, 0);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_hwlbbm::addCategory() {
    Tfrm_wplbedit d(session_, 0, {}, {}, this);
    runModal(session_, d);
    load();
}

void Tfrm_hwlbbm::editCategory() {
    const int r = grid->currentRow();
    if (r < 0 || !grid->item(r, 0)) return;
    Tfrm_wplbedit d(session_, 1, grid->item(r, 0)->text(), grid->item(r, 1) ? grid->item(r, 1)->text() : QString(), this);
    runModal(session_, d);
    load();
}

void Tfrm_hwlbbm::deleteCategory() {
    const int r = grid->currentRow();
    if (r < 0 || !grid->item(r, 0)) return;
    try {
        goods::deleteCategory(session_.database(), grid->item(r, 0)->text());
    } catch (const goods::Refused& e) {
        showMessage(session_.messenger(), e.text(), e.caption());
        return;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    load();
}

// ---------------------------------------------------------------- category editor

Tfrm_wplbedit::Tfrm_wplbedit(Session& session, int m, const QString& c, const QString& n, QWidget* parent) : QDialog(parent), session_(session), mode(m) {
    setWindowTitle(QStringLiteral("编辑物品类别记录"));
    code = new QLineEdit(c, this);
    code->setMaxLength(4);
    code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), code));
    code->setReadOnly(mode == 1);
    name = new QLineEdit(n, this);
    name->setMaxLength(50);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("类别编码"), code);
    form->addRow(QString(), new QLabel(QStringLiteral("(4个数字，建议填满为\"XXXX\"形式),例如：0001）"), this));
    form->addRow(QStringLiteral("类别名称"), name);
    btnOk = makeButton(QStringLiteral("确定(&O)"), this);
    btnCancel = makeButton(QStringLiteral("取消(&N)"), this);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttonRow({btnOk, btnCancel}));
    connect(btnOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_wplbedit::ok() {
    try {
        if (mode == 1) {
            if (goods::renameCategory(session_.database(), code->text(), name->text())) {
                showMessage(session_.messenger(), QStringLiteral("物品类别修改成功！"), QStringLiteral("警告"));
                accept();
            } else {
                showMessage(session_.messenger(), QStringLiteral("物品类别修改失败！"), QStringLiteral("警告"));
            }
            return;
        }
        goods::addCategory(session_.database(), code->text(), name->text());
        showMessage(session_.messenger(), QStringLiteral("物品类别新增成功！"), QStringLiteral("警告"));
        code->clear();
        name->clear();
        code->setFocus();
    } catch (const goods::Refused& r) {
        showMessage(session_.messenger(), r.text(), r.caption());
        (r.field() == QLatin1String("mc") ? name : code)->setFocus();
    } catch (const DbError& e) {
        showMessage(session_.messenger(), (mode == 1 ? QStringLiteral("物品类别修改失败！") : QStringLiteral("物品类别新增失败！")) +
                        QLatin1Char('\n') + e.message(),
                    QStringLiteral("警告"));
    }
}

// ---------------------------------------------------------------- intake

Tfrm_wpdj::Tfrm_wpdj(Session& session, const QVector<goods::Item>& items, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品登记"));
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("djgrid"));
    grid->verticalHeader()->setVisible(false);
    grid->setColumnCount(5);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                                     QStringLiteral("库存数量"), QStringLiteral("本次采购入库数量")});
    grid->setRowCount(items.size());
    for (int r = 0; r < items.size(); ++r) {
        const QStringList cells{QString::number(r + 1), items[r].hwbm, items[r].hwmc, QString::number(items[r].kcl), QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            // Only the quantity can be typed.
            if (c != 4) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, c, it);
        }
    }
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("wpdjgrid"));
    widths_->beginSizing();
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, 45);
    widths_->apply();
    widths_->endSizing();
    btnOk = makeButton(QStringLiteral("确定(&O)"), this);
    btnCancel = makeButton(QStringLiteral("取消(&N)"), this);
    auto* root = new QVBoxLayout(this);
    root->addWidget(grid, 1);
    root->addLayout(buttonRow({btnOk, btnCancel}));
    resize(640, 360);
    connect(btnOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!items.isEmpty()) {
        grid->setCurrentCell(0, 4);
        grid->setFocus();
    }
}

Tfrm_wpdj::~Tfrm_wpdj() = default;

void Tfrm_wpdj::ok() {
    QVector<goods::IntakeLine> lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QString typed = grid->item(r, 4) ? grid->item(r, 4)->text() : QString();
        const auto q = goods::parseQuantity(typed);
        if (!q) {
            showMessage(session_.messenger(), QStringLiteral("第%1行的入库数量“%2”不正确，数量必须是整数。").arg(r + 1).arg(typed),
                        QStringLiteral("警告"), MsgIcon::Warning);
            grid->setCurrentCell(r, 4);
            return;
        }
        lines.push_back({grid->item(r, 1)->text(), grid->item(r, 2)->text(), *q});
    }
    bool any = false;
    for (const auto& l : lines) any = any || l.quantity > 0;
    try {
        const QStringList skipped = goods::intake(session_.database(), lines, session_.now());
        for (const QString& s : skipped) showMessage(session_.messenger(), s, QStringLiteral("警告"), MsgIcon::Warning);
        any = any && skipped.size() < lines.size();
    } catch (const goods::Refused& r) {
        showMessage(session_.messenger(), r.text(), r.caption(), MsgIcon::Warning);
        return;
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("物品入库失败，没有任何物品入库：") + e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    showMessage(session_.messenger(), QStringLiteral("物品入库完毕！"), QStringLiteral("操作提示"));
    if (any) accept();
}

}  // namespace xm
