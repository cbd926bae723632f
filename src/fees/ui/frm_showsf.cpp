#include "fees/ui/frm_showsf.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/columnfit.h"
#include "app/navigation.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/confirm.h"
#include "common/head.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "db/database.h"
#include "fees/history.h"
#include "fees/explain.h"
#include "fees/ui/frm_feeexplain.h"
#include "users/permissions.h"

namespace xm {

namespace {

enum DetailCol { ColNo = 0, ColItem, ColCycle, ColAmount, ColTick };

QDate workingDate() {
    const QDate d = app().public_datetime.date();
    return d.isValid() ? d : Clock::today();
}

// Long texts (a child's name of hundreds of characters) are cut short in
// captions, with the whole text in the tooltip, so that they never widen the screen.
constexpr int kCaptionWidth = 320;
constexpr int kMaxColumnWidth = 180;
// Search as you type waits for this pause in typing, so that a name typed
// quickly is looked up once rather than letter by letter.
constexpr int kTypingPauseMs = 150;

void setElidedTitle(QGroupBox* box, const QString& text) {
    const QString shown = box->fontMetrics().elidedText(text, Qt::ElideRight, kCaptionWidth);
    box->setTitle(shown);
    box->setToolTip(shown == text ? QString() : text);
}

// The tick column draws its box in the middle of the cell.
class CenteredCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QVariant state = index.data(Qt::CheckStateRole);
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        if (!state.isValid()) return;
        QStyleOptionViewItem box = option;
        box.rect = checkRect(option, w);
        box.state = option.state & ~QStyle::State_HasFocus;
        box.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, p, w);
    }
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint())) return false;
        } else if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k != Qt::Key_Space && k != Qt::Key_Select) return false;
        } else {
            return e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::MouseButtonPress;
        }
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    static QRect checkRect(const QStyleOptionViewItem& option, const QWidget* w) {
        QStyle* style = w ? w->style() : QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, w);
        return QRect(option.rect.center().x() - size / 2, option.rect.center().y() - size / 2, size, size);
    }
};

// The amount of a "其它" line is edited as a decimal number.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d{0,9}(\\.\\d{0,4})?$")), e));
        return e;
    }
};

QTableWidgetItem* centred(const QString& text) {
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(Qt::AlignCenter);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return it;
}

QLabel* linkCell(const QString& html, QObject* receiver, std::function<void(const QString&)> handler) {
    auto* l = new QLabel(html);
    l->setTextFormat(Qt::RichText);
    l->setAlignment(Qt::AlignCenter);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(l, &QLabel::linkActivated, receiver, [handler](const QString& t) { handler(t); });
    return l;
}

}  // namespace

// ---------------------------------------------------------------- search

QString moneyFieldText(Money m) {
    const int64_t y = m.yuan(Rounding::HalfAwayFromZero);
    if (y == 0) return QStringLiteral("0");
    QString digits = QString::number(y < 0 ? -y : y);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
    return y < 0 ? QLatin1Char('-') + digits : digits;
}

// ---------------------------------------------------------------- screen

Tfrm_showsf::Tfrm_showsf(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("收费管理"));

    btnQfmx = new QPushButton(QStringLiteral("欠费明细"));
    btnQfmx->setToolTip(QStringLiteral("查看本月欠费幼儿"));
    btnClose = new QPushButton(QStringLiteral("关闭"));
    btnYjgl = new QPushButton(QStringLiteral("押金管理"));
    btnSftj = new QPushButton(QStringLiteral("收费统计"));
    btnLssj = new QPushButton(QStringLiteral("临时收据"));
    btnTzd = new QPushButton(QStringLiteral("缴费通知单"));
    btnTzd->setToolTip(QStringLiteral("本幼儿的缴费通知单和年度缴费证明：预览、PDF、电邮"));
    search = new QLineEdit;
    search->setToolTip(QStringLiteral("请输入幼儿姓名首字母快速查找幼儿"));
    search->setPlaceholderText(QStringLiteral("输入幼儿姓名或首字母查找 "));
    chkVoice = new QCheckBox(QStringLiteral("开启语音提示"));
    chkVoice->setChecked(true);
    chkCash = new QCheckBox(QStringLiteral("现金"));
    chkCash->setChecked(true);
    chkCard = new QCheckBox(QStringLiteral("刷卡"));
    chkHide = new QCheckBox(QStringLiteral("隐藏收费项目"));
    chkHide->setChecked(true);

    auto* topBar = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(btnQfmx), static_cast<QWidget*>(btnClose), static_cast<QWidget*>(btnYjgl),
                       static_cast<QWidget*>(btnSftj), static_cast<QWidget*>(btnLssj), static_cast<QWidget*>(btnTzd)})
        topBar->addWidget(w);
    topBar->addStretch(1);
    for (QWidget* w : {chkVoice, chkCash, chkCard, chkHide}) topBar->addWidget(w);
    // The search box heads the list it fills, as wide as the list; never
    // narrower than its prompt.
    search->setMinimumWidth(search->fontMetrics().horizontalAdvance(search->placeholderText()) + 24);

    childModel_ = new ChildListModel(this);
    childList = new QTableView;
    childList->setModel(childModel_);
    childList->setToolTip(QStringLiteral("查询到的幼儿列表"));
    childList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    childList->setSelectionBehavior(QAbstractItemView::SelectRows);
    childList->setSelectionMode(QAbstractItemView::SingleSelection);
    childList->verticalHeader()->hide();
    childList->verticalHeader()->setDefaultSectionSize(24);
    childList->horizontalHeader()->setResizeContentsPrecision(64);
    childList->setFocusPolicy(Qt::ClickFocus);  // the search box's Up and Down move through it

    details = new QTableWidget(0, 5);
    details->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费项目"), QStringLiteral("收费周期"),
                                        QStringLiteral("收费金额"), QStringLiteral("是否收取")});
    details->verticalHeader()->hide();
    details->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    details->setItemDelegateForColumn(ColTick, new CenteredCheckDelegate(details));
    details->setItemDelegateForColumn(ColAmount, new AmountDelegate(details));
    details->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    fitDetailsWidth();

    auto moneyBox = [](bool editable) {
        auto* e = new QLineEdit(QStringLiteral("0"));
        e->setAlignment(Qt::AlignRight);
        e->setReadOnly(!editable);
        return e;
    };
    xjje = moneyBox(true);
    xjje->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9 ]{0,12}(\\.\\d{0,2})?$")), xjje));
    ysje = moneyBox(false);
    ssje = moneyBox(false);
    zlje = moneyBox(false);
    btnPayPrint = new QPushButton(QStringLiteral("缴费+打印(&P)"));
    btnPayPrint->setToolTip(QStringLiteral("确认缴费并打印小票"));
    btnPayMail = new QPushButton(QStringLiteral(" 缴费+电邮(&M)"));
    btnPayMail->setToolTip(QStringLiteral("确认缴费、打印小票并电邮缴费单"));
    btnWhy = new QPushButton(QStringLiteral("为什么是这个金额？"));
    btnWhy->setToolTip(QStringLiteral("说明所选收费项目的金额是怎样算出来的；没有选中项目时说明整个月的应收金额；可以打印"));
    btnWhy->setEnabled(false);

    detailsGroup = new QGroupBox(QStringLiteral("本次缴费详情"));
    auto* dl = new QVBoxLayout(detailsGroup);
    dl->addWidget(details, 1);
    auto* why = new QHBoxLayout;
    why->addStretch(1);
    why->addWidget(btnWhy);
    dl->addLayout(why);
    auto* money = new QGridLayout;
    money->addWidget(new QLabel(QStringLiteral("现金:")), 0, 0);
    money->addWidget(xjje, 0, 1);
    money->addWidget(new QLabel(QStringLiteral("应收:")), 0, 2);
    money->addWidget(ysje, 0, 3);
    money->addWidget(new QLabel(QStringLiteral("实收:")), 1, 0);
    money->addWidget(ssje, 1, 1);
    money->addWidget(new QLabel(QStringLiteral("找零:")), 1, 2);
    money->addWidget(zlje, 1, 3);
    money->addWidget(btnPayPrint, 0, 4);
    money->addWidget(btnPayMail, 1, 4);
    dl->addLayout(money);

    qfjk_grid = new QTableWidget(0, 2);
    qfjk_grid->setHorizontalHeaderLabels({QStringLiteral("欠费年月"), QStringLiteral("操    作")});
    qfjk_grid->verticalHeader()->hide();
    qfjk_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        // 欠费年月 and the two links of 操作 whole, without a horizontal scroll bar.
        const QFontMetrics fm = qfjk_grid->fontMetrics();
        const int month = fm.horizontalAdvance(QStringLiteral("2015年12月")) + 24;
        const int links = fm.horizontalAdvance(QStringLiteral("补收欠费    本月不收费")) + 32;
        const int first = std::max(month, qfjk_grid->horizontalHeader()->sectionSizeHint(0));
        const int second = std::max(links, qfjk_grid->horizontalHeader()->sectionSizeHint(1));
        qfjk_grid->setColumnWidth(0, first);
        qfjk_grid->setColumnWidth(1, second);
        qfjk_grid->horizontalHeader()->setStretchLastSection(true);
        const int needed = first + second + 2 * qfjk_grid->frameWidth() +
                           qfjk_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        // As wide as its two columns: the rest of the row goes to the history.
        qfjk_grid->setMinimumWidth(needed);
        qfjk_grid->setMaximumWidth(needed + 40);
    }
    arrearsGroup = new QGroupBox(QStringLiteral("欠费情况"));
    (new QVBoxLayout(arrearsGroup))->addWidget(qfjk_grid);
    arrearsGroup->hide();

    lcjfqkgrid = new QTableWidget(0, 6);
    lcjfqkgrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("小   票   号"),
                                           QStringLiteral("缴费金额(单位：元)"), QStringLiteral("缴费时间"),
                                           QStringLiteral("缴费方式"), QStringLiteral("操    作")});
    lcjfqkgrid->verticalHeader()->hide();
    lcjfqkgrid->setColumnWidth(0, 40);
    fitHeaders(lcjfqkgrid);  // "缴费金额(单位：元)" whole from the first display
    lcjfqkgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyGroup = new QGroupBox(QStringLiteral("历次缴费记录"));
    (new QVBoxLayout(historyGroup))->addWidget(lcjfqkgrid);

    // Laid out for 1024 × 768 and up: the search box and the children list
    // on the left, this payment's details beside them with every column in
    // sight; the history below with the arrears at its right.
    auto* finder = new QVBoxLayout;
    finder->addWidget(search);
    finder->addWidget(childList, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(finder, 3);
    middle->addWidget(detailsGroup, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(historyGroup, 1);
    bottom->addWidget(arrearsGroup, 0);

    auto* main = new QVBoxLayout(this);
    main->addLayout(topBar);
    main->addLayout(middle, 3);
    main->addLayout(bottom, 2);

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
    connect(xjje, &QLineEdit::returnPressed, this, &Tfrm_showsf::cashEntered);
    connect(ssje, &QLineEdit::returnPressed, this, &Tfrm_showsf::cashEntered);
    setTabOrder(search, xjje);
    setTabOrder(xjje, btnPayPrint);
    setTabOrder(btnPayPrint, btnPayMail);
    connect(childList, &QTableView::clicked, this, [this](const QModelIndex& i) { selectChild(i.row()); });
    connect(chkCash, &QCheckBox::toggled, this, [this](bool on) { if (on) chkCard->setChecked(false); });
    connect(chkCard, &QCheckBox::toggled, this, [this](bool on) { if (on) chkCash->setChecked(false); });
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
    if (!e->spontaneous()) broughtBack();
}

bool Tfrm_showsf::eventFilter(QObject* watched, QEvent* e) {
    if (watched == search && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveChild(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Tfrm_showsf::closeScreen() { xm::closeScreen(this); }

ChildSearch Tfrm_showsf::currentSearch() const {
    return ChildSearch{search->text(), workingDate(), fees::FeeSettings::fromIni(app().settings())};
}

void Tfrm_showsf::rememberListState() {
    listed_ = true;
    listedSettings_ = app().settings().revision();
    try {
        listedStamp_ = app().database().contentStamp();
    } catch (const DbError&) {
        listed_ = false;
    }
}

void Tfrm_showsf::broughtBack() {
    if (searchPending()) return;  // the typed search runs after its pause
    // Any change of the settings counts too: the chosen child's fees follow them.
    if (listed_ && listedSettings_ == app().settings().revision() && childModel_->search().sameAs(currentSearch())) {
        Database::ContentStamp now;
        try {
            now = app().database().contentStamp();
        } catch (const DbError&) {
        }
        if (now == listedStamp_) return;
    }
    listChildren(listed_);
}

bool Tfrm_showsf::searchPending() const { return searchTimer_->isActive(); }

// Sized from the header and the rows read at once, never from every child found.
void Tfrm_showsf::fillChildList() {
    childList->setColumnWidth(0, 40);
    const QFontMetrics fm = childList->fontMetrics();
    const int padding = 2 * (childList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, childList) + 1) + 1;
    const QVector<FoundChild>& rows = childModel_->rows();
    const int n = std::min(int(rows.size()), int(ChildListModel::kPage));
    for (int c = 1; c < childModel_->columnCount(); ++c) {
        int w = childList->horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < n; ++r) w = std::max(w, fm.horizontalAdvance(rows[r].value(c - 1).toString()) + padding);
        childList->setColumnWidth(c, std::min(w, kMaxColumnWidth));
    }
}

void Tfrm_showsf::runSearch() { listChildren(false); }

void Tfrm_showsf::listChildren(bool keepChild) {
    searchTimer_->stop();
    const QString kept = keepChild ? desk_.xh() : QString();
    const int atLeast = keepChild ? childModel_->rowCount() : 0;
    try {
        childModel_->start(app().database(), currentSearch(), atLeast);
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    rememberListState();
    fillChildList();
    if (childModel_->rowCount() == 0) return;
    int row = kept.isEmpty() ? -1 : childModel_->rowOf(kept);
    if (row < 0) row = 0;
    childList->selectRow(row);
    childList->scrollTo(childModel_->index(row, 0));
    const QString xh = childModel_->xh(row);
    desk_.clearCash();
    xjje->setText(QStringLiteral("0"));
    if (xh.trimmed().isEmpty()) {
        loadDetails(xh, workingDate());
        return;
    }
    setChildCaptions(childModel_->xm(row));
    showChild(xh);
}

void Tfrm_showsf::searchEntered() {
    if (searchPending() || !childModel_->search().sameAs(currentSearch()) || !listed_) runSearch();
    if (childModel_->rowCount() == 0 || desk_.xh().isEmpty()) return;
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
    if (!confirmQuestion(QStringLiteral("确认缴费并打印小票？"), QStringLiteral("询问"))) return;
    payAndPrint();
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
    const QDate date = workingDate();
    const fees::ChildAtDesk child = fees::readChildAtDesk(app().database(), app().settings(), xh, date, Clock::today());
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
    const QVector<fees::FeeItemLine>& lines = desk_.lines();
    details->setRowCount(0);
    details->setRowCount(lines.size());
    const bool hide = chkHide->isChecked();
    for (int i = 0; i < lines.size(); ++i) {
        const fees::FeeItemLine& l = lines[i];
        details->setItem(i, ColNo, centred(QString::number(i + 1)));
        auto* item = centred(l.itemText());
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        details->setItem(i, ColItem, item);
        details->setItem(i, ColCycle, centred(l.sflx));
        auto* amount = centred(l.amountText());
        if (desk_.takesTypedAmount(i)) amount->setFlags(amount->flags() | Qt::ItemIsEditable);
        details->setItem(i, ColAmount, amount);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(l.ticked ? Qt::Checked : Qt::Unchecked);
        tick->setTextAlignment(Qt::AlignCenter);
        details->setItem(i, ColTick, tick);
        details->setRowHeight(i, 32);
        details->setRowHidden(i, hide && !l.ticked);
    }
    btnWhy->setEnabled(!lines.isEmpty());
    fitDetailsWidth();
    rendering_ = false;
}

void Tfrm_showsf::fitDetailsWidth() {
    // Every column in sight: 序号, 收费周期, 收费金额 and 是否收取 as wide as
    // their headers and texts, 收费项目 as its longest text (up to a bound;
    // a longer one is elided) and the list at least that wide, so that no
    // horizontal scroll bar hides the tick column.
    QHeaderView* h = details->horizontalHeader();
    const QFontMetrics fm = details->fontMetrics();
    const int pad = 16;
    int widths[5] = {};
    for (int c = 0; c < 5; ++c) widths[c] = h->sectionSizeHint(c);
    widths[ColNo] = std::max(widths[ColNo], 40);
    widths[ColCycle] = std::max(widths[ColCycle], fm.horizontalAdvance(QStringLiteral("学期")) + pad);
    widths[ColAmount] = std::max(widths[ColAmount], fm.horizontalAdvance(QStringLiteral("-88888.88")) + pad);
    for (int r = 0; r < details->rowCount(); ++r)
        for (int c : {ColNo, ColItem, ColCycle, ColAmount})
            if (const QTableWidgetItem* it = details->item(r, c))
                widths[c] = std::max(widths[c], std::min(kMaxColumnWidth, fm.horizontalAdvance(it->text()) + pad));
    widths[ColItem] = std::max(widths[ColItem], fm.horizontalAdvance(QStringLiteral("001|保育费")) + pad);
    int sum = 0;
    for (int c = 0; c < 5; ++c) {
        if (c != ColItem) details->setColumnWidth(c, widths[c]);
        sum += widths[c];
    }
    details->setMinimumWidth(sum + 2 * details->frameWidth() +
                             details->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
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
    if (!desk_.setTypedAmount(row, Money::parse(text))) return;
    updateMoneyFields();
    renderDetails();
}

// ---------------------------------------------------------------- recording

void Tfrm_showsf::syncOptions() {
    desk_.setPaidInCash(chkCash->isChecked());
    desk_.setAnnounce(chkVoice->isChecked());
}

void Tfrm_showsf::announce(Money due, Money received) {
    if (app().announcer) app().announcer->announce(due, received);
}

void Tfrm_showsf::printReceipt(const QString& lsh) {
    if (app().receiptPrinter) app().receiptPrinter->printReceipt(lsh);
}

bool Tfrm_showsf::mailReceipt(const QString& lsh, const QString& xh) {
    return app().receiptMailer && app().receiptMailer->mailReceipt(lsh, xh);
}

void Tfrm_showsf::openCashDrawer(const QString& jffs) {
    if (app().cashDrawer) app().cashDrawer->open(jffs);
}

void Tfrm_showsf::payAndPrint() {
    syncOptions();
    const QString lsh = desk_.payAndPrint(*this);
    if (!lsh.isEmpty()) {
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
        childModel_->start(app().database(), currentSearch(), childModel_->rowCount());
        rememberListState();
    } catch (const DbError& e) {
        childModel_->clear();
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    childList->setColumnWidth(0, 40);
    const int row = childModel_->rowOf(xh);
    if (row >= 0) childList->selectRow(row);
    setElidedTitle(detailsGroup, desk_.caption());
    refreshPanels(xh);
}

void Tfrm_showsf::payAndMail() {
    syncOptions();
    const QString lsh = desk_.payAndMail(*this);
    if (!lsh.isEmpty()) {
        xjje->setText(QStringLiteral("0"));
        refreshPanels(desk_.xh());
    }
    updateMoneyFields();
    if (!lsh.isEmpty()) readyForNextChild();
}

void Tfrm_showsf::refreshPanels(const QString& xh) {
    showlnjfqk(xh);
    show_qfjk(xh);
}

// ---------------------------------------------------------------- explanation

QDialog* Tfrm_showsf::explainSelectedLine() {
    const int row = details->currentRow();
    if (row < 0 || row >= desk_.lines().size() || details->isRowHidden(row))
        return showFeeExplanation(fees::explainFeeMonth(desk_.computation(), desk_.lines()), this);
    const fees::FeeExplanation e = fees::explainFeeLine(desk_.computation(), desk_.lines()[row]);
    return showFeeExplanation(e, this);
}

// ---------------------------------------------------------------- arrears panel

void Tfrm_showsf::show_qfjk(const QString& xh) {
    QVector<int> months;
    QString error;
    try {
        months = openMonths(app().database(), xh, Clock::today(), app().settings().readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true));
    } catch (const DbError& e) {
        error = e.message();
    }
    showOpenMonths(xh, months, error);
}

void Tfrm_showsf::showOpenMonths(const QString& xh, const QVector<int>& months, const QString& error) {
    if (!error.isEmpty()) showMessage(error, QStringLiteral("错误"), MsgIcon::Error);
    qfjk_grid->setRowCount(0);
    const int Y = Clock::today().year();
    for (int m : months) {
        const int r = qfjk_grid->rowCount();
        qfjk_grid->insertRow(r);
        qfjk_grid->setItem(r, 0, centred(QStringLiteral("%1年%2月").arg(Y).arg(m)));
        const QString date = QStringLiteral("%1-%2-1").arg(Y).arg(m);
        const QString html = QStringLiteral("<p align=\"center\" fontsize=\"12\"><a href=\"0,%1,%2\">补收欠费</a>&nbsp;&nbsp;&nbsp;&nbsp;"
                                            "<a href=\"1,%1,%2\">本月不收费</a></p>")
                                 .arg(xh.toHtmlEscaped(), date);
        qfjk_grid->setCellWidget(r, 1, linkCell(html, this, [this](const QString& t) { arrearsLink(t); }));
    }
    arrearsGroup->setVisible(!months.isEmpty());
}

void Tfrm_showsf::arrearsLink(const QString& target) {
    const QStringList parts = target.split(QLatin1Char(','));
    if (parts.size() < 3) return;
    QDate date;
    try {
        date = StringToDatetime(parts[2]).date();
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    if (parts[0] == QLatin1String("0")) {
        syncOptions();
        const QString lsh = desk_.collectArrears(parts[1], date, *this, this);
        setElidedTitle(detailsGroup, desk_.caption());
        if (!lsh.isEmpty()) {
            xjje->setText(QStringLiteral("0"));
            showPaid();
        }
        updateMoneyFields();
        renderDetails();
    } else if (parts[0] == QLatin1String("1")) {
        if (desk_.markMonthFree(parts[1], date, this)) refreshPanels(parts[1]);
    }
}



// ---------------------------------------------------------------- history panel

void Tfrm_showsf::showlnjfqk(const QString& xh) {
    QVector<HistoryEntry> rows;
    QString error;
    try {
        rows = paymentHistory(app().database(), xh, Clock::today().year());
    } catch (const DbError& e) {
        error = e.message();
    }
    showHistory(rows, error);
}

void Tfrm_showsf::showHistory(const QVector<HistoryEntry>& rows, const QString& error) {
    if (!error.isEmpty()) showMessage(error, QStringLiteral("错误"), MsgIcon::Error);
    lcjfqkgrid->setRowCount(0);
    historyRows_ = rows.size();
    if (rows.isEmpty()) return;
    lcjfqkgrid->setRowCount(rows.size() + 1);  // + footer
    Money sum;
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryEntry& h = rows[i];
        lcjfqkgrid->setItem(i, 0, centred(QString::number(i + 1)));
        lcjfqkgrid->setItem(i, 1, centred(h.lsh));
        lcjfqkgrid->setItem(i, 2, centred(h.ssje.toPlain()));
        lcjfqkgrid->setItem(i, 3, centred(h.jfsj));
        lcjfqkgrid->setItem(i, 4, centred(h.jffs));
        const QString html = QStringLiteral("<p align=\"center\" fontsize=\"12\"><a href=\"%1-p\">补打小票</a>&nbsp;&nbsp;"
                                            "<a href=\"%1-d\">删除</a></p>")
                                 .arg(h.lsh.toHtmlEscaped());
        lcjfqkgrid->setCellWidget(i, 5, linkCell(html, this, [this](const QString& t) { historyLink(t); }));
        sum += h.ssje;
    }
    QFont bold = lcjfqkgrid->font();
    bold.setBold(true);
    auto* footer = centred(sum.toPlain());
    footer->setFont(bold);
    footer->setFlags(Qt::ItemIsEnabled);
    lcjfqkgrid->setItem(rows.size(), 2, footer);
    lcjfqkgrid->resizeColumnsToContents();
    lcjfqkgrid->setColumnWidth(0, 40);
}

void Tfrm_showsf::historyLink(const QString& target) {
    if (target.size() < 3) return;
    const QString lsh = target.left(target.size() - 2);
    if (target.endsWith(QLatin1String("-p"))) {
        printReceipt(lsh);
        return;
    }
    if (!target.endsWith(QLatin1String("-d"))) return;
    if (!desk_.deletePayment(lsh, this)) return;
    // Take the row out of the list; the last remaining row is emptied instead.
    for (int i = 0; i < historyRows_; ++i) {
        if (!lcjfqkgrid->item(i, 1) || lcjfqkgrid->item(i, 1)->text() != lsh) continue;
        if (historyRows_ == 1) {
            for (int c = 0; c < 5; ++c)
                if (lcjfqkgrid->item(i, c)) lcjfqkgrid->item(i, c)->setText(QString());
            lcjfqkgrid->removeCellWidget(i, 5);
        } else {
            lcjfqkgrid->removeRow(i);
            --historyRows_;
            for (int r = 0; r < historyRows_; ++r) lcjfqkgrid->item(r, 0)->setText(QString::number(r + 1));
        }
        break;
    }
    Money sum;
    for (int r = 0; r < historyRows_; ++r)
        if (lcjfqkgrid->item(r, 2)) sum += Money::parse(lcjfqkgrid->item(r, 2)->text()).value_or(Money());
    if (auto* f = lcjfqkgrid->item(historyRows_, 2)) f->setText(sum.toPlain());
}

}  // namespace xm
