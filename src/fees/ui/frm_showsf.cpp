#include "fees/ui/frm_showsf.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "kit/columnfit.h"
#include "kit/flowlayout.h"
#include "kit/navigation.h"
#include "common/config.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/confirm.h"
#include "services/head.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "fees/explain.h"
#include "fees/ways.h"
#include "fees/ui/frm_feeexplain.h"
#include "kit/listtools.h"
#include "services/session.h"

namespace xm {

namespace {

QDate workingDate(const Session& s) {
    const QDate d = s.public_datetime.date();
    return d.isValid() ? d : s.today();
}

// Search as you type waits for this pause in typing, so that a name typed
// quickly is looked up once rather than letter by letter.
constexpr int kTypingPauseMs = 150;

}  // namespace

using namespace feegrids;

// ---------------------------------------------------------------- screen

Tfrm_showsf::Tfrm_showsf(Session& session, QWidget* parent)
    : QWidget(parent), session_(session), desk_(session) {
    setWindowTitle(QStringLiteral("收费管理"));
    fresh_ = new ListFreshness(session_, this, [this] { broughtBack(); });

    btnQfmx = button(QStringLiteral("欠费明细"), QStringLiteral("查看本月欠费幼儿"));
    btnClose = button(QStringLiteral("关闭"));
    btnYjgl = button(QStringLiteral("押金管理"));
    btnSftj = button(QStringLiteral("收费统计"));
    btnLssj = button(QStringLiteral("临时收据"));
    btnTzd = button(QStringLiteral("缴费通知单"), QStringLiteral("本幼儿的缴费通知单和年度缴费证明：预览、PDF、电邮"));
    search = new QLineEdit;
    search->setToolTip(QStringLiteral("请输入幼儿姓名首字母快速查找幼儿"));
    search->setPlaceholderText(QStringLiteral("输入幼儿姓名或首字母查找 "));
    chkVoice = new QCheckBox(QStringLiteral("开启语音提示"));
    // The way of payment, from the keyboard too: F2 现金, F3 刷卡, F4 微信,
    // F5 支付宝, F6 银行转账.
    const QStringList ways = paymentWays();
    for (int i = 0; i < ways.size(); ++i)
        wayBoxes << new QCheckBox(QStringLiteral("%1(F%2)").arg(ways[i]).arg(i + 2));
    chkCash = wayBoxes[0];
    chkCard = wayBoxes[1];
    chkHide = new QCheckBox(QStringLiteral("隐藏收费项目"));
    for (QCheckBox* on : {chkVoice, chkCash, chkHide}) on->setChecked(true);

    auto* topBar = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(btnQfmx), static_cast<QWidget*>(btnClose), static_cast<QWidget*>(btnYjgl),
                       static_cast<QWidget*>(btnSftj), static_cast<QWidget*>(btnLssj), static_cast<QWidget*>(btnTzd)})
        topBar->addWidget(w);
    topBar->addStretch(1);
    for (QWidget* w : {chkVoice, chkHide}) topBar->addWidget(w);
    // The search box heads the list it fills, as wide as the list; never
    // narrower than its prompt.
    search->setMinimumWidth(search->fontMetrics().horizontalAdvance(search->placeholderText()) + 24);

    childModel_ = new ChildListModel(session_, this);
    childList = makeChildList(childModel_);

    details = makeDetailsGrid();
    detailsWidths_ = new WidthMemory(details, session_.ini.get(), QStringLiteral("sfmxgrid"));

    xjje = moneyBox(true);
    xjje->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9 ]{0,12}(\\.\\d{0,2})?$")), xjje));
    ysje = moneyBox(false);
    ssje = moneyBox(false);
    zlje = moneyBox(false);
    btnPayPrint = button(QStringLiteral("缴费+打印(&P)"), QStringLiteral("确认缴费并打印小票"));
    btnPayMail = button(QStringLiteral(" 缴费+电邮(&M)"), QStringLiteral("确认缴费、打印小票并电邮缴费单"));
    btnWhy = button(QStringLiteral("为什么是这个金额？"),
                    QStringLiteral("说明所选收费项目的金额是怎样算出来的；没有选中项目时说明整个月的应收金额；可以打印"));
    btnWhy->setEnabled(false);

    // The ways of payment above the money they concern, as many to a row as
    // the width allows.
    auto* waysPanel = new QWidget;
    auto* waysFlow = new FlowLayout(waysPanel);
    for (QCheckBox* box : wayBoxes) waysFlow->addWidget(box);
    detailsGroup = makeDetailsBox(details, btnWhy, {xjje, ysje, ssje, zlje}, {btnPayPrint, btnPayMail}, waysPanel);

    qfjk_grid = makeArrearsGrid();
    arrearsWidths_ = new WidthMemory(qfjk_grid, session_.ini.get(), QStringLiteral("qfjkgrid"));
    arrearsWidths_->apply();
    arrearsGroup = boxed(qfjk_grid, QStringLiteral("欠费情况"));
    arrearsGroup->hide();

    lcjfqkgrid = makeHistoryGrid();
    historyWidths_ = new WidthMemory(lcjfqkgrid, session_.ini.get(), QStringLiteral("lcjfqkgrid"));
    historyWidths_->apply();
    historyGroup = boxed(lcjfqkgrid, QStringLiteral("历次缴费记录"));

    layOutScreen(this, topBar, search, childList, detailsGroup, historyGroup, arrearsGroup);
    showWaysInUse();

    // Typing waits for a pause; a text set by the program is searched at once.
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kTypingPauseMs);
    connect(searchTimer_, &QTimer::timeout, this, &Tfrm_showsf::runSearch);
    connect(search, &QLineEdit::textChanged, this, [this] {
        // Typed (the box's modified flag), not set by setText, which clears it.
        if (search->isModified())
            searchTimer_->start();
        else
            runSearch();
    });
    connect(search, &QLineEdit::returnPressed, this, &Tfrm_showsf::searchEntered);
    search->installEventFilter(this);
    childList->installEventFilter(this);
    for (int i = 0; i < wayBoxes.size(); ++i) {
        QCheckBox* box = wayBoxes[i];
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F2 + i), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // A way the office does not take is not chosen by its key either.
        connect(shortcut, &QShortcut::activated, box, [box] {
            if (!box->isHidden()) box->setChecked(true);
        });
        box->setToolTip(QStringLiteral("%1付款（F%2）").arg(ways[i]).arg(i + 2));
        // The ways exclude each other; all may be off.
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            if (!on) return;
            for (QCheckBox* other : wayBoxes)
                if (other != box) other->setChecked(false);
        });
    }
    connect(xjje, &QLineEdit::returnPressed, this, &Tfrm_showsf::cashEntered);
    connect(ssje, &QLineEdit::returnPressed, this, &Tfrm_showsf::cashEntered);
    setTabOrder(search, xjje);
    setTabOrder(xjje, btnPayPrint);
    setTabOrder(btnPayPrint, btnPayMail);
    connect(childList, &QTableView::clicked, this, [this](const QModelIndex& i) { selectChild(i.row()); });
    connect(chkHide, &QCheckBox::toggled, this, [this] {
        desk_.orderLines();
        renderDetails();
    });
    connect(xjje, &QLineEdit::textEdited, this, [this](const QString& t) { setCash(t); });
    connect(details, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (rendering_) return;
        // The list is rebuilt by the handlers, so they run after the item's own change has finished.
        const int row = it->row();
        if (it->column() == ColTick) {
            const bool on = it->checkState() == Qt::Checked;
            QMetaObject::invokeMethod(this, [this, row, on] { setLineTicked(row, on); }, Qt::QueuedConnection);
        } else if (it->column() == ColAmount) {
            const QString text = it->text();
            QMetaObject::invokeMethod(this, [this, row, text] { setLineAmount(row, text); }, Qt::QueuedConnection);
        }
    });
    connect(details, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (!desk_.takesTypedAmount(row)) details->selectRow(row);
        xjje->setFocus();
    });
    connect(btnPayPrint, &QPushButton::clicked, this, &Tfrm_showsf::payAndPrint);
    connect(btnPayMail, &QPushButton::clicked, this, &Tfrm_showsf::payAndMail);
    // The buttons of other screens: disabled while their screen is not wired.
    const std::pair<QPushButton*, const char*> others[] = {
        {btnQfmx, "qfcx"}, {btnSftj, "sftj"}, {btnYjgl, "yjgl"}, {btnLssj, "lssj"}};
    for (const auto& [button, key] : others) {
        const QString k = QString::fromUtf8(key);
        button->setEnabled(isWired(k));
        connect(button, &QPushButton::clicked, this, [this, k] { navigate(k, this); });
    }
    // The papers of the child shown (the dialog is told whose).
    btnTzd->setEnabled(isWired(QStringLiteral("jftzd")));
    connect(btnTzd, &QPushButton::clicked, this,
            [this] { navigate(QStringLiteral("jftzd"), this, {{QStringLiteral("xh"), currentXh()}}); });
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_showsf::closeScreen);
    connect(btnWhy, &QPushButton::clicked, this, [this] { explainSelectedLine(); });
    updateMoneyFields();
}

void Tfrm_showsf::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    broughtBack();
    // Come to the front (after the login too): the next child is typed at
    // once. Once more when the window has settled, unless the clerk is at
    // work in this screen already.
    search->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) focusSearch();
    });
}

void Tfrm_showsf::focusSearch() {
    QWidget* now = QApplication::focusWidget();
    if (now && isAncestorOf(now)) return;
    search->setFocus(Qt::OtherFocusReason);
}

bool Tfrm_showsf::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == search || watched == childList) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveChild(key == Qt::Key_Down ? 1 : -1);
            chosenWithArrows_ = true;
            return true;
        }
        if (watched == childList && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (!desk_.xh().isEmpty()) {
                xjje->setFocus(Qt::ShortcutFocusReason);
                xjje->selectAll();
            }
            return true;
        }
        if (watched == childList && key == Qt::Key_Escape) {
            search->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Tfrm_showsf::closeScreen() { xm::closeScreen(this); }

ChildSearch Tfrm_showsf::currentSearch() const {
    return ChildSearch{search->text(), workingDate(session_), fees::FeeSettings::fromIni(session_.settings())};
}

void Tfrm_showsf::showWaysInUse() {
    const QStringList ways = paymentWays();
    const QStringList inUse = waysInUse(session_.settings());
    for (int i = 0; i < wayBoxes.size(); ++i) {
        QCheckBox* box = wayBoxes[i];
        const bool shown = inUse.contains(ways.at(i));
        if (!shown) box->setChecked(false);
        box->setHidden(!shown);
    }
    // 现金, the screen's first choice, is not taken: the first way that is.
    if (chkCash->isHidden() && std::none_of(wayBoxes.begin(), wayBoxes.end(), [](QCheckBox* b) { return b->isChecked(); }))
        wayBoxes[ways.indexOf(inUse.first())]->setChecked(true);
}

QString Tfrm_showsf::chosenWay() const {
    const QStringList ways = paymentWays();
    for (int i = 0; i < wayBoxes.size(); ++i)
        if (wayBoxes[i]->isChecked()) return ways[i];
    const QStringList inUse = waysInUse(session_.settings());
    for (const QString& w : inUse)
        if (w != ways.first()) return w;
    return inUse.first();
}

void Tfrm_showsf::broughtBack() {
    ++timesBroughtBack_;
    showWaysInUse();
    if (searchPending()) return;  // the typed search runs after its pause
    if (fresh_->upToDate() && childModel_->search().sameAs(currentSearch())) return;
    listChildren(fresh_->listed());
}

bool Tfrm_showsf::searchPending() const { return searchTimer_->isActive(); }

void Tfrm_showsf::runSearch() {
    chosenWithArrows_ = false;
    listChildren(false);
}

void Tfrm_showsf::listChildren(bool keepChild) {
    searchTimer_->stop();
    const QString kept = keepChild ? desk_.xh() : QString();
    const int atLeast = keepChild ? childModel_->rowCount() : 0;
    try {
        childModel_->start(session_.database(), currentSearch(), atLeast);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    fresh_->remember();
    fitChildList(childList, childModel_->rows(), childModel_->columnCount());
    if (childModel_->rowCount() == 0) return;
    int row = kept.isEmpty() ? -1 : childModel_->rowOf(kept);
    if (row < 0) row = 0;
    childList->selectRow(row);
    childList->scrollTo(childModel_->index(row, 0));
    const QString xh = childModel_->xh(row);
    desk_.clearCash();
    xjje->setText(QStringLiteral("0"));
    if (xh.trimmed().isEmpty()) {
        loadDetails(xh, workingDate(session_));
        return;
    }
    setChildCaptions(childModel_->xm(row));
    showChild(xh);
}

void Tfrm_showsf::searchEntered() {
    if (searchPending() || !childModel_->search().sameAs(currentSearch()) || !fresh_->listed()) runSearch();
    if (childModel_->rowCount() == 0 || desk_.xh().isEmpty()) return;
    if (childModel_->rowCount() > 1 && !chosenWithArrows_) {
        // Several children share what was typed: the clerk picks one of them.
        childList->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    xjje->setFocus(Qt::ShortcutFocusReason);
    xjje->selectAll();
}

void Tfrm_showsf::moveChild(int step) {
    if (searchPending()) {
        runSearch();
        return;
    }
    const int current = childList->currentIndex().isValid() ? childList->currentIndex().row() : -1;
    int row = current + step;
    if (row >= childModel_->rowCount() && childModel_->canFetchMore({})) childModel_->fetchMore({});
    row = std::clamp(row, 0, childModel_->rowCount() - 1);
    if (row < 0 || row == current) return;
    selectChild(row);
    childList->scrollTo(childModel_->index(row, 0));
}

void Tfrm_showsf::cashEntered() {
    if (desk_.xh().isEmpty()) return;
    syncOptions();
    const auto own = fresh_->ownChange();
    afterRecording(desk_.confirmAndPay(*this));
}

// After a payment the next parent's child is looked up: the search box is
// emptied and takes the cursor. The list keeps showing the child just paid
// until something is typed.
void Tfrm_showsf::readyForNextChild() {
    const QSignalBlocker quiet(search);
    search->clear();
    search->setFocus(Qt::OtherFocusReason);
}

void Tfrm_showsf::setChildCaptions(const QString& xm) {
    setElidedTitle(historyGroup, xm + QStringLiteral("历次缴费详情"));
    setElidedTitle(arrearsGroup, xm + QStringLiteral("欠费详情"));
}

void Tfrm_showsf::selectChild(int row) {
    if (row < 0 || row >= childModel_->rowCount()) return;
    childList->selectRow(row);
    desk_.clearCash();
    xjje->setText(QStringLiteral("0"));
    updateMoneyFields();
    const QString xh = childModel_->xh(row);
    setChildCaptions(childModel_->xm(row));
    if (xh.trimmed().isEmpty()) return;
    showChild(xh);
}

void Tfrm_showsf::showChild(const QString& xh) {
    const QDate date = workingDate(session_);
    const fees::ChildAtDesk child = fees::readChildAtDesk(session_.database(), session_.settings(), xh, date, session_.today());
    desk_.take(xh, date, child.computation, child.computationError);
    setElidedTitle(detailsGroup, desk_.caption());
    updateMoneyFields();
    renderDetails();
    showHistory(child.history, child.historyError);
    showOpenMonths(xh, child.openMonths, child.openMonthsError);
}

void Tfrm_showsf::loadDetails(const QString& xh, const QDate& date) {
    desk_.load(xh, date);
    setElidedTitle(detailsGroup, desk_.caption());
    updateMoneyFields();
    renderDetails();
}

void Tfrm_showsf::renderDetails() {
    rendering_ = true;
    detailsWidths_->beginSizing();
    fillDetails(details, desk_.lines(), chkHide->isChecked(), [this](int row) { return desk_.takesTypedAmount(row); });
    btnWhy->setEnabled(!desk_.lines().isEmpty());
    fitDetailsWidth(details);
    detailsWidths_->endSizing();
    detailsWidths_->apply();
    rendering_ = false;
}

void Tfrm_showsf::updateMoneyFields() {
    ysje->setText(moneyFieldText(desk_.due()));
    ysje->setToolTip(QStringLiteral("应收金额：") + ysje->text());
    ssje->setText(moneyFieldText(desk_.received()));
    ssje->setToolTip(QStringLiteral("实收金额：") + ssje->text());
    zlje->setText(moneyFieldText(desk_.change()));
    if (!xjje->hasFocus()) xjje->setText(moneyFieldText(desk_.cash()));
}

void Tfrm_showsf::setCash(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(' '));
    desk_.setCash(Money::parse(t).value_or(Money()));
    if (xjje->text() != text) xjje->setText(text);
    updateMoneyFields();
}

void Tfrm_showsf::setLineTicked(int row, bool ticked) {
    if (row < 0 || row >= desk_.lines().size()) return;
    if (desk_.setTicked(row, ticked) == fees::FeeDesk::Tick::BadMonth) return;
    updateMoneyFields();
    renderDetails();
    xjje->setFocus();
}

void Tfrm_showsf::setLineAmount(int row, const QString& text) {
    if (Money::hasMoreThanCents(text)) {
        // Never rounded without a word: the amount stays as it was.
        showMessage(session_.messenger(), QStringLiteral("金额“%1”超过两位小数，请输入到分为止的金额。").arg(text.trimmed()),
                    QStringLiteral("操作提示"), MsgIcon::Warning);
        renderDetails();
        return;
    }
    if (!desk_.setTypedAmount(row, Money::parseTyped(text))) return;
    updateMoneyFields();
    renderDetails();
}

// ---------------------------------------------------------------- recording

void Tfrm_showsf::syncOptions() {
    desk_.setWay(chosenWay());
    desk_.setAnnounce(chkVoice->isChecked());
}

// What follows a payment: the program's payment actions, all reached here.
void Tfrm_showsf::announce(Money due, Money received) {
    if (session_.announcer) session_.announcer->announce(due, received);
}

bool Tfrm_showsf::printReceipt(const QString& lsh) {
    return session_.receiptPrinter && session_.receiptPrinter->printReceipt(lsh);
}

bool Tfrm_showsf::mailReceipt(const QString& lsh, const QString& xh) {
    return session_.receiptMailer && session_.receiptMailer->mailReceipt(lsh, xh);
}

void Tfrm_showsf::openCashDrawer(const QString& jffs) {
    if (session_.cashDrawer) session_.cashDrawer->open(jffs);
}

void Tfrm_showsf::payAndPrint() {
    syncOptions();
    const auto own = fresh_->ownChange();
    afterRecording(desk_.payAndPrint(*this));
}

void Tfrm_showsf::afterRecording(const QString& lsh) {
    if (!lsh.isEmpty() || desk_.refusedAsPaid()) {
        xjje->setText(QStringLiteral("0"));
        showPaid();
    }
    updateMoneyFields();
    renderDetails();
    if (!lsh.isEmpty()) readyForNextChild();
}

void Tfrm_showsf::showPaid() {
    const QString xh = desk_.xh();
    try {
        childModel_->start(session_.database(), currentSearch(), childModel_->rowCount());
        fresh_->remember();
    } catch (const DbError& e) {
        childModel_->clear();
        dbFailed(session_.messenger(), e);
    }
    childList->setColumnWidth(0, 40);
    const int row = childModel_->rowOf(xh);
    if (row >= 0) childList->selectRow(row);
    setElidedTitle(detailsGroup, desk_.caption());
    refreshPanels(xh);
}

void Tfrm_showsf::payAndMail() {
    syncOptions();
    const auto own = fresh_->ownChange();
    afterRecording(desk_.payAndMail(*this));
}

void Tfrm_showsf::refreshPanels(const QString& xh) {
    showlnjfqk(xh);
    show_qfjk(xh);
}

// ---------------------------------------------------------------- explanation

QDialog* Tfrm_showsf::explainSelectedLine() {
    const int row = details->currentRow();
    if (row < 0 || row >= desk_.lines().size() || details->isRowHidden(row))
        return showFeeExplanation(session_, fees::explainFeeMonth(desk_.computation(), desk_.lines()), this);
    const fees::FeeExplanation e = fees::explainFeeLine(desk_.computation(), desk_.lines()[row]);
    return showFeeExplanation(session_, e, this);
}

// ---------------------------------------------------------------- arrears panel

void Tfrm_showsf::show_qfjk(const QString& xh) {
    QString error;
    const QVector<int> months = fees::readOpenMonths(session_.database(), session_.settings(), xh, session_.today(), &error);
    showOpenMonths(xh, months, error);
}

void Tfrm_showsf::showOpenMonths(const QString& xh, const QVector<int>& months, const QString& error) {
    if (!error.isEmpty()) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    fillOpenMonths(qfjk_grid, xh, months, session_.today().year(), this, [this](const QString& t) { arrearsLink(t); });
    arrearsWidths_->apply();
    arrearsGroup->setVisible(!months.isEmpty());
}

void Tfrm_showsf::arrearsLink(const QString& target) {
    const QStringList parts = target.split(QLatin1Char(','));
    if (parts.size() < 3) return;
    QDate date;
    try {
        date = StringToDatetime(parts[2]).date();
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    if (parts[0] == QLatin1String("0")) {
        syncOptions();
        const auto own = fresh_->ownChange();
        const QString lsh = desk_.collectArrears(parts[1], date, *this, this);
        setElidedTitle(detailsGroup, desk_.caption());
        if (!lsh.isEmpty() || desk_.refusedAsPaid()) {
            xjje->setText(QStringLiteral("0"));
            showPaid();
        }
        updateMoneyFields();
        renderDetails();
    } else if (parts[0] == QLatin1String("1")) {
        const auto own = fresh_->ownChange();
        if (desk_.markMonthFree(parts[1], date, this)) refreshPanels(parts[1]);
    }
}

// ---------------------------------------------------------------- history panel

void Tfrm_showsf::showlnjfqk(const QString& xh) {
    QString error;
    const QVector<HistoryEntry> rows = fees::readHistory(session_.database(), xh, session_.today().year(), &error);
    showHistory(rows, error);
}

void Tfrm_showsf::showHistory(const QVector<HistoryEntry>& rows, const QString& error) {
    if (!error.isEmpty()) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
    historyWidths_->beginSizing();
    historyRows_ = fillHistory(lcjfqkgrid, rows, this, [this](const QString& t) { historyLink(t); });
    historyWidths_->endSizing();
    historyWidths_->apply();
}

void Tfrm_showsf::historyLink(const QString& target) {
    if (target.size() < 3) return;
    const QString lsh = target.left(target.size() - 2);
    if (target.endsWith(QLatin1String("-p"))) {
        printReceipt(lsh);
        return;
    }
    if (!target.endsWith(QLatin1String("-d"))) return;
    const auto own = fresh_->ownChange();
    if (desk_.deletePayment(lsh, this)) removeFromHistory(lcjfqkgrid, &historyRows_, lsh);
}

}  // namespace xm
