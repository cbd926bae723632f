#include "fees/ui/feegrids.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "kit/columnfit.h"
#include "fees/ui/childlistmodel.h"

namespace xm::feegrids {

namespace {

constexpr int kCaptionWidth = 320;
constexpr int kMaxColumnWidth = 180;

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

QLabel* linkCell(const QString& html, QObject* receiver, std::function<void(const QString&)> handler) {
    auto* l = new QLabel(html);
    l->setTextFormat(Qt::RichText);
    l->setAlignment(Qt::AlignCenter);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(l, &QLabel::linkActivated, receiver, [handler](const QString& t) { handler(t); });
    return l;
}

}  // namespace

void setElidedTitle(QGroupBox* box, const QString& text) {
    const QString shown = box->fontMetrics().elidedText(text, Qt::ElideRight, kCaptionWidth);
    box->setTitle(shown);
    box->setToolTip(shown == text ? QString() : text);
}

QPushButton* button(const QString& caption, const QString& tip) {
    auto* b = new QPushButton(caption);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

QLineEdit* moneyBox(bool editable) {
    auto* e = new QLineEdit(QStringLiteral("0"));
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(!editable);
    return e;
}

QGroupBox* boxed(QWidget* grid, const QString& title) {
    auto* box = new QGroupBox(title);
    (new QVBoxLayout(box))->addWidget(grid);
    return box;
}

void layOutScreen(QWidget* screen, QBoxLayout* topBar, QWidget* search, QWidget* children, QWidget* details,
                  QWidget* history, QWidget* arrears) {
    auto* finder = new QVBoxLayout;
    finder->addWidget(search);
    finder->addWidget(children, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(finder, 3);
    middle->addWidget(details, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(history, 1);
    bottom->addWidget(arrears, 0);

    auto* main = new QVBoxLayout(screen);
    main->addLayout(topBar);
    main->addLayout(middle, 3);
    main->addLayout(bottom, 2);
}

QTableWidgetItem* centred(const QString& text) {
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(Qt::AlignCenter);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return it;
}

// ---------------------------------------------------------------- children

QTableView* makeChildList(ChildListModel* model) {
    auto* list = new QTableView;
    list->setModel(model);
    list->setToolTip(QStringLiteral("查询到的幼儿列表"));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(24);
    list->horizontalHeader()->setResizeContentsPrecision(64);
    list->setFocusPolicy(Qt::ClickFocus);  // the search box's Up and Down move through it
    return list;
}

void fitChildList(QTableView* list, const QVector<FoundChild>& rows, int columns) {
    list->setColumnWidth(0, 40);
    const QFontMetrics fm = list->fontMetrics();
    const int padding = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 1;
    const int n = std::min(int(rows.size()), int(ChildListModel::kPage));
    for (int c = 1; c < columns; ++c) {
        int w = list->horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < n; ++r) w = std::max(w, fm.horizontalAdvance(rows[r].value(c - 1).toString()) + padding);
        list->setColumnWidth(c, std::min(w, kMaxColumnWidth));
    }
    // 姓名 and 联系电话 cut short take the room the list has to their right.
    widenIntoFreeSpace(list, {2, 6});
}

// ---------------------------------------------------------------- details

QTableWidget* makeDetailsGrid() {
    auto* details = new QTableWidget(0, 5);
    details->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费项目"), QStringLiteral("收费周期"),
                                        QStringLiteral("收费金额"), QStringLiteral("是否收取")});
    details->verticalHeader()->hide();
    details->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    details->setItemDelegateForColumn(ColTick, new CenteredCheckDelegate(details));
    details->setItemDelegateForColumn(ColAmount, new AmountDelegate(details));
    details->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    fitDetailsWidth(details);
    return details;
}

void fillDetails(QTableWidget* details, const QVector<fees::FeeItemLine>& lines, bool hide,
                 const std::function<bool(int)>& typedAmount) {
    details->setRowCount(0);
    details->setRowCount(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const fees::FeeItemLine& l = lines[i];
        details->setItem(i, ColNo, centred(QString::number(i + 1)));
        auto* item = centred(l.itemText());
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        details->setItem(i, ColItem, item);
        details->setItem(i, ColCycle, centred(l.sflx));
        auto* amount = centred(l.amountText());
        if (typedAmount(i)) amount->setFlags(amount->flags() | Qt::ItemIsEditable);
        details->setItem(i, ColAmount, amount);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(l.ticked ? Qt::Checked : Qt::Unchecked);
        tick->setTextAlignment(Qt::AlignCenter);
        details->setItem(i, ColTick, tick);
        details->setRowHeight(i, 32);
        details->setRowHidden(i, hide && !l.ticked);
    }
}

void fitDetailsWidth(QTableWidget* details) {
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

QGroupBox* makeDetailsBox(QTableWidget* details, QPushButton* btnWhy, const std::array<QLineEdit*, 4>& money,
                          const std::array<QPushButton*, 2>& pay, QWidget* ways) {
    auto* box = new QGroupBox(QStringLiteral("本次缴费详情"));
    auto* dl = new QVBoxLayout(box);
    dl->addWidget(details, 1);
    auto* why = new QHBoxLayout;
    why->addStretch(1);
    why->addWidget(btnWhy);
    dl->addLayout(why);
    if (ways) dl->addWidget(ways);
    auto* grid = new QGridLayout;
    const char* labels[] = {"现金:", "应收:", "实收:", "找零:"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i])), i / 2, (i % 2) * 2);
        grid->addWidget(money[i], i / 2, (i % 2) * 2 + 1);
    }
    grid->addWidget(pay[0], 0, 4);
    grid->addWidget(pay[1], 1, 4);
    dl->addLayout(grid);
    return box;
}

// ---------------------------------------------------------------- arrears

QTableWidget* makeArrearsGrid() {
    auto* grid = new QTableWidget(0, 2);
    grid->setHorizontalHeaderLabels({QStringLiteral("欠费年月"), QStringLiteral("操    作")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // 欠费年月 and the two links of 操作 whole, without a horizontal scroll bar.
    const QFontMetrics fm = grid->fontMetrics();
    const int month = fm.horizontalAdvance(QStringLiteral("2015年12月")) + 24;
    const int links = fm.horizontalAdvance(QStringLiteral("补收欠费    本月不收费")) + 32;
    const int first = std::max(month, grid->horizontalHeader()->sectionSizeHint(0));
    const int second = std::max(links, grid->horizontalHeader()->sectionSizeHint(1));
    grid->setColumnWidth(0, first);
    grid->setColumnWidth(1, second);
    grid->horizontalHeader()->setStretchLastSection(true);
    const int needed = first + second + 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    // As wide as its two columns: the rest of the row goes to the history.
    grid->setMinimumWidth(needed);
    grid->setMaximumWidth(needed + 40);
    return grid;
}

void fillOpenMonths(QTableWidget* grid, const QString& xh, const QVector<int>& months, int year, QObject* receiver,
                    const std::function<void(const QString&)>& onLink) {
    grid->setRowCount(0);
    for (int m : months) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, 0, centred(QStringLiteral("%1年%2月").arg(year).arg(m)));
        const QString date = QStringLiteral("%1-%2-1").arg(year).arg(m);
        const QString html = QStringLiteral("<p align=\"center\" fontsize=\"12\"><a href=\"0,%1,%2\">补收欠费</a>&nbsp;&nbsp;&nbsp;&nbsp;"
                                            "<a href=\"1,%1,%2\">本月不收费</a></p>")
                                 .arg(xh.toHtmlEscaped(), date);
        grid->setCellWidget(r, 1, linkCell(html, receiver, onLink));
    }
}

// ---------------------------------------------------------------- history

QTableWidget* makeHistoryGrid() {
    auto* grid = new QTableWidget(0, 6);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("小   票   号"),
                                     QStringLiteral("缴费金额(单位：元)"), QStringLiteral("缴费时间"),
                                     QStringLiteral("缴费方式"), QStringLiteral("操    作")});
    grid->verticalHeader()->hide();
    grid->setColumnWidth(0, 40);
    fitHeaders(grid);  // "缴费金额(单位：元)" whole from the first display
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

int fillHistory(QTableWidget* grid, const QVector<HistoryEntry>& rows, QObject* receiver,
                const std::function<void(const QString&)>& onLink) {
    grid->setRowCount(0);
    if (rows.isEmpty()) return 0;
    grid->setRowCount(rows.size() + 1);  // + footer
    Money sum;
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryEntry& h = rows[i];
        grid->setItem(i, 0, centred(QString::number(i + 1)));
        grid->setItem(i, 1, centred(h.lsh));
        grid->setItem(i, 2, centred(h.ssje.toPlain()));
        grid->setItem(i, 3, centred(h.jfsj));
        grid->setItem(i, 4, centred(h.jffs));
        const QString html = QStringLiteral("<p align=\"center\" fontsize=\"12\"><a href=\"%1-p\">补打小票</a>&nbsp;&nbsp;"
                                            "<a href=\"%1-d\">删除</a></p>")
                                 .arg(h.lsh.toHtmlEscaped());
        grid->setCellWidget(i, 5, linkCell(html, receiver, onLink));
        sum += h.ssje;
    }
    QFont bold = grid->font();
    bold.setBold(true);
    auto* footer = centred(sum.toPlain());
    footer->setFont(bold);
    footer->setFlags(Qt::ItemIsEnabled);
    grid->setItem(rows.size(), 2, footer);
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, 40);
    return rows.size();
}

void removeFromHistory(QTableWidget* grid, int* rows, const QString& lsh) {
    int& n = *rows;
    for (int i = 0; i < n; ++i) {
        if (!grid->item(i, 1) || grid->item(i, 1)->text() != lsh) continue;
        if (n == 1) {
            for (int c = 0; c < 5; ++c)
                if (grid->item(i, c)) grid->item(i, c)->setText(QString());
            grid->removeCellWidget(i, 5);
        } else {
            grid->removeRow(i);
            --n;
            for (int r = 0; r < n; ++r) grid->item(r, 0)->setText(QString::number(r + 1));
        }
        break;
    }
    Money sum;
    for (int r = 0; r < n; ++r)
        if (grid->item(r, 2)) sum += Money::parse(grid->item(r, 2)->text()).value_or(Money());
    if (auto* f = grid->item(n, 2)) f->setText(sum.toPlain());
}

}  // namespace xm::feegrids

namespace xm {

QString moneyFieldText(Money m) {
    const int64_t y = m.yuan(Rounding::HalfAwayFromZero);
    if (y == 0) return QStringLiteral("0");
    QString digits = QString::number(y < 0 ? -y : y);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
    return y < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace xm
