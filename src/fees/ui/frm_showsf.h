#pragma once
// 收费管理: the fee collection screen. Find a child, see the month's fee lines,
// adjust the ticks, type the cash, record the payment; with the child's
// arrears and payment history beside it.
#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>

#include "app/navigation.h"
#include "common/money.h"
#include "fees/feeengine.h"

class QLineEdit;
class QCheckBox;
class QTableView;
class QTableWidget;
class QGroupBox;
class QPushButton;

namespace xm {

class Database;
class IniFile;

// The children found by the search box: one query, LIKE patterns bound.
struct ChildSearchResult {
    QStringList headers;  // 学号 姓名 年级 班级 家长 联系电话 and "X月出勤天数"
    QVector<QVector<QVariant>> rows;
};
// The search of the fee screen for text t with the working date workDate.
ChildSearchResult searchChildren(Database& db, const IniFile& ini, const QDate& workDate, const QString& t);
// "### ### ##0" display of the money fields: whole yuan grouped by threes with spaces.
QString moneyFieldText(Money m);

class ChildListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setResult(ChildSearchResult r);
    int rowCount(const QModelIndex& = {}) const override { return int(result_.rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(result_.headers.size()) + 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QString xh(int row) const;
    QString xm(int row) const;
    int rowOf(const QString& xh) const;

private:
    ChildSearchResult result_;
};

class Tfrm_showsf : public QWidget, public ReturningScreen {
    Q_OBJECT
public:
    explicit Tfrm_showsf(QWidget* parent = nullptr);

    // Search box changed (and on show): fills the children list and shows the first child.
    void runSearch();
    // Brought back by its navigation item: the search runs again.
    void broughtBack() override;
    // A click on row of the children list.
    void selectChild(int row);
    // Fills the details list for xh and the month of date (jsjfje).
    void loadDetails(const QString& xh, const QDate& date);
    // The two record buttons.
    void payAndPrint();
    void payAndMail();
    // Panels of the current child.
    void show_qfjk(const QString& xh);
    void showlnjfqk(const QString& xh);
    // Link handlers of the arrears list ("0,xh,date" / "1,xh,date") and the history list ("lsh-p" / "lsh-d").
    void arrearsLink(const QString& target);
    void historyLink(const QString& target);
    // The user ticks or unticks line row of the details list / types the amount of a "其它" line.
    void setLineTicked(int row, bool ticked);
    void setLineAmount(int row, const QString& text);
    // The user types into 现金.
    void setCash(const QString& text);

    // State (read by tests).
    QString currentXh() const { return currentXh_; }
    const QVector<fees::FeeItemLine>& lines() const { return lines_; }
    Money due() const { return due_; }
    Money received() const { return received_; }
    Money cash() const { return cash_; }
    Money change() const { return change_; }
    Money refund() const { return refund_; }
    QString monthHint() const;
    void setMonthHint(const QString& hint);
    ChildListModel* childModel() const { return childModel_; }

    // Controls.
    QPushButton *btnQfmx, *btnClose, *btnYjgl, *btnSftj, *btnLssj, *btnPayPrint, *btnPayMail;
    QLineEdit *search, *xjje, *ysje, *ssje, *zlje;
    QCheckBox *chkVoice, *chkCash, *chkCard, *chkHide;
    QTableView* childList;
    QGroupBox *detailsGroup, *arrearsGroup, *historyGroup;
    QTableWidget *details, *qfjk_grid, *lcjfqkgrid;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void renderDetails();
    void recomputeTotals();
    void setDue(Money d);
    void updateMoneyFields();
    void refreshPanels(const QString& xh);
    void setChildCaptions(const QString& xm);
    QString xhOfCurrentRow() const;
    // Writes the payment of the ticked lines; the new receipt number, or empty
    // when nothing was written.
    QString writePayment(const QString& xh);
    bool recordSteps2to8(QString* lsh, QString* xh);
    void collectMonth(const QString& xh, const QDate& date);
    void markFree(const QString& xh, const QDate& date);
    void closeScreen();

    ChildListModel* childModel_;
    QString currentXh_;
    QVector<fees::FeeItemLine> lines_;
    Money due_, received_, cash_, change_, refund_;
    bool rendering_ = false;
    int historyRows_ = 0;
};

}  // namespace xm
