#include "tempreceipts/ui/frm_lssj.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "app/gridtools.h"
#include "app/navigation.h"
#include "app/rowsmodel.h"
#include "app/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/messages.h"
#include "report/report.h"
#include "report/ui/reportprint.h"
#include "tempreceipts/tempreceipts.h"
#include "tempreceipts/ui/frm_lssjedit.h"

namespace xm {

namespace {

const QString kWidthSection = QStringLiteral("lssjgrid");

QTableView* makeGrid(QWidget* parent, const QString& name, RowsModel* model) {
    auto* g = new QTableView(parent);
    g->setModel(model);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setVisible(false);
    // Sizing columns to their content looks at the first rows only, so long lists fill fast.
    g->horizontalHeader()->setResizeContentsPrecision(300);
    return g;
}

}  // namespace

Tfrm_lssj::Tfrm_lssj(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("临时收据"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    const QDate today = Clock::today();
    dateFrom = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    dateTo = new QDateEdit(today, this);
    for (QDateEdit* d : {dateFrom, dateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    bar->addWidget(new QLabel(QStringLiteral("统计日期"), this));
    bar->addWidget(dateFrom);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(dateTo);
    btnStat = new QPushButton(QStringLiteral("统计"), this);
    btnNew = new QPushButton(QStringLiteral("新增临时收据"), this);
    btnPreview = new QPushButton(QStringLiteral("打印预览"), this);
    btnExport = new QPushButton(QStringLiteral("导出..."), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnStat, btnNew, btnPreview, btnExport, btnClose}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    root->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    model = new RowsModel(this);
    lineModel = new RowsModel(this);
    grid = makeGrid(split, QStringLiteral("lssjgrid"), model);
    auto* panel = new QGroupBox(QStringLiteral("临时缴费详单"), split);
    auto* pl = new QVBoxLayout(panel);
    lineGrid = makeGrid(panel, QStringLiteral("lssjlines"), lineModel);
    pl->addWidget(lineGrid, 1);
    btnReprint = new QPushButton(QStringLiteral("补打收据"), panel);
    btnReprint->setAutoDefault(false);
    pl->addWidget(btnReprint);
    split->addWidget(grid);
    split->addWidget(panel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    connect(btnStat, &QPushButton::clicked, this, [this] { refresh(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { newReceipt(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { previewList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    connect(btnReprint, &QPushButton::clicked, this, [this] { reprint(); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) { showLines(now.row()); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
        if (!sizing_) widthsChanged_.insert(c);
    });
    refresh();
    // A temporary receipt recorded or a payment voided elsewhere: the period is read again.
    connect(&session_, &Session::paymentsChanged, this, [this] { refresh(); });
}

Tfrm_lssj::~Tfrm_lssj() { saveWidths(); }

void Tfrm_lssj::saveWidths() {
    if (widthsChanged_.isEmpty() || !session_.ini) return;
    for (int c : widthsChanged_) cfg::setGridColumnWidth(session_.settings(), kWidthSection, c, grid->columnWidth(c));
    widthsChanged_.clear();
}

void Tfrm_lssj::refresh() {
    sizing_ = true;
    grid->setUpdatesEnabled(false);
    try {
        model->reset(lssj::listHeaders(), lssj::listReceipts(session_.database(), dateFrom->date(), dateTo->date()), {4, 5});
        grid->resizeColumnsToContents();
        grid->setColumnWidth(0, 45);
        if (session_.ini)
            for (int c = 0; c < model->columnCount(); ++c) {
                const int w = cfg::gridColumnWidth(session_.settings(), kWidthSection, c, -1);
                if (w > 0) grid->setColumnWidth(c, w);
            }
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    grid->setUpdatesEnabled(true);
    sizing_ = false;
    lineModel->reset({QStringLiteral("缴费项目"), QStringLiteral("缴费金额")}, {}, {1});
    if (!model->rows().isEmpty()) grid->setCurrentIndex(model->index(0, 1));
}

QString Tfrm_lssj::currentLsh() const {
    const int r = grid->currentIndex().row();
    return r >= 0 && r < model->rows().size() ? model->rows()[r].value(0).toString() : QString();
}

void Tfrm_lssj::showLines(int row) {
    if (row < 0 || row >= model->rows().size()) return;
    try {
        lineModel->reset({QStringLiteral("缴费项目"), QStringLiteral("缴费金额")},
                         lssj::receiptLines(session_.database(), model->rows()[row].value(0).toString()), {1});
        lineGrid->resizeColumnsToContents();
        lineGrid->setColumnWidth(0, 45);
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
}

void Tfrm_lssj::newReceipt() {
    Tfrm_lssjedit editor(session_, this);
    runModal(session_, editor);
}

void Tfrm_lssj::reprint() {
    const QString lsh = currentLsh();
    if (lsh.isEmpty()) return;
    if (session_.tempReceiptPrinter) session_.tempReceiptPrinter->printTempReceipt(lsh);
}

bool Tfrm_lssj::prepareReport(report::Report& r, QString* error) {
    if (!r.load(session_.file(QStringLiteral("prt/lssj.fr3")), error)) return false;
    r.setText(QStringLiteral("memo1"), session_.dwmc + QStringLiteral("临时收费统计表"));
    r.setText(QStringLiteral("memo2"), QStringLiteral("起止时间(") + dateFrom->text() + QStringLiteral("至") +
                                           dateTo->text() + QStringLiteral(")"));
    r.bindData(QStringLiteral("frxdb"), model->rows());
    return true;
}

void Tfrm_lssj::previewList() {
    if (model->rows().isEmpty()) {
        showMessage(QStringLiteral("没有可打印的数据."), QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    report::previewPrepared([this](report::Report& r, QString* error) { return prepareReport(r, error); },
                            QStringLiteral("临时收费统计表"), this);
}

QString Tfrm_lssj::exportList() { return exportGridToXls(session_.dwmc, grid, QStringLiteral("(临时收费情况)"), this); }

void Tfrm_lssj::closeScreen() {
    saveWidths();
    xm::closeScreen(this);
}

}  // namespace xm
