#include "notices/ui/frm_jftzd.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "kit/mailingrun.h"
#include "children/grades.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "common/xls.h"
#include "db/database.h"
#include "deposits/deposits.h"
#include "notices/noticeprint.h"
#include "kit/reportprint.h"
#include "reports/arrears.h"

namespace xm {

namespace {

const QStringList kNoticeHeaders = {QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"),
                                    QStringLiteral("班级"), QStringLiteral("本月应缴"), QStringLiteral("往月未缴"),
                                    QStringLiteral("合计应缴"), QStringLiteral("邮件发送情况")};
const QStringList kStatementHeaders = {QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"),
                                       QStringLiteral("班级"), QStringLiteral("缴费笔数"), QStringLiteral("押金记录"),
                                       QStringLiteral("全年合计"), QStringLiteral("邮件发送情况")};
constexpr int kStatusColumn = 7;

}  // namespace

Tfrm_jftzd::Tfrm_jftzd(Session& session, QWidget* parent, const QString& xh) : QDialog(parent), session_(session), xh_(xh.trimmed()) {
    setWindowTitle(QStringLiteral("缴费通知单与缴费证明"));
    setObjectName(QStringLiteral("frm_jftzd"));
    resize(900, 560);

    cbKind = new QComboBox(this);
    cbKind->addItems({QStringLiteral("缴费通知单"), QStringLiteral("年度缴费证明")});
    const QDate working = session_.public_datetime.date().isValid() ? session_.public_datetime.date() : session_.today();
    month = new QDateEdit(QDate(working.year(), working.month(), 1), this);
    month->setDisplayFormat(QStringLiteral("yyyy年M月"));
    year = new QSpinBox(this);
    year->setRange(2000, 2100);
    year->setValue(session_.today().year());
    year->setSuffix(QStringLiteral("年度"));
    cbScope = new QComboBox(this);
    cbScope->addItems({QStringLiteral("全园"), QStringLiteral("年级"), QStringLiteral("班级")});
    cbName = new QComboBox(this);
    cbName->setMinimumWidth(120);
    cbPerPage = new QComboBox(this);
    cbPerPage->addItems({QStringLiteral("每页 2 份"), QStringLiteral("每页 4 份")});
    chkPaid = new QCheckBox(QStringLiteral("包括本月已缴清的幼儿"), this);
    lblChild = new QLabel(this);
    btnQuery = new QPushButton(QStringLiteral("查询"), this);

    auto* choices = new QHBoxLayout;
    choices->addWidget(cbKind);
    choices->addWidget(month);
    choices->addWidget(year);
    choices->addWidget(lblChild);
    choices->addWidget(cbScope);
    choices->addWidget(cbName);
    choices->addWidget(cbPerPage);
    choices->addWidget(chkPaid);
    choices->addWidget(btnQuery);
    choices->addStretch(1);

    grid = readOnlyGrid(this, QStringLiteral("grid"));
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("jftzdgrid"));

    btnPreview = new QPushButton(QStringLiteral("预览打印"), this);
    btnPdf = new QPushButton(QStringLiteral("保存PDF"), this);
    btnExport = new QPushButton(QStringLiteral("导出表格"), this);
    btnMail = new QPushButton(QStringLiteral("发送邮件"), this);
    progress = new QProgressBar(this);
    progress->setVisible(false);
    progress->setMinimumWidth(200);
    btnCancel = new QPushButton(QStringLiteral("取消发送"), this);
    btnCancel->setVisible(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(btnPreview), static_cast<QWidget*>(btnPdf),
                       static_cast<QWidget*>(btnExport), static_cast<QWidget*>(btnMail),
                       static_cast<QWidget*>(progress), static_cast<QWidget*>(btnCancel)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* root = new QVBoxLayout(this);
    root->addLayout(choices);
    root->addWidget(grid, 1);
    root->addLayout(buttons);

    if (!xh_.isEmpty()) {
        // One child: the papers of the child shown on the fee screen.
        cbScope->setVisible(false);
        cbName->setVisible(false);
        chkPaid->setChecked(true);
        try {
            if (const auto c = notices::childByXh(session_.database(), xh_))
                lblChild->setText(QStringLiteral("%1（%2）").arg(c->xm, c->xh));
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
        }
    } else {
        lblChild->setVisible(false);
        fillNames();
    }

    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] {
        updateControls();
        refresh();
    });
    connect(cbScope, &QComboBox::currentIndexChanged, this, [this] { fillNames(); });
    connect(btnQuery, &QPushButton::clicked, this, &Tfrm_jftzd::refresh);
    connect(btnPreview, &QPushButton::clicked, this, &Tfrm_jftzd::previewPapers);
    connect(btnPdf, &QPushButton::clicked, this, [this] { savePdf(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportSheet(); });
    mailing_ = new MailingRun(session_, progress, btnCancel, btnMail, QStringLiteral("错误"), this);
    connect(mailing_, &MailingRun::finished, this, &Tfrm_jftzd::mailsFinished);
    connect(btnMail, &QPushButton::clicked, this, &Tfrm_jftzd::sendMails);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_jftzd::cancelSending);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    updateControls();
    if (!xh_.isEmpty()) refresh();
}

Tfrm_jftzd::~Tfrm_jftzd() {
    // A run still going is told to stop and waited for before the rows it
    // reports into go.
    delete mailing_;
}

void Tfrm_jftzd::closeEvent(QCloseEvent* e) {
    cancelSending();
    QDialog::closeEvent(e);
}

Tfrm_jftzd::Kind Tfrm_jftzd::kind() const { return cbKind->currentIndex() == 1 ? Statements : Notices; }
void Tfrm_jftzd::setKind(Kind k) { cbKind->setCurrentIndex(k == Statements ? 1 : 0); }

notices::Selection Tfrm_jftzd::selection() const {
    if (!xh_.isEmpty()) return {notices::Scope::Child, xh_};
    switch (cbScope->currentIndex()) {
    case 1: return {notices::Scope::Grade, cbName->currentText()};
    case 2: return {notices::Scope::Class, cbName->currentText()};
    default: return {notices::Scope::All, {}};
    }
}

void Tfrm_jftzd::fillNames() {
    cbName->clear();
    const int scope = cbScope->currentIndex();
    cbName->setEnabled(scope != 0);
    if (scope == 0) return;
    try {
        Database& db = session_.database();
        if (scope == 2) {
            cbName->addItems(children::classNames(db));
        } else {
            QStringList grades = children::gradeNames(db);
            grades.sort();  // offered in name order
            cbName->addItems(grades);
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_jftzd::updateControls() {
    const bool n = kind() == Notices;
    month->setVisible(n);
    cbPerPage->setVisible(n);
    chkPaid->setVisible(n);
    btnExport->setVisible(n);
    year->setVisible(!n);
}

QString Tfrm_jftzd::title() const {
    if (kind() == Notices)
        return QStringLiteral("%1年%2月缴费通知单").arg(month->date().year()).arg(month->date().month());
    return QStringLiteral("%1年度缴费证明").arg(year->value());
}

void Tfrm_jftzd::refresh() {
    if (sending()) return;
    notices_.clear();
    statements_.clear();
    Session& a = session_;
    try {
        if (kind() == Notices) {
            notices_ = notices::buildNotices(a.database(), a.settings(), selection(), month->date().year(),
                                             month->date().month(), chkPaid->isChecked());
        } else {
            for (const notices::ChildInfo& c : notices::childrenOf(a.database(), selection()))
                statements_ << notices::statementFor(a.database(), c, year->value());
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    const bool n = kind() == Notices;
    grid->clear();
    grid->setColumnCount(kNoticeHeaders.size());
    grid->setHorizontalHeaderLabels(n ? kNoticeHeaders : kStatementHeaders);
    const int rows = n ? notices_.size() : statements_.size();
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        if (n) {
            const notices::Notice& x = notices_[r];
            cells = {QString::number(r + 1), x.child.xh, x.child.xm, x.child.bj,
                     x.settled ? QStringLiteral("已缴清") : x.due.toPlain(), x.earlierTotal.toPlain(),
                     x.total().toPlain(), QString()};
        } else {
            const notices::Statement& s = statements_[r];
            cells = {QString::number(r + 1), s.child.xh, s.child.xm, s.child.bj, QString::number(s.count()),
                     QString::number(s.deposits.size()), s.total.toPlain(), QString()};
        }
        for (int c = 0; c < cells.size(); ++c) grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    widths_->beginSizing();
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    widths_->apply();
    widths_->endSizing();
}

void Tfrm_jftzd::previewPapers() {
    Session& a = session_;
    const notices::Letterhead head = notices::letterheadFrom(a.database(), a.settings(), a.path);
    QString error;
    if (kind() == Notices) {
        report::Report sheets;
        if (!notices::noticeSheets(notices_, head, cbPerPage->currentIndex() == 1 ? 4 : 2, a.folders(), session_.today(),
                                   &sheets, &error)) {
            showMessage(session_.messenger(), error, QStringLiteral("操作提示"));
            return;
        }
        report::preview(session_.messenger(), {&sheets}, title(), this);
        return;
    }
    QVector<std::shared_ptr<report::Report>> reports;
    if (!notices::statementReports(statements_, head, a.folders(), session_.today(), &reports, &error)) {
        showMessage(session_.messenger(), error, QStringLiteral("操作提示"));
        return;
    }
    QVector<const report::Report*> list;
    for (const auto& r : reports) list << r.get();
    report::preview(session_.messenger(), list, title(), this);
}

bool Tfrm_jftzd::writePdf(const QString& file) {
    Session& a = session_;
    const notices::Letterhead head = notices::letterheadFrom(a.database(), a.settings(), a.path);
    QString error;
    bool ok = false;
    if (kind() == Notices) {
        report::Report sheets;
        ok = notices::noticeSheets(notices_, head, cbPerPage->currentIndex() == 1 ? 4 : 2, a.folders(), session_.today(),
                                   &sheets, &error) &&
             notices::writePdfSafely({&sheets}, file, &error);
    } else {
        QVector<std::shared_ptr<report::Report>> reports;
        ok = notices::statementReports(statements_, head, a.folders(), session_.today(), &reports, &error);
        if (ok) {
            QVector<const report::Report*> list;
            for (const auto& r : reports) list << r.get();
            ok = notices::writePdfSafely(list, file, &error);
        }
    }
    if (!ok) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    return ok;
}

QString Tfrm_jftzd::savePdf() {
    if (kind() == Notices ? notices_.isEmpty() : statements_.isEmpty()) {
        showMessage(session_.messenger(), kind() == Notices ? QStringLiteral("没有需要打印的缴费通知单。") : QStringLiteral("没有需要打印的缴费证明。"),
                    QStringLiteral("操作提示"));
        return {};
    }
    const QString file = askSaveFileName(session_, this, session_.dwmc + title() + QStringLiteral(".pdf"), QStringLiteral("*.pdf"));
    if (file.isEmpty() || !writePdf(file)) return {};
    showMessage(session_.messenger(), QStringLiteral("已保存：") + file, QStringLiteral("信息提示"));
    return file;
}

QString Tfrm_jftzd::exportSheet() {
    if (notices_.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("没有需要导出的缴费通知单。"), QStringLiteral("操作提示"));
        return {};
    }
    const QString file = askSaveFileName(session_, this, session_.dwmc + title() + QStringLiteral(".xls"), QStringLiteral("*.xls"));
    if (file.isEmpty()) return {};
    QString error;
    if (!notices::noticeSheet(notices_).save(file, &error)) {
        showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }
    showMessage(session_.messenger(), QStringLiteral("导出成功！"), QStringLiteral("信息提示"));
    return file;
}

void Tfrm_jftzd::sendMails() {
    if (sending()) return;
    Session& a = session_;
    const int rows = kind() == Notices ? notices_.size() : statements_.size();
    if (rows == 0) {
        showMessage(session_.messenger(), QStringLiteral("列表中没有幼儿。"), QStringLiteral("操作提示"));
        return;
    }
    QString error, caption;
    const std::optional<SmtpAccount> account = reports::reminderAccount(a.settings(), &error, &caption);
    if (!account) {
        showMessage(session_.messenger(), error, caption, MsgIcon::Error);
        return;
    }
    const notices::Letterhead head = notices::letterheadFrom(a.database(), a.settings(), a.path);
    const QDate today = session_.today();
    QVector<MailMessage> messages;
    for (const notices::Notice& n : notices_) messages << notices::noticeMail(n, head, account->user, today);
    for (const notices::Statement& s : statements_) messages << notices::statementMail(s, head, account->user, today);
    for (MailMessage& m : messages) m.date = session_.now();

    for (int r = 0; r < grid->rowCount(); ++r)
        if (QTableWidgetItem* it = grid->item(r, kStatusColumn)) it->setText(QString());
    mailing_->start(*account, messages, [this](int i, const notices::MailOutcome& o) -> QString {
        QTableWidgetItem* it = grid->item(i, kStatusColumn);
        if (!it) return QString();
        it->setText(notices::mailStatusText(o.status));
        if (o.status != notices::MailStatus::Sent) it->setForeground(Qt::red);
        if (o.status != notices::MailStatus::Failed) return QString();
        return grid->item(i, 2)->text() + QStringLiteral("：") + o.error;
    });
}

bool Tfrm_jftzd::sending() const { return mailing_->running(); }

void Tfrm_jftzd::cancelSending() { mailing_->cancel(); }

}  // namespace xm
