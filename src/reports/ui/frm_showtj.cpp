#include "reports/ui/frm_showtj.h"

#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "reports/ui/reportui.h"

namespace xm {

using namespace reports;

namespace {
QTableWidget* makeCellGrid(QWidget* parent, const QString& name) {
    auto* g = readOnlyGrid(parent, name);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    return g;
}
QComboBox* monthBox(QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (int i = 1; i <= 12; ++i) c->addItem(QString::number(i));
    c->setEditable(false);  // items can only be picked
    return c;
}
QTableWidgetItem* numberItem(const QString& text) {
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}
}  // namespace

Tfrm_showtj::Tfrm_showtj(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("综合统计"));
    setObjectName(QStringLiteral("frm_showtj"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    pages = new QTabWidget(this);
    root->addWidget(pages);

    // 收费统计报表
    auto* income = new QWidget(pages);
    auto* il = new QVBoxLayout(income);
    auto* ib = new QHBoxLayout;
    ib->addWidget(new QLabel(QStringLiteral("年："), income));
    sfy = new QComboBox(income);
    sfy->setObjectName(QStringLiteral("sfy"));
    sfy->setEditable(false);
    try {
        sfy->addItems(incomeYears(session_.database(), session_.today().year()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    // The year box shows this year, so that choosing the month shown ("1")
    // gives that month's table at once instead of a period without a year.
    sfy->setCurrentIndex(sfy->findText(session_.today().toString(QStringLiteral("yyyy"))));
    ib->addWidget(sfy);
    ib->addWidget(new QLabel(QStringLiteral("月："), income));
    sfm = monthBox(income, QStringLiteral("sfm"));
    ib->addWidget(sfm);
    btnIncomePrint = toolButton(QStringLiteral("打印"), income, ib);
    btnIncomeExport = toolButton(QStringLiteral("导出"), income, ib);
    btnIncomeChart = toolButton(QStringLiteral("导出图表"), income, ib);
    btnPapers = toolButton(QStringLiteral("缴费通知单/证明"), income, ib);
    btnPapers->setToolTip(QStringLiteral("一个班级、年级或全园的缴费通知单和年度缴费证明"));
    btnReconcile = toolButton(QStringLiteral("收款对账"), income, ib);
    btnReconcile->setToolTip(QStringLiteral("从微信支付、支付宝或银行的对账单核对家长的转账缴费，一次记为缴费"));
    btnIncomeClose = toolButton(QStringLiteral("关闭"), income, ib);
    ib->addStretch(1);
    il->addLayout(ib);
    auto* isplit = new QSplitter(Qt::Horizontal, income);
    sftjgrid = makeCellGrid(isplit, QStringLiteral("sftjgrid"));
    sftjgrid->horizontalHeader()->setVisible(false);
    incomeChart = makeBarChart(QStringLiteral("各年级收费"), {}, {}, true, isplit);
    isplit->addWidget(sftjgrid);
    isplit->addWidget(incomeChart);
    isplit->setSizes({600, 400});
    il->addWidget(isplit, 1);
    pages->addTab(income, QStringLiteral("收费统计报表"));

    // 幼儿出勤率统计表
    auto* att = new QWidget(pages);
    auto* al = new QVBoxLayout(att);
    auto* ab = new QHBoxLayout;
    ab->addWidget(new QLabel(QStringLiteral("月份:"), att));
    jtyf = monthBox(att, QStringLiteral("jtyf"));
    ab->addWidget(jtyf);
    btnStart = toolButton(QStringLiteral("开始统计"), att, ab);
    btnAttPrint = toolButton(QStringLiteral("打印"), att, ab);
    btnAttExport = toolButton(QStringLiteral("导出"), att, ab);
    btnAttChart = toolButton(QStringLiteral("导出图表"), att, ab);
    btnAttClose = toolButton(QStringLiteral("关闭"), att, ab);
    ab->addStretch(1);
    al->addLayout(ab);
    auto* asplit = new QSplitter(Qt::Horizontal, att);
    tjqkgrid = makeCellGrid(asplit, QStringLiteral("tjqkgrid"));
    tjqkgrid->setColumnCount(5);
    tjqkgrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("班级"), QStringLiteral("应到"),
                                         QStringLiteral("实到"), QStringLiteral("出勤率")});
    tjqkgrid->setColumnWidth(0, 45);
    attendanceWidths_ = new WidthMemory(tjqkgrid, session_.ini.get(), QStringLiteral("grid_tjqk"));
    attendanceWidths_->apply();
    attendanceChart = makeBarChart(QStringLiteral("各班出勤率(%)"), {}, {}, false, asplit);
    asplit->addWidget(tjqkgrid);
    asplit->addWidget(attendanceChart);
    asplit->setSizes({600, 400});
    al->addWidget(asplit, 1);
    pages->addTab(att, QStringLiteral("幼儿出勤率统计表"));
    pages->setCurrentIndex(1);

    connect(sfy, &QComboBox::activated, this, [this](int) { sfyChange(); });
    connect(sfm, &QComboBox::activated, this, [this](int) { sfmChange(); });
    connect(btnIncomePrint, &QPushButton::clicked, this, [this] { printIncome(); });
    connect(btnIncomeExport, &QPushButton::clicked, this, [this] { exportIncome(); });
    connect(btnIncomeChart, &QPushButton::clicked, this,
            [this] { exportChartPng(session_, incomeChart, session_.dwmc + QStringLiteral("(收费统计图)"), this); });
    connect(btnStart, &QPushButton::clicked, this, [this] { startAttendance(); });
    connect(btnAttPrint, &QPushButton::clicked, this, [this] { printAttendance(); });
    connect(btnAttExport, &QPushButton::clicked, this, [this] { exportAttendance(); });
    connect(btnAttChart, &QPushButton::clicked, this,
            [this] { exportChartPng(session_, attendanceChart, session_.dwmc + QStringLiteral("(出勤率图)"), this); });
    btnPapers->setEnabled(isWired(QStringLiteral("jftzd-tj")));
    connect(btnPapers, &QPushButton::clicked, this, [this] { navigate(QStringLiteral("jftzd-tj"), this); });
    btnReconcile->setEnabled(isWired(QStringLiteral("skdz")));
    connect(btnReconcile, &QPushButton::clicked, this, [this] { navigate(QStringLiteral("skdz"), this); });
    connect(btnIncomeClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    connect(btnAttClose, &QPushButton::clicked, this, [this] { closeScreen(); });

    // Opens on this month's table; a payment, a temporary receipt or a
    // deletion made meanwhile shows in the table shown at once.
    const int month = session_.today().month();
    sfm->setCurrentIndex(month - 1);
    jtyf->setCurrentIndex(month - 1);
    if (sfy->currentIndex() >= 0) sfmChange();
    connect(&session_, &Session::paymentsChanged, this, [this] {
        if (sfy->currentIndex() < 0) return;
        if (wholeYear_)
            sfyChange();
        else
            sfmChange();
    });
}

void Tfrm_showtj::sfyChange() {
    wholeYear_ = true;
    const QString year = sfy->currentText();
    incomeTitle_ = session_.dwmc + year + QStringLiteral("年收费统计表");
    showsftj(year, year + QStringLiteral("年"));
}

void Tfrm_showtj::sfmChange() {
    wholeYear_ = false;
    const QString year = sfy->currentText();
    const QString month = sfm->currentText();
    incomeTitle_ = session_.dwmc + year + QStringLiteral("年") + month + QStringLiteral("月收费统计表");
    showsftj(year + QLatin1Char('-') + month.rightJustified(2, QLatin1Char('0')),
             year + QStringLiteral("年") + month + QStringLiteral("月"));
}

void Tfrm_showtj::showsftj(const QString& period, const QString& periodName) {
    sftjgrid->clear();
    sftjgrid->clearSpans();
    sftjgrid->setRowCount(2);
    sftjgrid->setColumnCount(2);
    WaitIndicator wait(window(), QStringLiteral("收费情况正在统计中，请稍后"), 3);
    try {
        income_ = incomeTable(session_.database(), period, periodName);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    const IncomeTable& t = income_;
    const int G = int(t.grades.size()), I = int(t.items.size());
    sftjgrid->setColumnCount(std::max(2, G + 1 + (t.complete() ? 1 : 0)));
    sftjgrid->setRowCount(std::max(2, 1 + I + (t.complete() ? 2 : 0)));
    // The table carries its own header row; the grid's headers stay blank
    // (also in the exported file).
    sftjgrid->setHorizontalHeaderLabels(QStringList(sftjgrid->columnCount(), QString()));
    if (G > 0) {
        sftjgrid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("项目")));
        for (int g = 0; g < G; ++g) sftjgrid->setItem(0, g + 1, numberItem(t.grades[g]));
    }
    for (int i = 0; i < I; ++i) sftjgrid->setItem(i + 1, 0, new QTableWidgetItem(t.items[i]));
    if (t.complete()) {
        for (int i = 0; i < I; ++i) {
            for (int g = 0; g < G; ++g) {
                const auto& cell = t.cells.value(i).value(g);
                sftjgrid->setItem(i + 1, g + 1, numberItem(cell ? cell->toPlain() : QString()));
            }
            sftjgrid->setItem(i + 1, G + 1, numberItem(t.rowTotals.value(i).toFixed(2)));
        }
        sftjgrid->setItem(0, G + 1, numberItem(QStringLiteral("总计")));
        sftjgrid->setItem(I + 1, 0, new QTableWidgetItem(QStringLiteral("合计")));
        for (int g = 0; g < G; ++g) sftjgrid->setItem(I + 1, g + 1, numberItem(t.gradeTotals[g].toFixed(2)));
        sftjgrid->setItem(I + 1, G + 1, numberItem(t.grandTotal.toFixed(2)));
        sftjgrid->setRowCount(I + 2);
        setSummaryRow(sftjgrid, t.remark, 40);
    }
    sftjgrid->resizeColumnsToContents();
    for (int c = 0; c < sftjgrid->columnCount(); ++c) sftjgrid->setColumnWidth(c, sftjgrid->columnWidth(c) + 30);
    sftjgrid->setColumnWidth(0, 120);

    // Chart: income per grade, one stacked part per item.
    QVector<BarSeries> series;
    if (t.complete())
        for (int i = 0; i < I; ++i) {
            BarSeries s{t.items[i], {}};
            for (int g = 0; g < G; ++g) s.values << t.cells[i][g].value_or(Money()).toDouble();
            series << s;
        }
    setBarChart(incomeChart, periodName + QStringLiteral("各年级收费"), t.complete() ? t.grades : QStringList(), series,
                true);
}

void Tfrm_showtj::startAttendance() {
    QVector<AttendanceRate> rates;
    try {
        rates = attendanceRates(session_.database(), session_.settings(), jtyf->currentText().toInt());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    tjqkgrid->clearContents();
    tjqkgrid->setRowCount(rates.size());
    QStringList cats;
    BarSeries s{QStringLiteral("出勤率"), {}};
    for (int r = 0; r < rates.size(); ++r) {
        const AttendanceRate& a = rates[r];
        tjqkgrid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        tjqkgrid->setItem(r, 1, new QTableWidgetItem(a.bj));
        tjqkgrid->setItem(r, 2, numberItem(QString::number(a.expected)));
        tjqkgrid->setItem(r, 3, numberItem(QString::number(a.actual)));
        tjqkgrid->setItem(r, 4, numberItem(QString::number(a.rate, 'f', 1)));
        cats << a.bj;
        s.values << a.rate;
    }
    setBarChart(attendanceChart, jtyf->currentText() + QStringLiteral("月各班出勤率(%)"), cats, {s}, false);
}

void Tfrm_showtj::printIncome() { previewGridWithChart(session_.messenger(), sftjgrid, incomeTitle_, 12, incomeChart, this); }

QString Tfrm_showtj::exportIncome() { return exportGridToXls(session_, sftjgrid, QStringLiteral("(收费统计表)"), this); }

void Tfrm_showtj::printAttendance() {
    previewGridWithChart(session_.messenger(), tjqkgrid,
                         session_.dwmc + session_.today().toString(QStringLiteral("yyyy")) + QStringLiteral("年") +
                             jtyf->currentText() + QStringLiteral("月出勤统计表"),
                         12, attendanceChart, this, session_.today().toString(QStringLiteral("yyyy年M月d日")));
}

QString Tfrm_showtj::exportAttendance() {
    return exportGridToXls(session_, tjqkgrid, QStringLiteral("(幼儿出勤率)"), this);
}

void Tfrm_showtj::closeScreen() {
    xm::closeScreen(this);
}

}  // namespace xm
