#include "children/ui/frm_showsr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gridtools.h"
#include "app/navigation.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

GridPreviewer& kidsGridPreviewer() {
    static GridPreviewer p = [](const QAbstractItemModel* m, const QString& t, int pt, QWidget* parent) {
        previewGrid(m, t, pt, parent);
    };
    return p;
}

namespace {
}

Tfrm_showsr::Tfrm_showsr(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("生日提醒"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    rbToday = new QRadioButton(QStringLiteral("今天生日"), this);
    rbTomorrow = new QRadioButton(QStringLiteral("明天生日"), this);
    rbDayAfter = new QRadioButton(QStringLiteral("后天生日"), this);
    rbWeek = new QRadioButton(QStringLiteral("本周生日"), this);
    rbMonth = new QRadioButton(QStringLiteral("本月生日"), this);
    rbToday->setChecked(true);
    const std::pair<QRadioButton*, birthdays::Which> buttons[] = {
        {rbToday, birthdays::Which::Today},       {rbTomorrow, birthdays::Which::Tomorrow},
        {rbDayAfter, birthdays::Which::DayAfter}, {rbWeek, birthdays::Which::InSevenDays},
        {rbMonth, birthdays::Which::ThisMonth}};
    for (const auto& [rb, which] : buttons) {
        bar->addWidget(rb);
        const birthdays::Which w = which;
        connect(rb, &QRadioButton::clicked, this, [this, w] { choose(w); });
    }
    bar->addSpacing(20);
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnPrint, btnExport, btnClose}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    root->addLayout(bar);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("srgrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    root->addWidget(grid, 1);
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    showList();
}

void Tfrm_showsr::choose(birthdays::Which which) {
    which_ = which;
    QRadioButton* rb = which == birthdays::Which::Today       ? rbToday
                       : which == birthdays::Which::Tomorrow  ? rbTomorrow
                       : which == birthdays::Which::DayAfter  ? rbDayAfter
                       : which == birthdays::Which::InSevenDays ? rbWeek
                                                                : rbMonth;
    rb->setChecked(true);
    showList();
}

void Tfrm_showsr::showList() {
    QStringList headers{QStringLiteral("序号")};
    headers << birthdays::columns();
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(headers.size());
    grid->setHorizontalHeaderLabels(headers);
    try {
        const QVector<Row> rows = birthdays::list(app().database(), which_);
        grid->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
            for (int c = 0; c < rows[r].size(); ++c)
                grid->setItem(r, c + 1, new QTableWidgetItem(rows[r].value(c).toString()));
        }
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, 40);
}

QString Tfrm_showsr::printTitle() const { return app().dwmc + birthdays::printTitle(which_); }

void Tfrm_showsr::printList() { kidsGridPreviewer()(grid->model(), printTitle(), 12, this); }

QString Tfrm_showsr::exportList() { return exportGridToXls(app().dwmc, grid, QStringLiteral("(幼儿生日)"), this); }

void Tfrm_showsr::closeScreen() {
    QTimer::singleShot(0, [] { destroyScreen(QStringLiteral("showsr")); });
}

bool show_srye(QWidget* mainWindow, bool openPage) {
    QString notice;
    try {
        notice = birthdays::tomorrowNotice(app().database());
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    if (notice.isEmpty()) return false;
    showMessage(notice, QStringLiteral("信息提示"), MsgIcon::Information);
    if (!openPage) return true;
    navigate(QStringLiteral("showsr"), mainWindow);
    if (auto* page = qobject_cast<Tfrm_showsr*>(existingScreen(QStringLiteral("showsr"))))
        page->choose(birthdays::Which::Tomorrow);
    return true;
}

}  // namespace xm
