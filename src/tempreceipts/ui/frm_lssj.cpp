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

#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/rowsmodel.h"
#include "kit/gridreport.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/messages.h"
#include "report/report.h"
#include "kit/reportprint.h"
#include "tempreceipts/tempreceipts.h"
#include "tempreceipts/ui/frm_lssjedit.h"

namespace xm {

namespace {


QTableView* makeGrid(QWidget* parent, const QString& name, RowsModel* model) {
    auto* g = readOnlyView(parent, name, model);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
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
    const QDate today = session_.today();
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
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("lssjgrid"));
    lineWidths_ = new WidthMemory(lineGrid, session_.ini.get(), QStringLiteral("lssjlines"));
    refresh();
    // A temporary receipt recorded or a payment voided elsewhere: the period is read again.
    connect(&session_, &Session::paymentsChanged, this, [this] { refresh(); });
}

Tfrm_lssj::~Tfrm_lssj() = default;

void Tfrm_lssj::refresh() {
    widths_->beginSizing();
    grid->setUpdatesEnabled(false);
    try {
        model->reset(lssj::listHeaders(), lssj::listReceipts(session_.database(), dateFrom->date(), dateTo->date()), {4, 5});
        grid->resizeColumnsToContents();
        grid->setColumnWidth(0, 45);
        widths_->apply();
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    grid->setUpdatesEnabled(true);
    widths_->endSizing();
    lineModel->reset({QStringLiteral("缴费项目"), QStringLiteral("缴费金额")}, {}, {1});
    if (!model->rows().isEmpty()) grid->setCurrentIndex(model->index(0, 1));
}

QString Tfrm_lssj::currentLsh() const {
    const int r = grid->currentIndex().row();
    return r >= 0 && r < model->rows().size() ? model->rows()[r].value(0).toString() : QString();
}

void Tfrm_lssj::showLines(int row) {
    if (row < 0 || row >= model->rows().size()) return;
    lineWidths_->beginSizing();
    try {
        lineModel->reset({QStringLiteral("缴费项目"), QStringLiteral("缴费金额")},
                         lssj::receiptLines(session_.database(), model->rows()[row].value(0).toString()), {1});
        lineGrid->resizeColumnsToContents();
        lineGrid->setColumnWidth(0, 45);
        lineWidths_->apply();
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    lineWidths_->endSizing();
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
    if (!r.load(session_.resourceFile(QStringLiteral("prt/lssj.fr3")), error)) return false;
    r.setText(QStringLiteral("memo1"), session_.dwmc + QStringLiteral("临时收费统计表"));
    r.setText(QStringLiteral("memo2"), QStringLiteral("起止时间(") + dateFrom->text() + QStringLiteral("至") +
                                           dateTo->text() + QStringLiteral(")"));
    r.bindData(QStringLiteral("frxdb"), model->rows());
    return true;
}

void Tfrm_lssj::previewList() {
    if (model->rows().isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("没有可打印的数据."), QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    report::previewPrepared(session_.messenger(), [this](report::Report& r, QString* error) { return prepareReport(r, error); },
                            QStringLiteral("临时收费统计表"), this);
}

QString Tfrm_lssj::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(临时收费情况)"), this); }

void Tfrm_lssj::closeScreen() {
    widths_->save();
    lineWidths_->save();
    xm::closeScreen(this);
}

}  // namespace xm
