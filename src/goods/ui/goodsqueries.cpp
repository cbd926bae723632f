#include "goods/ui/goodsqueries.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/gridtools.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "goods/goods.h"
#include "goods/ui/frm_wpgl.h"
#include "kit/gridreport.h"
#include "kit/reportprint.h"

namespace xm {

namespace {


// Shows a list report on its template in the preview, or the reason it cannot.
void previewList(Session& session_, const QString& templ, const QString& title, const QString& dwmcText, const QTableWidget* grid,
                 QWidget* parent) {
    report::previewPrepared(session_.messenger(), 
        [&](report::Report& r, QString* error) {
            if (!r.load(session_.resourceFile(templ), error)) return false;
            r.setText(QStringLiteral("dwmc"), session_.dwmc + dwmcText);
            r.bindData(QStringLiteral("frxDBDataset1"), gridData(grid));
            return true;
        },
        title, parent);
}

}  // namespace

// ---------------------------------------------------------------- intake log

Tfrm_wpaddlog::Tfrm_wpaddlog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品登记查询"));
    auto* bar = new QHBoxLayout;
    btnExport = makeButton(QStringLiteral("导出..."), this);
    btnPrint = makeButton(QStringLiteral("打印列表"), this);
    keyword = new QLineEdit(this);
    btnFind = makeButton(QStringLiteral("查找"), this);
    bar->addWidget(btnExport);
    bar->addWidget(btnPrint);
    bar->addWidget(new QLabel(QStringLiteral("关键字："), this));
    bar->addWidget(keyword);
    bar->addWidget(btnFind);
    bar->addStretch(1);
    grid = readOnlyGrid(this, QStringLiteral("addloggrid"));
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("wpaddloggrid"));
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(grid, 1);
    setWindowState(Qt::WindowMaximized);
    connect(btnFind, &QPushButton::clicked, this, [this] { find(); });
    connect(keyword, &QLineEdit::returnPressed, this, [this] { find(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    find();
}

void Tfrm_wpaddlog::find() {
    try {
        fillGrid(grid, goods::intakeLog(session_.database(), keyword->text()),
                 {QStringLiteral("物品编码"), QStringLiteral("物品名称"), QStringLiteral("登记数量"), QStringLiteral("登记时间")},
                 widths_);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

bool Tfrm_wpaddlog::preparePrint(report::Report& r, QString* error) {
    if (!r.load(session_.resourceFile(QStringLiteral("prt/wpdjxd.fr3")), error)) return false;
    r.setText(QStringLiteral("dwmc"), session_.dwmc + QStringLiteral("物品登记详单"));
    r.bindData(QStringLiteral("frxDBDataset1"), gridData(grid));
    return true;
}

void Tfrm_wpaddlog::printList() {
    if (grid->rowCount() == 0) return;
    previewList(session_, QStringLiteral("prt/wpdjxd.fr3"), QStringLiteral("物品登记详单"), QStringLiteral("物品登记详单"), grid, this);
}

QString Tfrm_wpaddlog::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(物品登录查询)"), this); }

// ---------------------------------------------------------------- issue query

namespace {
constexpr int kVoucherColumn = 3;  // 流水号, kept out of sight
}

Tfrm_wplqcx::Tfrm_wplqcx(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品领取查询"));
    auto* bar = new QHBoxLayout;
    btnExport = makeButton(QStringLiteral("导出..."), this);
    btnPrint = makeButton(QStringLiteral("打印列表"), this);
    keyword = new QLineEdit(this);
    btnFind = makeButton(QStringLiteral("查找"), this);
    btnReprint = makeButton(QStringLiteral("补打领取单"), this);
    btnReprint->setToolTip(QStringLiteral("把选中的物品领取清单再打印一次（例如上次没有打印出来）"));
    bar->addWidget(btnExport);
    bar->addWidget(btnPrint);
    bar->addWidget(btnReprint);
    bar->addWidget(new QLabel(QStringLiteral("关键字："), this));
    bar->addWidget(keyword);
    bar->addWidget(btnFind);
    bar->addStretch(1);
    grid = readOnlyGrid(this, QStringLiteral("lqcxgrid"));
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("wplqcxgrid"));
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(grid, 1);
    setWindowState(Qt::WindowMaximized);
    connect(btnFind, &QPushButton::clicked, this, [this] { find(); });
    connect(keyword, &QLineEdit::returnPressed, this, [this] { find(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnReprint, &QPushButton::clicked, this, [this] { reprintVoucher(); });
    QTimer::singleShot(100, this, [this] { rebuild(); });
}

Tfrm_wplqcx::~Tfrm_wplqcx() {
    if (cleared_ || !session_.db) return;
    try {
        goods::clearIssueSummaries(session_.database());
    } catch (const DbError&) {
    }
}

void Tfrm_wplqcx::done(int r) {
    try {
        goods::clearIssueSummaries(session_.database());
        cleared_ = true;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    QDialog::done(r);
}

void Tfrm_wplqcx::rebuild() {
    try {
        WaitIndicator wait(this, QStringLiteral("结算明细数据统计表中，请稍后"));
        goods::rebuildIssueSummaries(session_.database());
        cleared_ = false;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    find();
}

void Tfrm_wplqcx::find() {
    try {
        fillGrid(grid, goods::issueQuery(session_.database(), keyword->text()),
                 {QStringLiteral("领取人"), QStringLiteral("领取时间"), QStringLiteral("流水号"), QStringLiteral("领取详细单")},
                 widths_);
        grid->setColumnHidden(kVoucherColumn, true);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

bool Tfrm_wplqcx::preparePrint(report::Report& r, QString* error) {
    if (!r.load(session_.resourceFile(QStringLiteral("prt/wplqxd.fr3")), error)) return false;
    r.setText(QStringLiteral("dwmc"), session_.dwmc + QStringLiteral("物品领取详单"));
    r.bindData(QStringLiteral("frxDBDataset1"), gridData(grid));
    return true;
}

void Tfrm_wplqcx::printList() {
    if (grid->rowCount() == 0) return;
    previewList(session_, QStringLiteral("prt/wplqxd.fr3"), QStringLiteral("物品领取详单"), QStringLiteral("物品领取详单"), grid, this);
}

QString Tfrm_wplqcx::reprintVoucher() {
    const int r = grid->currentRow();
    const QTableWidgetItem* number = r >= 0 ? grid->item(r, kVoucherColumn) : nullptr;
    if (!number || number->text().trimmed().isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请先选中要补打的物品领取单。"), QStringLiteral("操作提示"));
        return {};
    }
    const QString lsh = number->text().trimmed();
    if (session_.voucherPrinter) session_.voucherPrinter->printVoucher(lsh);
    return lsh;
}

QString Tfrm_wplqcx::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(物品领取)"), this); }

// ---------------------------------------------------------------- statistics

Tfrm_wpfltj::Tfrm_wpfltj(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("物品分类统计"));
    auto* bar = new QHBoxLayout;
    btnExport = makeButton(QStringLiteral("导出..."), this);
    btnPrint = makeButton(QStringLiteral("打印列表"), this);
    const QDate today = session_.today();
    from = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    to = new QDateEdit(today, this);
    for (QDateEdit* d : {from, to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    btnStart = makeButton(QStringLiteral("开始统计"), this);
    bar->addWidget(btnExport);
    bar->addWidget(btnPrint);
    bar->addWidget(from);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(to);
    bar->addWidget(btnStart);
    bar->addStretch(1);
    grid = readOnlyGrid(this, QStringLiteral("tjgrid"));
    grid->setColumnCount(7);
    grid->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("采购数量"), QStringLiteral("采购成本"),
                                     QStringLiteral("消耗数量"), QStringLiteral("消耗成本"), QStringLiteral("库存数量"),
                                     QStringLiteral("库存成本")});
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("wpfltjgrid"));
    widths_->apply();
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(grid, 1);
    resize(900, 600);
    connect(btnStart, &QPushButton::clicked, this, [this] { compute(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
}

void Tfrm_wpfltj::compute() {
    QVector<goods::StatLine> lines;
    try {
        lines = goods::statistics(session_.database(), from->date(), to->date());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    grid->setUpdatesEnabled(false);
    grid->clearSpans();
    grid->clearContents();
    grid->setRowCount(lines.size());
    const QColor green(0xCC, 0xFF, 0xCC);
    for (int r = 0; r < lines.size(); ++r) {
        const goods::StatLine& l = lines[r];
        if (l.kind == goods::StatLine::CategoryHead) {
            auto* it = new QTableWidgetItem(l.text);
            it->setBackground(green);
            it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grid->setItem(r, 0, it);
            grid->setSpan(r, 0, 1, 7);
            continue;
        }
        // Item rows show costs with one decimal; the totals row its exact sums.
        const bool total = l.kind == goods::StatLine::Total;
        auto cost = [total](Money m) { return total ? m.toPlain() : m.toFixed(1); };
        const QStringList cells{l.text,
                                QString::number(l.inQty),  cost(l.inCost),
                                QString::number(l.outQty), cost(l.outCost),
                                QString::number(l.stock),  cost(l.stockCost)};
        for (int c = 0; c < 7; ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (total && c == 0) it->setForeground(Qt::red);
            grid->setItem(r, c, it);
        }
    }
    grid->setUpdatesEnabled(true);
}

void Tfrm_wpfltj::printList() {
    previewGrid(session_.messenger(), grid, session_.dwmc + QStringLiteral("物品分类统计表"), 16, this);
}

QString Tfrm_wpfltj::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(物品分类统计)"), this); }

}  // namespace xm
