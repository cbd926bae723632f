/*
 * Shows the children of a grade or class, each with a tick box in column 0, and marks a month
 * range free for the ticked ones. Choosing a grade refills the class list, with the all entry
 * first, and lists the whole grade. Choosing a class narrows the list. markFree gathers the ticked
 * 学号 and then checks the range, the permission, a question and the password, in that order. Only
 * after all of these does it call markMonthsFree. The payments signal goes out only when at least
 * one month was marked.
 */
#include "children/ui/frm_plbsf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "children/batchops.h"
#include "children/yeedit.h"
#include "common/messages.h"
#include "fees/feeengine.h"
#include "fees/payments.h"
#include "kit/gridreport.h"
#include "kit/listtools.h"
#include "services/session.h"
#include "users/permissions.h"

namespace xm {

namespace {

// The tick cell is enabled and user-checkable but not selectable or editable; it has no text, so
// only its check state records the choice.
QTableWidgetItem* freeTickItem() {
    auto* it = new QTableWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setTextAlignment(Qt::AlignCenter);
    return it;
}

QString freeMonthText(const QDate& d) { return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()); }

}  // namespace

// A row with no item in column 0 counts as not ticked.
bool Tfrm_plbsf::ticked(const QTableWidget* grid, int r) {
    const QTableWidgetItem* it = grid->item(r, 0);
    return it && it->checkState() == Qt::Checked;
}

void Tfrm_plbsf::setTicked(QTableWidget* grid, int r, bool on) {
    if (QTableWidgetItem* it = grid->item(r, 0)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

Tfrm_plbsf::Tfrm_plbsf(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("批量本月不收费"));
    grade = new QComboBox(this);
    childClass = new QComboBox(this);
    selectAll = new QCheckBox(QStringLiteral("全部选定"), this);
    kids = readOnlyGrid(this, QStringLiteral("plbsfkids"),
                        {QStringLiteral("选定"), QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"),
                         QStringLiteral("班级")});
    kids->setColumnWidth(0, 45);
    new WidthMemory(kids, session_.ini.get(), QStringLiteral("plbsfkids"));
    const QDate today = session_.today();
    // Both month boxes start on today's month; only year and month are shown, and markFree drops
    // the day.
    fromMonth = new QDateEdit(today, this);
    toMonth = new QDateEdit(today, this);
    for (QDateEdit* e : {fromMonth, toMonth}) e->setDisplayFormat(QStringLiteral("yyyy年M月"));
    btnMark = new QPushButton(QStringLiteral("标记不收费"), this);
    btnMark->setMinimumHeight(44);
    btnMark->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("年级"), this));
    bar->addWidget(grade, 1);
    bar->addWidget(new QLabel(QStringLiteral("班级"), this));
    bar->addWidget(childClass, 1);
    bar->addWidget(selectAll);
    auto* months = new QHBoxLayout;
    months->addWidget(new QLabel(QStringLiteral("从"), this));
    months->addWidget(fromMonth, 1);
    months->addWidget(new QLabel(QStringLiteral("到"), this));
    months->addWidget(toMonth, 1);
    months->addWidget(btnMark);
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(kids, 1);
    root->addWidget(new QLabel(QStringLiteral("已标记或没有应缴费用（已缴清、未收费）的月份不再标记。"), this));
    root->addLayout(months);
    resize(620, 560);

    // The all-grades entry comes first; if the grade names fail to load, the box holds only that
    // entry, after the error message.
    QStringList grades{children::allGradesEntry()};
    try {
        grades << children::gradeNames(session_.database());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    {
        const QSignalBlocker block(grade);
        grade->addItems(grades);
        grade->setCurrentIndex(0);
    }
    connect(grade, &QComboBox::activated, this, [this] { gradeChanged(); });
    connect(childClass, &QComboBox::activated, this, [this] { classChanged(); });
    connect(selectAll, &QCheckBox::toggled, this, [this](bool on) { selectAllToggled(on); });
    connect(btnMark, &QPushButton::clicked, this, [this] { markFree(); });
    // Called directly because activated fires only on a user's choice, so the first class list and
    // children list come from here.
    gradeChanged();
}

void Tfrm_plbsf::showChildren(const QString& g, const QString& cls) {
    QVector<Row> rows;
    try {
        rows = children::associationCandidates(session_.database(), g, cls);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    // Setting the count to 0 first drops the old items and their tick states; on a database error
    // the return above leaves the old list in place.
    kids->setRowCount(0);
    kids->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        kids->setItem(r, 0, freeTickItem());
        int c = 1;
        // Columns 1 to 4 in this order; markFree reads 学号 from column 1.
        for (const char* col : {"xh", "xm", "nj", "bj"})
            kids->setItem(r, c++, readOnlyItem(rows[r].text(QString::fromLatin1(col))));
    }
    // Blocked so that unchecking does not run selectAllToggled; the label is therefore reset by
    // hand.
    const QSignalBlocker block(selectAll);
    selectAll->setChecked(false);
    selectAll->setText(QStringLiteral("全部选定"));
}

void Tfrm_plbsf::gradeChanged() {
    QStringList classes;
    try {
        classes = children::classesFor(session_.database(), grade->currentText());
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    {
        const QSignalBlocker block(childClass);
        childClass->clear();
        childClass->addItem(children::allGradesEntry());
        childClass->addItems(classes);
        childClass->setCurrentIndex(0);
    }
    // An empty class lists the whole grade.
    showChildren(grade->currentText(), {});
}

void Tfrm_plbsf::classChanged() { showChildren(grade->currentText(), childClass->currentText()); }

void Tfrm_plbsf::selectAllToggled(bool on) {
    // The label flips to name the opposite action.
    for (int r = 0; r < kids->rowCount(); ++r) setTicked(kids, r, on);
    selectAll->setText(on ? QStringLiteral("全部取消") : QStringLiteral("全部选定"));
}

bool Tfrm_plbsf::markFree() {
    Messenger& m = session_.messenger();
    const QString caption = QStringLiteral("操作提示");
    QStringList xhs;
    for (int r = 0; r < kids->rowCount(); ++r)
        if (ticked(kids, r)) xhs << kids->item(r, 1)->text();
    if (xhs.isEmpty()) {
        showMessage(m, QStringLiteral("没有选定任何幼儿！"), caption, MsgIcon::Warning);
        return false;
    }
    // Both ends are moved to the first of their month, so only year and month take part in the
    // comparison.
    const QDate from(fromMonth->date().year(), fromMonth->date().month(), 1);
    const QDate to(toMonth->date().year(), toMonth->date().month(), 1);
    if (to < from) {
        showMessage(m, QStringLiteral("结束月份不能早于开始月份。"), caption, MsgIcon::Warning);
        return false;
    }
    // Counts months inclusively; from month 11 of one year to month 2 of the next gives 1*12 + 2 -
    // 11 + 1 = 4.
    const int months = (to.year() - from.year()) * 12 + to.month() - from.month() + 1;
    // Permission is checked only after the selection and range pass, and before the question.
    if (!checkPermission(session_, QStringLiteral("本月不收费"))) return false;
    // One month shows a single label; a longer range shows both ends joined by 至.
    const QString range = months == 1 ? freeMonthText(from) : freeMonthText(from) + QStringLiteral("至") + freeMonthText(to);
    if (!askQuestion(m, QStringLiteral("确定将%1名幼儿的%2个月（%3）标记为本月不收费吗？").arg(xhs.size()).arg(months).arg(range),
                     QStringLiteral("询问")))
        return false;
    // The password is asked last, once the question has been confirmed.
    if (!reenterPassword(session_, this)) return false;
    FreeMonthsOutcome done;
    try {
        // Fee settings are read from the settings on every call and passed with session_.yfm.
        done = markMonthsFree(session_.database(), fees::FeeSettings::fromIni(session_.settings()), xhs, from, to,
                              session_.yfm);
    } catch (const DbError& e) {
        // Both failure messages say no month was marked; the call either writes the whole range or
        // none of it.
        showMessage(m, QStringLiteral("标记失败，没有标记任何月份：") + e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    } catch (const std::exception& e) {  // the receipt numbers of the month used up
        showMessage(m, QStringLiteral("标记失败，没有标记任何月份：") + QString::fromUtf8(e.what()), QStringLiteral("错误"),
                    MsgIcon::Error);
        return false;
    }
    // Skipped months alone do not count as a change, so no signal goes out for them.
    if (done.marked > 0) emit session_.paymentsChanged();
    QString text = QStringLiteral("已标记%1个月为本月不收费。").arg(done.marked);
    if (done.skipped > 0)
        text += QStringLiteral("另有%1个月已标记过或没有应缴费用，未再标记。").arg(done.skipped);
    showMessage(m, text, caption);
    // A run where every month was skipped returns false, even though no error occurred.
    return done.marked > 0;
}

}  // namespace xm
