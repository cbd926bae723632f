#include "reports/ui/frm_qfcx.h"

#include <QCoreApplication>
#include <QDate>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/gridtools.h"
#include "kit/mailingrun.h"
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
const QStringList kHeaders = {QStringLiteral("序    号"), QStringLiteral("姓    名"), QStringLiteral("考勤天数"),
                              QStringLiteral("欠费总额"), QStringLiteral("欠费明细"), QStringLiteral("催费邮件发送情况"),
                              QString()};
}

Tfrm_qfcx::Tfrm_qfcx(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(QStringLiteral("欠费查询"));
    setObjectName(QStringLiteral("frm_qfcx"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    btnPrint = toolButton(QStringLiteral("打印"), this, bar);
    btnExport = toolButton(QStringLiteral("导出"), this, bar);
    btnMail = toolButton(QStringLiteral("发送催费邮件"), this, bar);
    btnClose = toolButton(QStringLiteral("关闭"), this, bar);
    progress = new QProgressBar(this);
    progress->setVisible(false);
    progress->setMinimumWidth(200);
    bar->addWidget(progress);
    btnCancel = toolButton(QStringLiteral("取消发送"), this, bar);
    btnCancel->setVisible(false);
    bar->addStretch(1);
    root->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    ye_tree = new QTreeWidget(split);
    ye_tree->setObjectName(QStringLiteral("ye_tree"));
    ye_tree->setHeaderHidden(true);
    grid = readOnlyGrid(split, QStringLiteral("grid"));
    grid->setColumnCount(7);
    grid->setHorizontalHeaderLabels(kHeaders);
    split->addWidget(ye_tree);
    split->addWidget(grid);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    root->addWidget(split, 1);

    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("grid_qfmx"));
    widths_->setDefaults({50, 50, 50, 50, 600, 600});

    connect(ye_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) { treeClicked(it); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printList(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    // The failures are listed under the caption this screen has always used.
    mailing_ = new MailingRun(session_, progress, btnCancel, btnMail, QStringLiteral("error"), this);
    connect(mailing_, &MailingRun::finished, this, &Tfrm_qfcx::remindersFinished);
    connect(btnMail, &QPushButton::clicked, this, [this] { sendReminders(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancelSending(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
}

Tfrm_qfcx::~Tfrm_qfcx() {
    // A run still going is told to stop and waited for: its rows belong to this screen.
    delete mailing_;
}

void Tfrm_qfcx::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    loadyetree();
}

void Tfrm_qfcx::loadyetree() {
    try {
        fillGradeClassTree(ye_tree, session_.database());
    } catch (const DbError& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("错识信息提示！"), MsgIcon::Error);
    }
}

void Tfrm_qfcx::treeClicked(QTreeWidgetItem* item) {
    if (!item || sending()) return;
    showqfxx(treeLevel(item) == 0 ? Scope::Grade : Scope::Class, item->text(0));
}

void Tfrm_qfcx::showqfxx(Scope scope, const QString& name) {
    WaitIndicator wait(window(), QStringLiteral("欠费数据统计中，请稍后"), 6);
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(7);
    grid->setHorizontalHeaderLabels(kHeaders);
    QFont f = grid->font();
    f.setPointSize(10);
    grid->setFont(f);
    rows_.clear();
    try {
        Session& a = session_;
        rows_ = arrearsList(a.database(), a.settings(), scope, name, a.public_datetime.date());
    } catch (const DbError& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("错识信息提示！"), MsgIcon::Error);
    }
    grid->setRowCount(rows_.size());
    for (int r = 0; r < rows_.size(); ++r) {
        const ArrearsRow& row = rows_[r];
        const QStringList cells{QString::number(r + 1), row.xm, QString::number(row.attended), row.total, row.items,
                                QString(), row.email};
        for (int c = 0; c < cells.size(); ++c) grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    widths_->beginSizing();
    grid->resizeColumnsToContents();
    for (int c = 0; c < 6; ++c) grid->setColumnWidth(c, grid->columnWidth(c) + 30);
    widths_->apply();
    widths_->endSizing();
    // The parents' addresses are kept for the mailing only: never shown,
    // printed or exported.
    grid->setColumnHidden(6, true);
}

void Tfrm_qfcx::printList() {
    const QTreeWidgetItem* node = ye_tree->currentItem();
    const QString title = session_.dwmc + (node ? node->text(0) : QString()) +
                          session_.today().toString(QStringLiteral("yyyy年M月")) + QStringLiteral("欠费明细表");
    previewGrid(session_.messenger(), grid, title, 12, this);
}

QString Tfrm_qfcx::exportList() { return exportGridToXls(session_, grid, QStringLiteral("(欠费情况表)"), this); }

void Tfrm_qfcx::sendReminders() {
    if (sending()) return;
    QString error, caption;
    const std::optional<SmtpAccount> account = reminderAccount(session_.settings(), &error, &caption);
    if (!account) {
        showMessage(session_.messenger(), error, caption, MsgIcon::Error);
        return;
    }
    for (int r = 0; r < grid->rowCount(); ++r)
        if (QTableWidgetItem* it = grid->item(r, 5)) it->setText(QString());
    mailing_->start(*account, reminderMessages(rows_, account->user, session_.now()),
                    [this](int i, const ReminderOutcome& o) -> QString {
                        QTableWidgetItem* it = grid->item(i, 5);
                        if (!it) return QString();
                        it->setText(reminderStatusText(o.status));
                        if (o.status != ReminderStatus::Sent) it->setForeground(Qt::red);
                        if (o.status != ReminderStatus::Failed) return QString();
                        return grid->item(i, 1)->text() + QStringLiteral("：") + o.error;
                    });
}

bool Tfrm_qfcx::sending() const { return mailing_->running(); }

void Tfrm_qfcx::cancelSending() { mailing_->cancel(); }

void Tfrm_qfcx::closeScreen() {
    cancelSending();
    xm::closeScreen(this);
}

}  // namespace xm
