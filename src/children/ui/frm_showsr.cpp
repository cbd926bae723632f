#include "children/ui/frm_showsr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/gridreport.h"
#include "kit/linesmodel.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

namespace {
}

Tfrm_showsr::Tfrm_showsr(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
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
    gridModel = new LinesModel(this);
    grid = readOnlyView(this, QStringLiteral("srgrid"), gridModel);
    grid->setWordWrap(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("srgrid"));
    root->addWidget(grid, 1);
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    // A child added, changed or gone, a class renamed: the list shown follows.
    connect(&session_, &Session::childrenChanged, this, [this] { showList(); });
    connect(&session_, &Session::feeItemsChanged, this, [this] { showList(); });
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
    QVector<QStringList> lines;
    try {
        const QVector<Row> rows = birthdays::list(session_.database(), which_);
        lines.reserve(rows.size());
        for (const Row& row : rows) {
            QStringList line;
            line.reserve(int(headers.size()));
            line << QString();  // the running number, filled by the model
            for (int c = 0; c < row.size(); ++c) line << row.value(c).toString();
            lines << line;
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    widths_->beginSizing();
    gridModel->reset(headers, std::move(lines), true);
    // Sized from the header and the first page of lines.
    grid->horizontalHeader()->setResizeContentsPrecision(100);
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, 40);
    widths_->apply();
    widths_->endSizing();
}

QString Tfrm_showsr::printTitle() const { return session_.dwmc + birthdays::printTitle(which_); }

void Tfrm_showsr::printList() { session_.gridPreviewer->preview(grid->model(), printTitle(), 12, this); }

QString Tfrm_showsr::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(幼儿生日)"), this); }

void Tfrm_showsr::closeScreen() {
    QTimer::singleShot(0, [] { destroyScreen(QStringLiteral("showsr")); });
}

bool show_srye(Session& session, QWidget* mainWindow, bool openPage) {
    QString notice;
    try {
        notice = birthdays::tomorrowNotice(session.database());
    } catch (const DbError& e) {
        dbFailed(session.messenger(), e);
        return false;
    }
    if (notice.isEmpty()) return false;
    showMessage(session.messenger(), notice, QStringLiteral("信息提示"), MsgIcon::Information);
    if (!openPage) return true;
    navigate(QStringLiteral("showsr"), mainWindow);
    if (auto* page = qobject_cast<Tfrm_showsr*>(existingScreen(QStringLiteral("showsr"))))
        page->choose(birthdays::Which::Tomorrow);
    return true;
}

}  // namespace xm
