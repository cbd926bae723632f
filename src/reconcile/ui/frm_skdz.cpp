#include "reconcile/ui/frm_skdz.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "common/messages.h"
#include "db/database.h"
#include "fees/receipt.h"
#include "fees/receiptmail.h"
#include "kit/frm_findye.h"
#include "kit/gridtools.h"
#include "kit/listtools.h"
#include "kit/mailingrun.h"
#include "kit/uiutil.h"
#include "reconcile/ui/frm_dzgs.h"
#include "report/report.h"
#include "reports/arrears.h"
#include "services/session.h"

namespace xm {

namespace {

const QString kInfo = QStringLiteral("信息提示");
const QString kHint = QStringLiteral("操作提示");
const QString kError = QStringLiteral("错误");

QString yuan(Money m) { return m.toPlain() + QStringLiteral("元"); }

QString timeText(const QDateTime& t) {
    return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd")) : t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

const QStringList kHeaders = {QStringLiteral("记录"), QStringLiteral("行号"), QStringLiteral("日期"),
                              QStringLiteral("付款人"), QStringLiteral("金额"), QStringLiteral("备注"),
                              QStringLiteral("幼儿"), QStringLiteral("班级"), QStringLiteral("月份"),
                              QStringLiteral("应收"), QStringLiteral("核对结果"), QStringLiteral("原因"),
                              QStringLiteral("记录情况")};
const QStringList kApartHeaders = {QStringLiteral("行号"), QStringLiteral("日期"), QStringLiteral("类别"),
                                   QStringLiteral("对方"), QStringLiteral("金额"), QStringLiteral("备注"),
                                   QStringLiteral("说明"), QStringLiteral("交易号")};

QColor kindColor(reconcile::MatchKind k) {
    switch (k) {
    case reconcile::MatchKind::Exact: return QColor(0xd8, 0xf0, 0xd8);
    case reconcile::MatchKind::Suggested: return QColor(0xff, 0xf1, 0xc2);
    case reconcile::MatchKind::Done: return QColor(0xe4, 0xe4, 0xe4);
    case reconcile::MatchKind::Unmatched: break;
    }
    return {};
}

}  // namespace

Tfrm_skdz::Tfrm_skdz(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("收款对账"));
    setObjectName(QStringLiteral("frm_skdz"));
    resize(1100, 620);

    btnOpen = new QPushButton(QStringLiteral("打开对账单…"), this);
    btnOpen->setToolTip(QStringLiteral("微信支付、支付宝的账单明细，或银行对账单（CSV、Excel）"));
    lblFile = new QLabel(QStringLiteral("（没有打开对账单）"), this);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cbFormat = new QComboBox(this);
    cbFormat->setMinimumWidth(160);
    cbFormat->setToolTip(QStringLiteral("微信、支付宝的账单自动识别；银行对账单请选择它的格式"));
    btnLayouts = new QPushButton(QStringLiteral("格式设置…"), this);
    btnLayouts->setToolTip(QStringLiteral("设置银行对账单的日期、金额、付款人、备注、交易号所在的列"));
    btnRematch = new QPushButton(QStringLiteral("重新核对"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(btnOpen);
    top->addWidget(lblFile, 1);
    top->addWidget(new QLabel(QStringLiteral("格式："), this));
    top->addWidget(cbFormat);
    top->addWidget(btnLayouts);
    top->addWidget(btnRematch);

    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);

    grid = readOnlyGrid(this, QStringLiteral("skdzgrid"), kHeaders);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    widths_ = new WidthMemory(grid, session_.ini.get(), QStringLiteral("skdzgrid"));
    widths_->setDefaults({40, 44, 116, 90, 76, 150, 64, 64, 76, 70, 80, 420, 200});
    apartGrid = readOnlyGrid(this, QStringLiteral("skdzapart"), kApartHeaders);
    tabs = new QTabWidget(this);
    tabs->addTab(grid, QStringLiteral("收入明细"));
    tabs->addTab(apartGrid, QStringLiteral("其他款项"));

    btnAssign = new QPushButton(QStringLiteral("指定幼儿…"), this);
    btnAssign->setToolTip(QStringLiteral("把选中的一笔收款指定给一名幼儿的某个月份"));
    btnRecord = new QPushButton(QStringLiteral("记录所选"), this);
    btnRecord->setToolTip(QStringLiteral("把打勾的收款记为缴费（与收费界面相同），然后可打印、保存或发送收据"));
    progress = new QProgressBar(this);
    progress->setVisible(false);
    progress->setMinimumWidth(200);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setVisible(false);
    btnPrint = new QPushButton(QStringLiteral("打印收据"), this);
    btnPdf = new QPushButton(QStringLiteral("保存PDF"), this);
    btnMail = new QPushButton(QStringLiteral("发送邮件"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {btnOpen, btnLayouts, btnRematch, btnAssign, btnRecord, btnCancel, btnPrint, btnPdf, btnMail, btnClose})
        b->setAutoDefault(false);
    bottom->addWidget(btnAssign);
    bottom->addWidget(btnRecord);
    bottom->addWidget(progress);
    bottom->addWidget(btnCancel);
    bottom->addSpacing(16);
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnPdf);
    bottom->addWidget(btnMail);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(lblSummary);
    root->addWidget(tabs, 1);
    root->addLayout(bottom);

    fillFormats();
    mailing_ = new MailingRun(session_, progress, btnCancel, btnMail, kError, this);
    connect(mailing_, &MailingRun::finished, this, [this] {
        updateControls();
        emit mailsFinished();
    });

    connect(btnOpen, &QPushButton::clicked, this, &Tfrm_skdz::chooseFile);
    connect(btnLayouts, &QPushButton::clicked, this, [this] { editLayouts(); });
    connect(btnRematch, &QPushButton::clicked, this, &Tfrm_skdz::rematch);
    connect(cbFormat, &QComboBox::activated, this, [this] {
        if (!file_.isEmpty()) openStatement(file_);
    });
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (filling_ || it->column() != Tick) return;
        setTicked(it->row(), it->checkState() == Qt::Checked);
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { updateControls(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != Tick && row >= 0 && row < rec_.matches.size() && rec_.matches[row].kind == reconcile::MatchKind::Unmatched)
            assignCurrent();
    });
    connect(btnAssign, &QPushButton::clicked, this, &Tfrm_skdz::assignCurrent);
    connect(btnRecord, &QPushButton::clicked, this, &Tfrm_skdz::startRecording);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_skdz::cancel);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrm_skdz::printReceipts);
    connect(btnPdf, &QPushButton::clicked, this, [this] { saveReceiptsPdf(); });
    connect(btnMail, &QPushButton::clicked, this, &Tfrm_skdz::mailReceipts);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    showStatement();
}

Tfrm_skdz::~Tfrm_skdz() {
    // A run still going is told to stop and waited for before what it
    // reports into goes.
    if (thread_) {
        cancel_->store(true);
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    delete mailing_;
}

void Tfrm_skdz::closeEvent(QCloseEvent* e) {
    if (thread_) {
        // The line being recorded is finished, the others are left.
        cancel_->store(true);
        thread_->wait();
        finishRecording();
    }
    cancel();
    QDialog::closeEvent(e);
}

bool Tfrm_skdz::busy() const { return thread_ || printing_ || mailing_->running(); }

void Tfrm_skdz::fillFormats(const QString& select) {
    const QString current = select.isEmpty() ? cbFormat->currentData().toString() : select;
    cbFormat->clear();
    cbFormat->addItem(QStringLiteral("自动识别（微信、支付宝）"), QString());
    try {
        for (const reconcile::ColumnLayout& l : reconcile::savedLayouts(session_.database())) cbFormat->addItem(l.name, l.name);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    const int i = cbFormat->findData(current);
    cbFormat->setCurrentIndex(i < 0 ? 0 : i);
}

const reconcile::ColumnLayout* Tfrm_skdz::chosenLayout() {
    layout_.reset();
    const QString name = cbFormat->currentData().toString();
    if (name.isEmpty()) return nullptr;
    try {
        layout_ = reconcile::savedLayout(session_.database(), name);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    return layout_ ? &*layout_ : nullptr;
}

void Tfrm_skdz::chooseFile() {
    if (busy()) return;
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("请选择对账单文件"), QString(),
                                                   QStringLiteral("对账单 (*.csv *.txt *.xls *.xlsx);;所有文件 (*)"));
    if (!f.isEmpty()) openStatement(f);
}

bool Tfrm_skdz::openStatement(const QString& file) {
    if (busy()) return false;
    if (file != file_) {
        outcomes_.clear();
        recorded_.clear();
        childOf_.clear();
    }
    file_ = file;
    lblFile->setText(QFileInfo(file).fileName());
    lblFile->setToolTip(QDir::toNativeSeparators(file));
    rec_ = {};
    rows_ = {};
    try {
        rows_ = reconcile::readStatementRows(file);
        const reconcile::ColumnLayout* layout = chosenLayout();
        if (!layout && reconcile::detectSource(rows_) == reconcile::Source::Other) {
            showStatement();
            // A bank's statement: its layout is chosen, or set up now.
            if (askQuestion(session_.messenger(),
                            QStringLiteral("这个文件不是微信支付或支付宝的账单明细。\n如果是银行对账单，请在“格式”中选择它的格式；"
                                           "还没有设置过的，是否现在设置这个银行对账单的格式？"),
                            QStringLiteral("询问")))
                return editLayouts();
            return false;
        }
        rec_ = reconcile::matchStatement(session_.database(), session_.settings(), reconcile::readStatement(rows_, layout));
    } catch (const reconcile::StatementError& e) {
        showStatement();
        showMessage(session_.messenger(), e.message(), kHint, MsgIcon::Warning);
        return false;
    } catch (const DbError& e) {
        showStatement();
        dbFailed(session_.messenger(), e);
        return false;
    }
    showStatement();
    return true;
}

void Tfrm_skdz::rematch() {
    if (!file_.isEmpty()) openStatement(file_);
}

int Tfrm_skdz::rowOfLine(int line) const {
    for (int i = 0; i < rec_.matches.size(); ++i)
        if (rec_.matches[i].line == line) return i;
    return -1;
}

void Tfrm_skdz::showStatement() {
    filling_ = true;
    grid->setRowCount(int(rec_.matches.size()));
    for (int r = 0; r < rec_.matches.size(); ++r) showRow(r);
    apartGrid->setRowCount(int(rec_.apart.size()));
    for (int r = 0; r < rec_.apart.size(); ++r) {
        const reconcile::StatementLine& l = rec_.statement.lines[rec_.apart[r]];
        const QStringList cells = {QString::number(l.row), timeText(l.time), reconcile::lineKindText(l.kind), l.payer,
                                   l.amount.toFixed(2), l.remark.isEmpty() ? l.item : l.remark, l.note,
                                   l.number.startsWith(QLatin1Char('#')) ? QString() : l.number};
        for (int c = 0; c < cells.size(); ++c) apartGrid->setItem(r, c, readOnlyItem(cells[c]));
    }
    filling_ = false;
    tabs->setTabText(1, QStringLiteral("其他款项（%1）").arg(rec_.apart.size()));
    tabs->setTabText(0, QStringLiteral("收入明细（%1）").arg(rec_.matches.size()));
    widths_->beginSizing();
    widths_->apply();
    widths_->endSizing();
    apartGrid->resizeColumnsToContents();
    showSummary();
    updateControls();
}

void Tfrm_skdz::showRow(int row) {
    const bool wasFilling = filling_;
    filling_ = true;
    const reconcile::LineMatch& m = rec_.matches[row];
    const reconcile::StatementLine& l = rec_.lineOf(m);
    auto* tick = new QTableWidgetItem;
    if (m.kind == reconcile::MatchKind::Done) {
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setText(QStringLiteral("已记"));
    } else {
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(m.ticked ? Qt::Checked : Qt::Unchecked);
    }
    grid->setItem(row, Tick, tick);
    QString kind = reconcile::matchKindText(m.kind);
    if (m.ticked && m.asDiscount) kind += QStringLiteral("（优惠）");
    const auto o = outcomes_.constFind(m.line);
    const QStringList cells = {
        QString(),
        QString::number(l.row),
        timeText(l.time),
        l.payer,
        l.amount.toFixed(2),
        l.remark.isEmpty() ? l.item : l.remark,
        m.xm.isEmpty() ? m.xh : m.xm,
        m.bj,
        m.month.isValid() ? QStringLiteral("%1年%2月").arg(m.month.year()).arg(m.month.month()) : QString(),
        m.due > Money() && m.kind != reconcile::MatchKind::Done ? m.due.toFixed(2) : QString(),
        kind,
        m.reason,
        o == outcomes_.constEnd() ? QString()
                                  : reconcile::outcomeText(o->kind) +
                                        (o->kind == reconcile::RecordOutcome::Recorded ? QStringLiteral("，小票号") + o->lsh
                                                                                       : QStringLiteral("：") + o->message),
    };
    const QColor color = kindColor(m.kind);
    for (int c = Line; c < kColumns; ++c) {
        QTableWidgetItem* it = readOnlyItem(cells[c]);
        if (c == Amount || c == Due) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == Kind && color.isValid()) it->setBackground(color);
        if (c == Reason || c == Outcome || c == Remark) it->setToolTip(cells[c]);
        if (m.kind == reconcile::MatchKind::Done) it->setForeground(Qt::darkGray);
        if (c == Outcome && o != outcomes_.constEnd() && o->kind != reconcile::RecordOutcome::Recorded)
            it->setForeground(Qt::red);
        grid->setItem(row, c, it);
    }
    filling_ = wasFilling;
}

void Tfrm_skdz::showSummary() {
    using reconcile::MatchKind;
    if (file_.isEmpty()) {
        lblSummary->setText(QStringLiteral("请打开从微信支付、支付宝或银行下载的对账单。"));
        return;
    }
    int ticked = 0;
    Money tickedTotal;
    for (const reconcile::LineMatch& m : rec_.matches)
        if (m.ticked && m.kind != MatchKind::Done) {
            ++ticked;
            tickedTotal += rec_.lineOf(m).amount;
        }
    Money received;
    for (const reconcile::LineMatch& m : rec_.matches) received += rec_.lineOf(m).amount;
    lblSummary->setText(
        QStringLiteral("%1：收入%2笔，合计%3；相符%4笔，建议%5笔，未匹配%6笔，已记录%7笔；其他款项%8笔（退款、手续费、支出）。"
                       "已勾选%9笔，合计%10。")
            .arg(rec_.statement.format.isEmpty() ? QStringLiteral("对账单") : rec_.statement.format)
            .arg(rec_.matches.size())
            .arg(yuan(received))
            .arg(rec_.count(MatchKind::Exact))
            .arg(rec_.count(MatchKind::Suggested))
            .arg(rec_.count(MatchKind::Unmatched))
            .arg(rec_.count(MatchKind::Done))
            .arg(rec_.apart.size())
            .arg(ticked)
            .arg(yuan(tickedTotal)));
}

void Tfrm_skdz::updateControls() {
    const bool b = busy();
    bool anyTicked = false;
    for (const reconcile::LineMatch& m : rec_.matches) anyTicked = anyTicked || (m.ticked && m.kind != reconcile::MatchKind::Done);
    const int row = grid->currentRow();
    const bool assignable = row >= 0 && row < rec_.matches.size() && rec_.matches[row].kind != reconcile::MatchKind::Done;
    for (QWidget* w : {static_cast<QWidget*>(btnOpen), static_cast<QWidget*>(cbFormat), static_cast<QWidget*>(btnLayouts),
                       static_cast<QWidget*>(btnRematch)})
        w->setEnabled(!b);
    btnRematch->setEnabled(!b && !file_.isEmpty());
    grid->setEnabled(!b);
    btnAssign->setEnabled(!b && assignable);
    btnRecord->setEnabled(!b && anyTicked);
    const bool receipts = !b && !recorded_.isEmpty();
    btnPrint->setEnabled(receipts && session_.receiptPrinter != nullptr);
    btnPdf->setEnabled(receipts);
    btnMail->setEnabled(receipts);
    btnClose->setEnabled(!thread_);
}

void Tfrm_skdz::setTicked(int row, bool on) {
    if (row < 0 || row >= rec_.matches.size() || busy()) return;
    reconcile::LineMatch& m = rec_.matches[row];
    const reconcile::StatementLine& l = rec_.lineOf(m);
    if (on && m.kind == reconcile::MatchKind::Done) on = false;
    if (on && !m.recordable(l.amount)) {
        showMessage(session_.messenger(), QStringLiteral("这笔收款不能记录：") + m.reason, kHint);
        on = false;
    } else if (on && l.amount < m.due && !m.asDiscount) {
        on = askQuestion(session_.messenger(),
                         QStringLiteral("收款%1少于%2%3年%4月的应收%5。\n是否把差额%6按优惠收取（与收费界面的优惠相同）？")
                             .arg(yuan(l.amount), m.xm)
                             .arg(m.month.year())
                             .arg(m.month.month())
                             .arg(yuan(m.due), yuan(m.due - l.amount)),
                         QStringLiteral("询问"));
        m.asDiscount = on;
    }
    if (!on) m.asDiscount = false;
    m.ticked = on;
    showRow(row);
    showSummary();
    updateControls();
}

bool Tfrm_skdz::assignRow(int row, const QString& xh, const QDate& month) {
    if (row < 0 || row >= rec_.matches.size() || busy()) return false;
    if (rec_.matches[row].kind == reconcile::MatchKind::Done) {
        showMessage(session_.messenger(), QStringLiteral("这笔收款已经记录过了。"), kHint);
        return false;
    }
    try {
        rec_.matches[row] = reconcile::assignByHand(session_.database(), session_.settings(), rec_.statement,
                                                    rec_.matches[row].line, xh, month);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    showRow(row);
    showSummary();
    updateControls();
    if (rec_.matches[row].kind == reconcile::MatchKind::Unmatched) {
        showMessage(session_.messenger(), rec_.matches[row].reason, kHint);
        return false;
    }
    return true;
}

void Tfrm_skdz::assignCurrent() {
    const int row = grid->currentRow();
    if (row < 0 || row >= rec_.matches.size()) {
        showMessage(session_.messenger(), QStringLiteral("请先选择一笔收款。"), kHint);
        return;
    }
    if (rec_.matches[row].kind == reconcile::MatchKind::Done) {
        showMessage(session_.messenger(), QStringLiteral("这笔收款已经记录过了。"), kHint);
        return;
    }
    Tfrm_findye picker(session_.messenger(), session_.database(), session_.ini.get(), this);
    if (runModal(session_, picker) != QDialog::Accepted || picker.picked().xh.trimmed().isEmpty()) return;
    // The month: the one matched, else the month of the line's date.
    const reconcile::LineMatch& m = rec_.matches[row];
    const QDate start = m.month.isValid() ? m.month : rec_.lineOf(m).time.date();
    QDialog ask(this);
    ask.setWindowTitle(QStringLiteral("缴费月份"));
    auto* month = new QDateEdit(QDate(start.year(), start.month(), 1), &ask);
    month->setDisplayFormat(QStringLiteral("yyyy年M月"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    auto* lay = new QVBoxLayout(&ask);
    lay->addWidget(new QLabel(QStringLiteral("%1的这笔收款缴的是哪个月的费用？").arg(picker.picked().xm), &ask));
    lay->addWidget(month);
    lay->addWidget(buttons);
    if (runModal(session_, ask) != QDialog::Accepted) return;
    assignRow(row, picker.picked().xh, month->date());
}

bool Tfrm_skdz::editLayouts() {
    if (busy()) return false;
    Tfrm_dzgs d(session_, this, rows_);
    runModal(session_, d);
    fillFormats(d.savedName());
    return !d.savedName().isEmpty() && !file_.isEmpty() && openStatement(file_);
}

void Tfrm_skdz::startRecording() {
    if (busy()) return;
    QVector<int> rows;
    Money total;
    for (int i = 0; i < rec_.matches.size(); ++i) {
        const reconcile::LineMatch& m = rec_.matches[i];
        if (!m.ticked || m.kind == reconcile::MatchKind::Done) continue;
        rows << i;
        total += rec_.lineOf(m).amount;
    }
    if (rows.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请先勾选要记录的收款。"), kHint);
        return;
    }
    if (!askQuestion(session_.messenger(),
                     QStringLiteral("确定把勾选的%1笔收款（合计%2）记为缴费（缴费方式：%3）吗？")
                         .arg(rows.size())
                         .arg(yuan(total), rec_.statement.way),
                     QStringLiteral("询问")))
        return;
    // The payments are written away from this window's thread, on a
    // connection of the worker's own to the same database: a connection
    // serves one thread at a time, and this window (and the others of the
    // program) go on using the session's meanwhile. Each payment is its own
    // transaction, so the file or the server keeps the two apart.
    try {
        worker_ = reconcile::workerSession(session_);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    running_ = rows;
    results_ = std::make_shared<QVector<reconcile::RecordOutcome>>();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    progress->setRange(0, int(rows.size()));
    progress->setValue(0);
    progress->setVisible(true);
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);
    QPointer<Tfrm_skdz> self(this);
    Session* worker = worker_.get();
    thread_ = QThread::create([self, worker, rec = rec_, which = rows, results = results_, cancel = cancel_] {
        *results = reconcile::recordLines(*worker, rec, which, [self](int i, const reconcile::RecordOutcome&) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, i] {
                if (self) self->progress->setValue(i + 1);
            }, Qt::QueuedConnection);
        }, cancel.get());
    });
    connect(thread_, &QThread::finished, this, [this] { finishRecording(); }, Qt::QueuedConnection);
    updateControls();
    thread_->start();
}

void Tfrm_skdz::finishRecording() {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    worker_.reset();
    const bool cancelled = cancel_ && cancel_->load();
    int done = 0, left = 0;
    Money total;
    QStringList problems;
    for (int i = 0; i < running_.size(); ++i) {
        const reconcile::LineMatch& m = rec_.matches[running_[i]];
        const reconcile::RecordOutcome o = i < results_->size() ? results_->at(i) : reconcile::RecordOutcome{};
        if (o.kind == reconcile::RecordOutcome::Skipped) {
            ++left;
            continue;
        }
        outcomes_.insert(m.line, o);
        if (o.kind == reconcile::RecordOutcome::Recorded) {
            ++done;
            total += rec_.lineOf(m).amount;
            recorded_ << o.lsh;
            childOf_.insert(o.lsh, m.xh);
        } else {
            problems << QStringLiteral("第%1行：%2").arg(rec_.lineOf(m).row).arg(o.message);
        }
    }
    running_.clear();
    progress->setVisible(false);
    btnCancel->setVisible(false);
    if (done > 0) emit session_.paymentsChanged();
    rematch();  // what was recorded now shows as such
    QString text = QStringLiteral("已记录%1笔收款，合计%2。").arg(done).arg(yuan(total));
    if (cancelled && left > 0) text += QStringLiteral("\n已取消，其余%1笔没有记录。").arg(left);
    if (!problems.isEmpty()) {
        constexpr int kShown = 15;
        text += QStringLiteral("\n以下%1笔没有记录：\n").arg(problems.size()) + problems.mid(0, kShown).join(QLatin1Char('\n'));
        if (problems.size() > kShown) text += QStringLiteral("\n…（其余见列表的“记录情况”）");
    }
    if (done > 0) text += QStringLiteral("\n收据可以打印、保存为PDF或发送邮件。");
    showMessage(session_.messenger(), text, kInfo, problems.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
    updateControls();
    emit recordingFinished();
}

void Tfrm_skdz::cancel() {
    if (cancel_) cancel_->store(true);
    mailing_->cancel();
    if (thread_ || printing_) btnCancel->setEnabled(false);
}

QString Tfrm_skdz::receiptsTitle() const { return session_.dwmc + QStringLiteral("收款对账收据"); }

void Tfrm_skdz::printReceipts() {
    if (busy()) return;
    if (recorded_.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("本窗口还没有记录收款。"), kHint);
        return;
    }
    ReceiptPrinter* printer = session_.receiptPrinter.get();
    if (!printer) {
        showMessage(session_.messenger(), QStringLiteral("这台电脑没有可用的收据打印。"), kHint);
        return;
    }
    printing_ = true;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    progress->setRange(0, int(recorded_.size()));
    progress->setValue(0);
    progress->setVisible(true);
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);
    updateControls();
    int printed = 0;
    for (int i = 0; i < recorded_.size() && !cancel_->load(); ++i) {
        if (printer->printReceipt(recorded_[i])) ++printed;
        progress->setValue(i + 1);
        QCoreApplication::processEvents();  // the cancel button and the progress
    }
    printing_ = false;
    progress->setVisible(false);
    btnCancel->setVisible(false);
    updateControls();
    showMessage(session_.messenger(), QStringLiteral("已打印%1笔收款的收据（共%2笔）。").arg(printed).arg(recorded_.size()), kInfo);
}

bool Tfrm_skdz::writeReceiptsPdf(const QString& file) {
    if (recorded_.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("本窗口还没有记录收款。"), kHint);
        return false;
    }
    printing_ = true;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    progress->setRange(0, int(recorded_.size()));
    progress->setValue(0);
    progress->setVisible(true);
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);
    updateControls();
    QVector<ReceiptJob> jobs;
    QString error;
    bool ok = true;
    for (int i = 0; i < recorded_.size() && ok; ++i) {
        ReceiptJob job;
        ok = prepareReceipts(session_, recorded_[i], &job, &error);
        jobs << job;
        progress->setValue(i + 1);
        QCoreApplication::processEvents();
        if (cancel_->load()) {
            ok = false;
            error.clear();
        }
    }
    QVector<const report::Report*> list;
    for (const ReceiptJob& j : jobs)
        for (const report::Report& r : j.receipts) list << &r;
    if (ok && list.isEmpty()) {
        ok = false;
        error = QStringLiteral("没有可打印的收据。");
    }
    if (ok) ok = report::writePdf(list, file, &error);
    printing_ = false;
    progress->setVisible(false);
    btnCancel->setVisible(false);
    updateControls();
    if (!ok && !error.isEmpty()) showMessage(session_.messenger(), error, kError, MsgIcon::Error);
    return ok;
}

QString Tfrm_skdz::saveReceiptsPdf() {
    if (busy()) return {};
    if (recorded_.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("本窗口还没有记录收款。"), kHint);
        return {};
    }
    const QString file = askSaveFileName(session_, this, receiptsTitle() + QStringLiteral(".pdf"), QStringLiteral("*.pdf"));
    if (file.isEmpty() || !writeReceiptsPdf(file)) return {};
    showMessage(session_.messenger(), QStringLiteral("已保存：") + file, kInfo);
    return file;
}

void Tfrm_skdz::mailReceipts() {
    if (busy()) return;
    if (recorded_.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("本窗口还没有记录收款。"), kHint);
        return;
    }
    QString error, caption;
    const std::optional<SmtpAccount> account = reports::reminderAccount(session_.settings(), &error, &caption);
    if (!account) {
        showMessage(session_.messenger(), error, caption, MsgIcon::Error);
        return;
    }
    QVector<MailMessage> messages;
    QStringList mailed, without;
    try {
        for (const QString& lsh : recorded_) {
            const QString xh = childOf_.value(lsh);
            const std::optional<ReceiptMail> mail =
                buildReceiptMail(session_.database(), lsh, xh, session_.public_datetime, session_.dwmc);
            if (!mail) {
                without << lsh;
                continue;
            }
            MailMessage m;
            m.from = account->user;
            m.to = mail->to;
            m.subject = mail->subject;
            m.body = mail->body;
            m.charset = "GB18030";  // as the receipt mail of the fee screen
            m.date = session_.now();
            messages << m;
            mailed << lsh;
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    if (messages.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("这些幼儿的家长都没有登记电子邮件地址。"), kHint);
        return;
    }
    if (!without.isEmpty())
        showMessage(session_.messenger(),
                    QStringLiteral("有%1笔收款的幼儿家长没有登记电子邮件地址，不发送：小票号%2。")
                        .arg(without.size())
                        .arg(without.join(QStringLiteral("、"))),
                    kHint);
    mailing_->start(*account, messages, [this, mailed](int i, const MailOutcome& o) -> QString {
        const QString lsh = mailed.value(i);
        if (o.status != MailStatus::Failed) return {};
        return QStringLiteral("小票号%1：%2").arg(lsh, o.error);
    });
    updateControls();
}

}  // namespace xm
