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
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/columnfit.h"
#include "app/navigation.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/head.h"
#include "common/messages.h"
#include "db/database.h"
#include "fees/history.h"
#include "fees/paymentactions.h"
#include "fees/payments.h"
#include "users/permissions.h"

namespace xm {

namespace {

const QStringList kNumerals = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                               QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八"),
                               QStringLiteral("九"), QStringLiteral("十"), QStringLiteral("十一"), QStringLiteral("十二")};

enum DetailCol { ColNo = 0, ColItem, ColCycle, ColAmount, ColTick };

QDate workingDate() {
    const QDate d = app().public_datetime.date();
    return d.isValid() ? d : Clock::today();
}

QString dateHint(const QDate& d) { return d.toString(QStringLiteral("yyyy-M-d")); }

bool isOther(const fees::FeeItemLine& l) { return l.itemText().contains(QStringLiteral("其它")); }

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

ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t) {
    const fees::FeeSettings s = fees::FeeSettings::fromIni(ini);
    const int M = workDate.month();
    const int P = get_yf(workDate);
    Params params;
    QString expr;
    int headerMonth = P;
    if (s.presenceMode) {
        expr = QStringLiteral("a%1").arg(P);
    } else if (s.normalCharging) {
        expr = QStringLiteral("?-a%1").arg(P);
        params << s.fullDays[P];
    } else {
        expr = QStringLiteral("a%1").arg(M);
        headerMonth = M;
    }
    const QString header = kNumerals[headerMonth - 1] + QStringLiteral("月出勤天数");
    const QString pattern = containsPattern(t);
    params << pattern << pattern << t << false;
    const QString sql = QStringLiteral(
                            "select xh,xm,nj,bj,mq,sj,%1 from yeda "
                            "where (bm like ? escape '\\' or xm like ? escape '\\' or kqcode=?) and isly=?")
                            .arg(expr);
    ChildSearchResult r;
    r.headers = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"), QStringLiteral("班级"),
                 QStringLiteral("家长"), QStringLiteral("联系电话"), header};
    Statement st = db.prepare(sql);
    st.bindAll(params);
    while (st.step()) {
        QVector<QVariant> row(7);
        for (int i = 0; i < 7; ++i) row[i] = st.value(i);
        r.rows.push_back(std::move(row));
    }
    return r;
}

QString moneyFieldText(Money m) {
    const int64_t y = m.yuan(Rounding::HalfAwayFromZero);
    if (y == 0) return QStringLiteral("0");
    QString digits = QString::number(y < 0 ? -y : y);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
    return y < 0 ? QLatin1Char('-') + digits : digits;
}

void ChildListModel::setResult(ChildSearchResult r) {
    beginResetModel();
    result_ = std::move(r);
    endResetModel();
}

QVariant ChildListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= result_.rows.size()) return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return index.row() + 1;
        const QVariant& v = result_.rows[index.row()][index.column() - 1];
        return v.isNull() ? QVariant() : v;
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignCenter);
    return {};
}

QVariant ChildListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (section == 0) return QStringLiteral("序号");
    return result_.headers.value(section - 1);
}

QString ChildListModel::xh(int row) const {
    return row >= 0 && row < result_.rows.size() ? result_.rows[row][0].toString() : QString();
}
QString ChildListModel::xm(int row) const {
    return row >= 0 && row < result_.rows.size() ? result_.rows[row][1].toString() : QString();
}
int ChildListModel::rowOf(const QString& x) const {
    for (int i = 0; i < result_.rows.size(); ++i)
        if (result_.rows[i][0].toString() == x) return i;
    return -1;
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
                       static_cast<QWidget*>(btnSftj), static_cast<QWidget*>(btnLssj)})
        topBar->addWidget(w);
    topBar->addWidget(search, 1);
    for (QWidget* w : {chkVoice, chkCash, chkCard, chkHide}) topBar->addWidget(w);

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

    details = new QTableWidget(0, 5);
    details->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费项目"), QStringLiteral("收费周期"),
                                        QStringLiteral("收费金额"), QStringLiteral("是否收取")});
    details->verticalHeader()->hide();
    details->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    details->setItemDelegateForColumn(ColTick, new CenteredCheckDelegate(details));
    details->setItemDelegateForColumn(ColAmount, new AmountDelegate(details));
    details->setColumnWidth(ColNo, 40);
    details->setColumnWidth(ColCycle, 70);
    details->setColumnWidth(ColAmount, 80);
    details->setColumnWidth(ColTick, 70);
    details->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);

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
    btnPayPrint = new QPushButton(QStringLiteral("缴费+打印"));
    btnPayPrint->setToolTip(QStringLiteral("确认缴费并打印小票"));
    btnPayMail = new QPushButton(QStringLiteral(" 缴费+电邮"));
    btnPayMail->setToolTip(QStringLiteral("确认缴费、打印小票并电邮缴费单"));

    detailsGroup = new QGroupBox(QStringLiteral("本次缴费详情"));
    auto* dl = new QVBoxLayout(detailsGroup);
    dl->addWidget(details, 1);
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
    qfjk_grid->setColumnWidth(0, 100);
    qfjk_grid->setColumnWidth(1, 200);
    qfjk_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    arrearsGroup = new QGroupBox(QStringLiteral("欠费情况"));
    (new QVBoxLayout(arrearsGroup))->addWidget(qfjk_grid);
    arrearsGroup->setMinimumWidth(330);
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

    auto* middle = new QHBoxLayout;
    middle->addWidget(childList, 3);
    middle->addWidget(detailsGroup, 3);
    middle->addWidget(arrearsGroup, 2);

    auto* main = new QVBoxLayout(this);
    main->addLayout(topBar);
    main->addLayout(middle, 3);
    main->addWidget(historyGroup, 2);

    connect(search, &QLineEdit::textChanged, this, [this] { runSearch(); });
    connect(childList, &QTableView::clicked, this, [this](const QModelIndex& i) { selectChild(i.row()); });
    connect(chkCash, &QCheckBox::toggled, this, [this](bool on) { if (on) chkCard->setChecked(false); });
    connect(chkCard, &QCheckBox::toggled, this, [this](bool on) { if (on) chkCash->setChecked(false); });
    connect(chkHide, &QCheckBox::toggled, this, [this] {
        fees::orderTickedFirst(lines_);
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
        if (row >= 0 && row < lines_.size() && !isOther(lines_[row])) details->selectRow(row);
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
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_showsf::closeScreen);
    updateMoneyFields();
}

void Tfrm_showsf::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) runSearch();
}

void Tfrm_showsf::closeScreen() { xm::closeScreen(this); }

void Tfrm_showsf::broughtBack() { runSearch(); }

QString Tfrm_showsf::monthHint() const { return details->toolTip(); }
void Tfrm_showsf::setMonthHint(const QString& hint) { details->setToolTip(hint); }

void Tfrm_showsf::runSearch() {
    ChildSearchResult r;
    try {
        r = searchChildren(app().database(), app().settings(), workingDate(), search->text());
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    childModel_->setResult(std::move(r));
    childList->setColumnWidth(0, 40);
    for (int c = 1; c < childModel_->columnCount(); ++c) childList->resizeColumnToContents(c);
    if (childModel_->rowCount() == 0) return;
    childList->selectRow(0);
    const QString xh = childModel_->xh(0);
    currentXh_ = xh;
    if (!xh.trimmed().isEmpty()) {
        setChildCaptions(childModel_->xm(0));
        showlnjfqk(xh);
        show_qfjk(xh);
    }
    cash_ = Money();
    change_ = Money();
    xjje->setText(QStringLiteral("0"));
    loadDetails(xh, workingDate());
}

void Tfrm_showsf::setChildCaptions(const QString& xm) {
    historyGroup->setTitle(xm + QStringLiteral("历次缴费详情"));
    arrearsGroup->setTitle(xm + QStringLiteral("欠费详情"));
}

void Tfrm_showsf::selectChild(int row) {
    if (row < 0 || row >= childModel_->rowCount()) return;
    childList->selectRow(row);
    cash_ = Money();
    change_ = Money();
    xjje->setText(QStringLiteral("0"));
    updateMoneyFields();
    const QString xh = childModel_->xh(row);
    currentXh_ = xh;
    setChildCaptions(childModel_->xm(row));
    if (xh.trimmed().isEmpty()) return;
    loadDetails(xh, workingDate());
    showlnjfqk(xh);
    show_qfjk(xh);
}

QString Tfrm_showsf::xhOfCurrentRow() const {
    const QModelIndex i = childList->currentIndex();
    if (i.isValid()) return childModel_->xh(i.row());
    return currentXh_;
}

void Tfrm_showsf::loadDetails(const QString& xh, const QDate& date) {
    fees::FeeComputation c;
    try {
        c = fees::jsjfje(app().database(), app().settings(), xh, date);
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    detailsGroup->setTitle(c.caption);
    setMonthHint(dateHint(date));
    if (!c.hasItems) {
        lines_.clear();
        renderDetails();
        showMessage(QStringLiteral("请设置收费项目"), QStringLiteral("信息提示"));
        return;
    }
    lines_ = c.lines;
    refund_ = c.refund;
    due_ = c.due;
    received_ = c.due;  // a fresh list: the received amount follows the due amount
    updateMoneyFields();
    renderDetails();
}

void Tfrm_showsf::renderDetails() {
    rendering_ = true;
    details->setRowCount(0);
    details->setRowCount(lines_.size());
    const bool hide = chkHide->isChecked();
    for (int i = 0; i < lines_.size(); ++i) {
        const fees::FeeItemLine& l = lines_[i];
        details->setItem(i, ColNo, centred(QString::number(i + 1)));
        auto* item = centred(l.itemText());
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        details->setItem(i, ColItem, item);
        details->setItem(i, ColCycle, centred(l.sflx));
        auto* amount = centred(l.amountText);
        if (isOther(l)) amount->setFlags(amount->flags() | Qt::ItemIsEditable);
        details->setItem(i, ColAmount, amount);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(l.ticked ? Qt::Checked : Qt::Unchecked);
        tick->setTextAlignment(Qt::AlignCenter);
        details->setItem(i, ColTick, tick);
        details->setRowHeight(i, 32);
        details->setRowHidden(i, hide && !l.ticked);
    }
    rendering_ = false;
}

void Tfrm_showsf::recomputeTotals() {
    const fees::FeeTotals t = fees::sumTicked(lines_);
    refund_ = t.refund;
    setDue(t.due);
}

void Tfrm_showsf::setDue(Money d) {
    if (d != due_) {
        due_ = d;
        received_ = d;  // 实收 takes the new 应收
    }
    updateMoneyFields();
}

void Tfrm_showsf::updateMoneyFields() {
    ysje->setText(moneyFieldText(due_));
    ysje->setToolTip(QStringLiteral("应收金额：") + ysje->text());
    ssje->setText(moneyFieldText(received_));
    ssje->setToolTip(QStringLiteral("实收金额：") + ssje->text());
    zlje->setText(moneyFieldText(change_));
    if (!xjje->hasFocus()) xjje->setText(moneyFieldText(cash_));
}

void Tfrm_showsf::setCash(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(' '));
    cash_ = Money::parse(t).value_or(Money());
    change_ = cash_ - due_;
    received_ = cash_ - change_;  // = 应收
    if (change_.isNegative()) received_ = cash_;
    if (xjje->text() != text) xjje->setText(text);
    updateMoneyFields();
}

void Tfrm_showsf::setLineTicked(int row, bool ticked) {
    if (row < 0 || row >= lines_.size()) return;
    lines_[row].ticked = ticked;
    refund_ = Money();
    QDateTime month;
    try {
        month = StringToDatetime(monthHint());
    } catch (const std::exception&) {
        showMessage(QStringLiteral("收费时间错误！"), QStringLiteral("错误提示"), MsgIcon::Error);
        return;
    }
    const QString xh = xhOfCurrentRow();
    bool paid = false;
    try {
        paid = fees::isPaid(app().database(), lines_[row].sfbm, xh, month.date().year(), month.date().month());
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    if (paid) {
        lines_[row].ticked = false;
        showMessage(QStringLiteral("该项收费本月已收取过了。"), QStringLiteral("操作提示"));
    }
    recomputeTotals();
    fees::orderTickedFirst(lines_);
    renderDetails();
    xjje->setFocus();
}

void Tfrm_showsf::setLineAmount(int row, const QString& text) {
    if (row < 0 || row >= lines_.size() || !isOther(lines_[row])) return;
    fees::FeeItemLine& l = lines_[row];
    const auto m = Money::parse(text);
    l.amountText = m ? m->toPlain() : QString();
    l.amount = m.value_or(Money());
    l.ticked = l.amount > Money();
    recomputeTotals();
    renderDetails();
}

// ---------------------------------------------------------------- recording

QString Tfrm_showsf::writePayment(const QString& xh) {
    QDateTime month;
    try {
        month = StringToDatetime(monthHint());
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }
    Payment p;
    p.xh = xh;
    p.year = month.date().year();
    p.month = month.date().month();
    p.due = due_;
    p.received = received_;
    p.refund = refund_;
    p.cash = chkCash->isChecked();
    for (const fees::FeeItemLine& l : lines_)
        if (l.ticked) p.lines.push_back({l.sfbm, l.sfxm, l.amountText});
    try {
        return recordPayment(app().database(), p);
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
    }
    return {};
}

// Steps shared by both record buttons: totals, the child, the write, the
// announcement, the success message and the receipt.
bool Tfrm_showsf::recordSteps2to8(QString* lsh, QString* xh) {
    recomputeTotals();
    *xh = xhOfCurrentRow();
    if (due_.isZero()) return false;
    *lsh = writePayment(*xh);
    if (lsh->isEmpty()) return false;
    if (chkVoice->isChecked() && paymentActions().announce) paymentActions().announce(due_, received_);
    showMessage(QStringLiteral("缴费成功！"), QStringLiteral("信息提示"));
    if (paymentActions().printReceipt) paymentActions().printReceipt(*lsh);
    // The cash of this payment is settled.
    cash_ = Money();
    change_ = Money();
    xjje->setText(QStringLiteral("0"));
    updateMoneyFields();
    return true;
}

void Tfrm_showsf::payAndPrint() {
    if (change_.isNegative()) {
        if (!askQuestion(QStringLiteral("是否优惠：") + (-change_).toPlain() + QStringLiteral("元？"), QStringLiteral("询问")))
            return;
    }
    QString lsh, xh;
    if (!recordSteps2to8(&lsh, &xh)) return;
    // Show the list again with the paid child still selected, and the lines
    // of this calendar month with what was just paid unticked.
    ChildSearchResult r;
    try {
        r = searchChildren(app().database(), app().settings(), workingDate(), search->text());
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
    childModel_->setResult(std::move(r));
    childList->setColumnWidth(0, 40);
    const int row = childModel_->rowOf(xh);
    if (row >= 0) childList->selectRow(row);
    currentXh_ = xh;
    loadDetails(xh, Clock::today());
    refreshPanels(xh);
}

void Tfrm_showsf::payAndMail() {
    QString lsh, xh;
    if (!recordSteps2to8(&lsh, &xh)) return;
    refreshPanels(xh);
    if (paymentActions().mailReceipt) paymentActions().mailReceipt(lsh, xh);
}

void Tfrm_showsf::refreshPanels(const QString& xh) {
    showlnjfqk(xh);
    show_qfjk(xh);
}

// ---------------------------------------------------------------- arrears panel

void Tfrm_showsf::show_qfjk(const QString& xh) {
    QVector<int> months;
    try {
        months = openMonths(app().database(), xh, Clock::today(), app().settings().readBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true));
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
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
    if (parts[0] == QLatin1String("0"))
        collectMonth(parts[1], date);
    else if (parts[0] == QLatin1String("1"))
        markFree(parts[1], date);
}

void Tfrm_showsf::collectMonth(const QString& xh, const QDate& date) {
    loadDetails(xh, date);
    QString text = detailsGroup->title() + QStringLiteral("\n\r");
    for (const fees::FeeItemLine& l : lines_)
        if (l.ticked && l.hasAmount()) text += l.itemText() + QLatin1Char(':') + l.amountText + QStringLiteral("元\n\r");
    text += QStringLiteral("应金额：") + due_.toPlain() + QStringLiteral("元\n\r确定要补收欠费吗？");
    if (!askQuestion(text, QStringLiteral("操作提示"))) return;
    setMonthHint(dateHint(date));
    payAndPrint();
}

void Tfrm_showsf::markFree(const QString& xh, const QDate& date) {
    if (!checkPermission(QStringLiteral("本月不收费"))) return;
    if (!askQuestion(QStringLiteral("确定标记本月不收费吗？"), QStringLiteral("询问"))) return;
    if (!reenterPassword(this)) return;
    try {
        markMonthFree(app().database(), xh, date.year(), date.month(), app().yfm);
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    showlnjfqk(xh);
    show_qfjk(xh);
}

// ---------------------------------------------------------------- history panel

void Tfrm_showsf::showlnjfqk(const QString& xh) {
    QVector<HistoryEntry> rows;
    try {
        rows = paymentHistory(app().database(), xh, Clock::today().year());
    } catch (const DbError& e) {
        showMessage(e.message(), QStringLiteral("错误"), MsgIcon::Error);
    }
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
        if (paymentActions().printReceipt) paymentActions().printReceipt(lsh);
        return;
    }
    if (!target.endsWith(QLatin1String("-d"))) return;
    if (!checkPermission(QStringLiteral("收费删除"))) return;
    if (!askQuestion(QStringLiteral("确定要删除此条收费记录吗？"), QStringLiteral("询问"))) return;
    if (!reenterPassword(this)) return;
    try {
        deletePayment(app().database(), lsh);
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    showMessage(QStringLiteral("此条收费记录已成功删除。"), QStringLiteral("操作提示"));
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
