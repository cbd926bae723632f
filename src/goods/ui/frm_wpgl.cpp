#include "goods/ui/frm_wpgl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/messages.h"
#include "fees/receiptescpos.h"
#include "goods/ui/goodsdialogs.h"
#include "goods/ui/goodsqueries.h"
#include "kit/gridreport.h"
#include "report/escpos.h"
#include "report/report.h"
#include "kit/reportprint.h"

namespace xm {

namespace {


const QString kAll = QStringLiteral("所有");

QStringList listHeaders() {
    return {QStringLiteral("序号"),     QStringLiteral("物品编码"), QStringLiteral("物品名称"), QStringLiteral("物品规格"),
            QStringLiteral("计量单位"), QStringLiteral("采购价"),   QStringLiteral("库存量"),   QStringLiteral("商品描述")};
}

}  // namespace

void printGoodsVoucher(Session& session_, const QString& lsh) {
    {
        report::Report r;
        QString error;
        try {
            if (!goods::prepareVoucher(r, session_.database(), session_.resourceFile(QStringLiteral("prt/wpxp.fr3")), lsh, session_.dwmc,
                                       session_.now(), &error)) {
                showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
                return;
            }
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
            return;
        }
        // The receipt printer of the settings: a system printer, or an ESC/POS
        // roll printer reached without a driver.
        escpos::Destination to;
        bool ok = false;
        if (receiptEscPosDestination(session_.settings(), &to)) {
            ok = escpos::send(to, escpos::encodeReports({&r}, receiptRollDots(session_.settings())), &error);
        } else {
            ok = report::printDirect({&r}, cfg::printXp(session_.settings()), &error, QStringLiteral("物品领取清单"));
        }
        if (!ok) showMessage(session_.messenger(), QStringLiteral("物品领取清单打印失败：") + error, QStringLiteral("错误"), MsgIcon::Error);
    }
}

// ---------------------------------------------------------------- issue form

Tfrm_wplq::Tfrm_wplq(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品领取"));
    recipient = new QLineEdit(this);
    recipient->setMaxLength(12);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("lqgrid"));
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setColumnCount(6);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                                     QStringLiteral("库存量"), QStringLiteral("物品领取数量"), QStringLiteral("单位")});
    grid->setColumnHidden(5, true);
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("wplqgrid"));
    widths_->beginSizing();
    const int w[] = {40, 80, 250, 80, 100};
    for (int c = 0; c < 5; ++c) grid->setColumnWidth(c, w[c]);
    widths_->apply();
    widths_->endSizing();
    btnDelete = makeButton(QStringLiteral("删除选定行(&D)"), this);
    btnOk = makeButton(QStringLiteral("确定(&O)"), this);
    btnCancel = makeButton(QStringLiteral("取消(&N)"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("物品领取人"), this));
    top->addWidget(recipient);
    top->addStretch(1);
    top->addWidget(btnDelete);
    top->addWidget(btnOk);
    top->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(top);
    root->addWidget(grid, 1);

    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { emit finished(); });
    connect(grid, &QTableWidget::cellChanged, this, [this](int r, int c) { quantityEdited(r, c); });
    clearList();
}

void Tfrm_wplq::clearList() {
    filling_ = true;
    grid->clearContents();
    grid->setRowCount(1);  // one blank row, used by the first item
    filling_ = false;
}

void Tfrm_wplq::renumber() {
    filling_ = true;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const bool used = grid->item(r, 1) && !grid->item(r, 1)->text().isEmpty();
        auto* it = new QTableWidgetItem(used ? QString::number(r + 1) : QString());
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        grid->setItem(r, 0, it);
    }
    filling_ = false;
}

void Tfrm_wplq::addItem(const goods::Item& item) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1) && grid->item(r, 1)->text() == item.hwbm) {
            showMessage(session_.messenger(), QStringLiteral("物品已在清单中了！"), QStringLiteral("注意"), MsgIcon::Warning);
            return;
        }
    int row = grid->rowCount();
    if (row == 1 && (!grid->item(0, 1) || grid->item(0, 1)->text().isEmpty()))
        row = 0;
    else
        grid->setRowCount(row + 1);
    filling_ = true;
    const QStringList cells{QString(), item.hwbm, item.hwmc, QString::number(item.kcl), QStringLiteral("1"), item.jldw};
    for (int c = 0; c < cells.size(); ++c) {
        auto* it = new QTableWidgetItem(cells[c]);
        if (c != 4) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, c, it);
    }
    filling_ = false;
    renumber();
}

void Tfrm_wplq::quantityEdited(int row, int column) {
    if (filling_ || column != 4 || !grid->item(row, 1) || grid->item(row, 1)->text().isEmpty()) return;
    const QString typed = grid->item(row, 4) ? grid->item(row, 4)->text() : QString();
    const auto q = goods::parseQuantity(typed);
    const qint64 stock = grid->item(row, 3) ? grid->item(row, 3)->text().toLongLong() : 0;
    QString message;
    if (!q || *q < 1)
        message = QStringLiteral("物品领取数量必须是大于0的整数！");
    else if (*q > stock)
        message = QStringLiteral("物品领取数量大于库存量了！");
    if (message.isEmpty()) return;
    showMessage(session_.messenger(), message, QStringLiteral("警告"), MsgIcon::Warning);
    filling_ = true;
    grid->item(row, 4)->setText(QStringLiteral("1"));
    filling_ = false;
}

void Tfrm_wplq::deleteRow() {
    const int r = grid->currentRow();
    if (r < 0) return;
    if (grid->rowCount() == 1) {
        clearList();
        return;
    }
    grid->removeRow(r);
    renumber();
}

bool Tfrm_wplq::ok() {
    QVector<goods::IssueLine> lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (!grid->item(r, 1) || grid->item(r, 1)->text().isEmpty()) continue;
        goods::IssueLine l;
        l.code = grid->item(r, 1)->text();
        l.name = grid->item(r, 2) ? grid->item(r, 2)->text() : QString();
        l.stock = grid->item(r, 3) ? grid->item(r, 3)->text().toLongLong() : 0;
        l.unit = grid->item(r, 5) ? grid->item(r, 5)->text() : QString();
        const auto q = goods::parseQuantity(grid->item(r, 4) ? grid->item(r, 4)->text() : QString());
        if (!q) {
            showMessage(session_.messenger(), QStringLiteral("物品领取数量必须是大于0的整数！"), QStringLiteral("警告"), MsgIcon::Warning);
            grid->setCurrentCell(r, 4);
            return false;
        }
        l.quantity = *q;
        lines.push_back(l);
    }
    QString lsh;
    try {
        lsh = goods::issue(session_.database(), recipient->text(), lines, session_.yfm, session_.now());
    } catch (const goods::Refused& e) {
        showMessage(session_.messenger(), e.text(), e.caption(), MsgIcon::Warning);
        if (e.field() == QLatin1String("lqr")) recipient->setFocus();
        return false;
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("物品领取失败，库存没有改变：") + e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    if (session_.voucherPrinter) session_.voucherPrinter->printVoucher(lsh);
    emit finished();
    return true;
}

// ---------------------------------------------------------------- goods screen

Tfrm_wpgl::Tfrm_wpgl(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品管理"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    btnPrint = makeButton(QStringLiteral("打印列表"), this);
    btnCategories = makeButton(QStringLiteral("物品分类"), this);
    btnEdit = makeButton(QStringLiteral("修改物品"), this);
    btnNew = makeButton(QStringLiteral("新增物品"), this);
    btnExport = makeButton(QStringLiteral("导出..."), this);
    btnDelete = makeButton(QStringLiteral("删除物品"), this);
    btnIssueQuery = makeButton(QStringLiteral("物品领取查询"), this);
    btnIntake = makeButton(QStringLiteral("物品登记"), this);
    btnIssue = makeButton(QStringLiteral("物品领取"), this);
    btnIntakeLog = makeButton(QStringLiteral("物品登记查询"), this);
    btnStatistics = makeButton(QStringLiteral("物品分类统计"), this);
    btnClose = makeButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnPrint, btnCategories, btnEdit, btnNew, btnExport, btnDelete, btnIssueQuery, btnIntake,
                           btnIssue, btnIntakeLog, btnStatistics, btnClose})
        bar->addWidget(b);
    bar->addStretch(1);
    root->addLayout(bar);

    list = readOnlyGrid(this, QStringLiteral("wplist"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setColumnCount(8);
    list->setHorizontalHeaderLabels(listHeaders());
    list->installEventFilter(this);
    widths_ = new WidthMemory(list, session_.ini.get(), QStringLiteral("wplist"));
    widths_->beginSizing();
    const int w[] = {40, 100, 200, 120, 120, 120};
    for (int c = 0; c < 6; ++c) list->setColumnWidth(c, w[c]);
    list->horizontalHeader()->setStretchLastSection(true);
    widths_->apply();
    widths_->endSizing();
    root->addWidget(list, 1);

    auto* find = new QHBoxLayout;
    category = new QComboBox(this);
    category->setMinimumWidth(160);
    keyword = new QLineEdit(this);
    btnFind = makeButton(QStringLiteral("查找"), this);
    btnRefresh = makeButton(QStringLiteral("刷新列表"), this);
    find->addWidget(new QLabel(QStringLiteral("类别"), this));
    find->addWidget(category);
    find->addWidget(new QLabel(QStringLiteral("关键字"), this));
    find->addWidget(keyword);
    find->addWidget(btnFind);
    find->addWidget(btnRefresh);
    find->addStretch(1);
    root->addLayout(find);

    issuePanel = new QWidget(this);
    issuePanel->setFixedHeight(275);
    auto* panelLayout = new QVBoxLayout(issuePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    issuePanel->hide();
    root->addWidget(issuePanel);

    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnCategories, &QPushButton::clicked, this, [this] { categoryList(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { editItem(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { newItem(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteItem(); });
    connect(btnIssueQuery, &QPushButton::clicked, this, [this] { issueQuery(); });
    connect(btnIntake, &QPushButton::clicked, this, [this] { intake(); });
    connect(btnIssue, &QPushButton::clicked, this, [this] { openIssue(); });
    connect(btnIntakeLog, &QPushButton::clicked, this, [this] { intakeLog(); });
    connect(btnStatistics, &QPushButton::clicked, this, [this] { statistics(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    connect(btnFind, &QPushButton::clicked, this, [this] { showItems(true); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { showItems(true); });
    connect(keyword, &QLineEdit::returnPressed, this, [this] { showItems(true); });
    connect(category, &QComboBox::currentIndexChanged, this, [this] {
        if (!loadingCategories_) showItems(false);
    });
    connect(list, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { addToIssue(r); });

    showAll();
    loadCategories();
}

void Tfrm_wpgl::loadCategories() {
    QStringList entries;
    try {
        entries = goods::categoryEntries(session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    if (entries.isEmpty() && category->count() > 0) return;  // no category at all: left as it was
    loadingCategories_ = true;
    category->clear();
    category->addItem(kAll);
    category->addItems(entries);
    category->setCurrentIndex(0);
    loadingCategories_ = false;
}

QString Tfrm_wpgl::currentCategory() const {
    const QString t = category->currentText();
    return category->currentIndex() <= 0 || t == kAll ? QString() : goods::codeOfEntry(t);
}

void Tfrm_wpgl::fill(const QVector<goods::Item>& items) {
    list->setUpdatesEnabled(false);
    list->clearContents();
    list->setRowCount(items.size());
    for (int r = 0; r < items.size(); ++r) {
        const goods::Item& it = items[r];
        const QString cells[8] = {QString::number(r + 1), it.hwbm, it.hwmc, it.hwgg, it.jldw, it.cgj.toString(),
                                  QString::number(it.kcl), it.spms};
        for (int c = 0; c < 8; ++c) list->setItem(r, c, new QTableWidgetItem(cells[c]));
        list->item(r, 5)->setData(Qt::UserRole, qlonglong(it.cgj.raw()));
        list->item(r, 5)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->item(r, 6)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    list->setUpdatesEnabled(true);
    showCount();
}

void Tfrm_wpgl::showItems(bool search) {
    try {
        fill(goods::listItems(session_.database(), currentCategory(), search ? keyword->text() : QString()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_wpgl::showAll() {
    if (category->count() > 0 && category->currentIndex() != 0) {
        loadingCategories_ = true;
        category->setCurrentIndex(0);
        loadingCategories_ = false;
    }
    try {
        fill(goods::listItems(session_.database()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

goods::Item Tfrm_wpgl::rowItem(int row) const {
    goods::Item it;
    auto text = [&](int c) { return list->item(row, c) ? list->item(row, c)->text() : QString(); };
    it.hwbm = text(1);
    it.hwmc = text(2);
    it.hwgg = text(3);
    it.jldw = text(4);
    it.cgj = list->item(row, 5) ? Money::fromRaw(list->item(row, 5)->data(Qt::UserRole).toLongLong()) : Money();
    it.kcl = text(6).toLongLong();
    it.spms = text(7);
    return it;
}

void Tfrm_wpgl::newItem() {
    {
        Tfrm_wpedit d(session_, 0, {}, this);
        runModal(session_, d);
    }
    showAll();
}

void Tfrm_wpgl::editItem() {
    const int r = list->currentRow();
    if (r < 0 || !list->item(r, 1)) return;
    {
        Tfrm_wpedit d(session_, 1, rowItem(r), this);
        runModal(session_, d);
    }
    showAll();
}

void Tfrm_wpgl::deleteItem() {
    const int r = list->currentRow();
    if (r < 0 || !list->item(r, 1)) return;
    try {
        if (!goods::deleteItem(session_.database(), list->item(r, 1)->text())) return;
    } catch (const goods::Refused& e) {
        showMessage(session_.messenger(), e.text(), e.caption(), MsgIcon::Warning);
        return;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    list->removeRow(r);
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->item(i, 0)) list->item(i, 0)->setText(QString::number(i + 1));
    showCount();
}

void Tfrm_wpgl::showCount() {
    setScreenStatus(session_, this, QString::number(list->rowCount()) + QStringLiteral("条物品信息。"));
}

void Tfrm_wpgl::categoryList() {
    {
        Tfrm_hwlbbm d(session_, this);
        runModal(session_, d);
    }
    loadCategories();
}

bool Tfrm_wpgl::preparePrint(report::Report& r, QString* error) {
    if (!r.load(session_.resourceFile(QStringLiteral("prt/kcb.fr3")), error)) return false;
    r.setText(QStringLiteral("dwmc"), session_.dwmc + QStringLiteral("物品库存表"));
    r.bindData(QStringLiteral("frmdbkcb"), gridData(list));
    return true;
}

void Tfrm_wpgl::printList() {
    report::previewPrepared(session_.messenger(), [this](report::Report& r, QString* error) { return preparePrint(r, error); },
                            QStringLiteral("物品库存表"), this);
}

QString Tfrm_wpgl::exportList() { return exportGridToXls(session_, list, QStringLiteral("(物品信息表)"), this); }

void Tfrm_wpgl::intake() {
    QVector<goods::Item> items;
    QList<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (list->item(r, 1)) items << rowItem(r);
    if (items.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请先在列表中选择要登记入库的物品。"), QStringLiteral("操作提示"));
        return;
    }
    const int current = list->currentRow();
    {
        Tfrm_wpdj d(session_, items, this);
        runModal(session_, d);
    }
    showItems(true);
    if (current >= 0 && current < list->rowCount()) list->selectRow(current);
}

void Tfrm_wpgl::openIssue() {
    if (!issuePanel->isHidden()) return;
    if (!issueForm) {
        issueForm = new Tfrm_wplq(session_, issuePanel);
        issuePanel->layout()->addWidget(issueForm);
        connect(issueForm, &Tfrm_wplq::finished, this, [this] {
            issuePanel->hide();
            showItems(true);
        });
    }
    issueForm->clearList();
    issuePanel->show();
}

void Tfrm_wpgl::addToIssue(int row) {
    if (!issueForm || issuePanel->isHidden() || row < 0 || !list->item(row, 1)) return;
    issueForm->addItem(rowItem(row));
}

bool Tfrm_wpgl::eventFilter(QObject* o, QEvent* e) {
    if (o == list && e->type() == QEvent::KeyPress && !issuePanel->isHidden()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Insert) {
            addToIssue(list->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void Tfrm_wpgl::intakeLog() {
    Tfrm_wpaddlog d(session_, this);
    runModal(session_, d);
}

void Tfrm_wpgl::issueQuery() {
    Tfrm_wplqcx d(session_, this);
    runModal(session_, d);
}

void Tfrm_wpgl::statistics() {
    Tfrm_wpfltj d(session_, this);
    runModal(session_, d);
}

void Tfrm_wpgl::closeScreen() { hide(); }

}  // namespace xm
