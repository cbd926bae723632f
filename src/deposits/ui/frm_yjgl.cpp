#include "deposits/ui/frm_yjgl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
#include "deposits/deposits.h"
#include "deposits/ui/frm_yjedit.h"
#include "report/report.h"
#include "kit/reportprint.h"

namespace xm {

namespace {
const QString kWidthSection = QStringLiteral("yjglgrid");
}

Tfrm_yjgl::Tfrm_yjgl(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("押金管理"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    auto* row1 = new QHBoxLayout;
    sComboBox1 = new QComboBox(this);
    sComboBox1->addItems({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")});
    sComboBox1->setCurrentIndex(-1);
    sComboBox1->setPlaceholderText(QStringLiteral("查找项目"));
    findText = new QLineEdit(this);
    findText->setPlaceholderText(QStringLiteral("查找内容"));
    chkTime = new QCheckBox(QStringLiteral("时间"), this);
    const QDate today = session_.today();
    dateFrom = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    dateTo = new QDateEdit(today, this);
    for (QDateEdit* d : {dateFrom, dateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    rbAll = new QRadioButton(QStringLiteral("全部"), this);
    rbTaken = new QRadioButton(QStringLiteral("入园押金"), this);
    rbRefunded = new QRadioButton(QStringLiteral("退押金"), this);
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* b : {rbAll, rbTaken, rbRefunded}) kinds->addButton(b);
    rbAll->setChecked(true);
    sSpeedButton1 = new QPushButton(QStringLiteral("筛选"), this);
    row1->addWidget(new QLabel(QStringLiteral("查找项目"), this));
    row1->addWidget(sComboBox1);
    row1->addWidget(new QLabel(QStringLiteral("查找内容"), this));
    row1->addWidget(findText);
    row1->addWidget(chkTime);
    row1->addWidget(dateFrom);
    row1->addWidget(new QLabel(QStringLiteral("至"), this));
    row1->addWidget(dateTo);
    row1->addWidget(rbAll);
    row1->addWidget(rbTaken);
    row1->addWidget(rbRefunded);
    row1->addWidget(sSpeedButton1);
    row1->addStretch(1);
    root->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    sSpeedButton3 = new QPushButton(QStringLiteral("查看未退押金名单"), this);
    sSpeedButton5 = new QPushButton(QStringLiteral("未交押金幼儿"), this);
    sSpeedButton6 = new QPushButton(QStringLiteral("押金登记"), this);
    sSpeedButton9 = new QPushButton(QStringLiteral("补打押金收据"), this);
    sSpeedButton2 = new QPushButton(QStringLiteral("打印预览"), this);
    sSpeedButton7 = new QPushButton(QStringLiteral("导出..."), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {sSpeedButton1, sSpeedButton3, sSpeedButton5, sSpeedButton6, sSpeedButton9, sSpeedButton2,
                           sSpeedButton7, btnClose})
        b->setAutoDefault(false);
    for (QPushButton* b : {sSpeedButton3, sSpeedButton5, sSpeedButton6, sSpeedButton9, sSpeedButton2, sSpeedButton7, btnClose})
        row2->addWidget(b);
    row2->addStretch(1);
    root->addLayout(row2);

    model = new RowsModel(this);
    DBAdvGrid1 = readOnlyView(this, QStringLiteral("yjglgrid"), model);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    widths_ = new WidthMemory(DBAdvGrid1, session_.ini.get(), kWidthSection + QString::number(bblb));
    // Sizing columns to their content looks at the first rows only, so long lists fill fast.
    DBAdvGrid1->horizontalHeader()->setResizeContentsPrecision(300);
    root->addWidget(DBAdvGrid1, 1);

    connect(sSpeedButton1, &QPushButton::clicked, this, [this] { filter(); });
    for (QRadioButton* b : {rbAll, rbTaken, rbRefunded}) connect(b, &QRadioButton::clicked, this, [this] { filter(); });
    connect(sSpeedButton3, &QPushButton::clicked, this, [this] { showHeld(); });
    connect(sSpeedButton5, &QPushButton::clicked, this, [this] { showWithout(); });
    connect(sSpeedButton6, &QPushButton::clicked, this, [this] { openDialog(); });
    connect(sSpeedButton2, &QPushButton::clicked, this, [this] { previewList(); });
    connect(sSpeedButton7, &QPushButton::clicked, this, [this] { exportList(); });
    connect(sSpeedButton9, &QPushButton::clicked, this, [this] { reprint(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    showAll();
    // Deposits taken or refunded, children enrolled or removed elsewhere:
    // the list shown is read again.
    connect(&session_, &Session::paymentsChanged, this, [this] { (this->*shown_)(); });
    connect(&session_, &Session::childrenChanged, this, [this] { (this->*shown_)(); });
}

Tfrm_yjgl::~Tfrm_yjgl() = default;

const QVector<Row>& Tfrm_yjgl::rows() const { return model->rows(); }

void Tfrm_yjgl::fill(const QStringList& headers, const QVector<Row>& rows, const QSet<int>& moneyCols, int hiddenCol) {
    widths_->setSection(kWidthSection + QString::number(bblb));
    widths_->beginSizing();
    DBAdvGrid1->setUpdatesEnabled(false);
    model->reset(headers, rows, moneyCols);
    for (int c = 0; c <= headers.size(); ++c) DBAdvGrid1->setColumnHidden(c, false);
    DBAdvGrid1->resizeColumnsToContents();
    DBAdvGrid1->setColumnWidth(0, 45);
    if (hiddenCol >= 0) DBAdvGrid1->setColumnHidden(hiddenCol + 1, true);
    widths_->apply();
    DBAdvGrid1->setUpdatesEnabled(true);
    if (!rows.isEmpty()) DBAdvGrid1->setCurrentIndex(model->index(0, 1));
    widths_->endSizing();
}

void Tfrm_yjgl::showAll() {
    shown_ = &Tfrm_yjgl::showAll;
    widths_->save();
    bblb = 0;
    try {
        fill(deposits::depositHeaders(), deposits::listDeposits(session_.database(), {}), {4}, 7);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_yjgl::filter() {
    shown_ = &Tfrm_yjgl::filter;
    widths_->save();
    bblb = 0;
    deposits::Filter f;
    f.field = sComboBox1->currentIndex();
    f.text = findText->text();
    f.period = chkTime->isChecked();
    f.from = dateFrom->date();
    f.to = dateTo->date();
    f.kind = rbTaken->isChecked() ? deposits::kTaken : rbRefunded->isChecked() ? deposits::kRefunded : QString();
    try {
        fill(deposits::depositHeaders(), deposits::listDeposits(session_.database(), f), {4}, 7);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_yjgl::showHeld() {
    shown_ = &Tfrm_yjgl::showHeld;
    widths_->save();
    bblb = 0;
    try {
        fill(deposits::depositHeaders(), deposits::listHeld(session_.database()), {4}, 7);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_yjgl::showWithout() {
    shown_ = &Tfrm_yjgl::showWithout;
    widths_->save();
    bblb = 1;
    try {
        fill(deposits::withoutHeaders(), deposits::listWithoutDeposit(session_.database()), {}, -1);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_yjgl::openDialog() {
    Tfrm_yjedit d(session_, this);
    runModal(session_, d);
}

bool Tfrm_yjgl::prepareReport(report::Report& r, QString* error) {
    const QString dwmc = session_.dwmc;
    if (bblb == 1) {
        if (!r.load(session_.resourceFile(QStringLiteral("prt/wjyj.fr3")), error)) return false;
        r.setText(QStringLiteral("memo1"), dwmc + QStringLiteral("未交押金幼儿名单"));
    } else {
        if (!r.load(session_.resourceFile(QStringLiteral("prt/yjlb.fr3")), error)) return false;
        r.setText(QStringLiteral("memo1"), dwmc + QStringLiteral("押金情况统计表"));
        r.setText(QStringLiteral("memo2"), chkTime->isChecked() ? QStringLiteral("起止时间(") + dateFrom->text() +
                                                                      QStringLiteral("至") + dateTo->text() +
                                                                      QStringLiteral(")")
                                                                : QString());
    }
    r.bindData(QStringLiteral("frxdb"), model->rows());
    return true;
}

void Tfrm_yjgl::previewList() {
    if (model->rows().isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("没有可打印的数据."), QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    report::previewPrepared(session_.messenger(), [this](report::Report& r, QString* error) { return prepareReport(r, error); },
                            bblb == 1 ? QStringLiteral("未交押金幼儿名单") : QStringLiteral("押金情况统计表"), this);
}

QString Tfrm_yjgl::exportList() { return exportGridToXls(session_, DBAdvGrid1, QStringLiteral("(押金情况)"), this); }

void Tfrm_yjgl::reprint() {
    if (bblb != 0) {
        showMessage(session_.messenger(), QStringLiteral("当前列表是未交押金幼儿，没有押金收据可补打。"), QStringLiteral("操作提示"),
                    MsgIcon::Information);
        return;
    }
    const int r = DBAdvGrid1->currentIndex().row();
    if (r < 0 || r >= model->rows().size()) return;
    reprintyj(session_, model->rows()[r].value(7).toString(), this);
}

void Tfrm_yjgl::closeScreen() {
    widths_->save();
    xm::closeScreen(this);
}

}  // namespace xm
