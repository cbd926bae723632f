#pragma once
// 收费管理: the fee collection screen. Find a child, see the month's fee lines,
// adjust the ticks, type the cash, record the payment; with the child's
// arrears and payment history beside it. The work is done by a fee desk
// (fees/feedesk.h); the screen shows it and forwards what the user does. It
// learns of changes made elsewhere through the session's change signals.
#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>

#include "kit/navigation.h"
#include "common/money.h"
#include "fees/childsearch.h"
#include "fees/feedesk.h"
#include "fees/ui/childlistmodel.h"
#include "fees/ui/feegrids.h"
#include "fees/ui/listfreshness.h"

class QDialog;
class QTimer;
class QLineEdit;
class QCheckBox;
class QTableView;
class QTableWidget;
class QGroupBox;
class QPushButton;

namespace xm {

class Session;
class WidthMemory;


class Tfrm_showsf : public QWidget, public ReturningScreen, private fees::PaymentFollowUp {
    Q_OBJECT
public:
    Tfrm_showsf(Session& session, QWidget* parent);

    // The search at once (Enter in the search box, a text set by the program,
    // the first show): fills the children list and shows the first child.
    // Typing runs it after a short pause instead.
    void runSearch();
    // Brought back by its navigation item, or shown again: the list is read
    // again, keeping the chosen child, only when a change was announced
    // (children, payments, fee items, settings), the file was changed by
    // another program, or the working month or the search text changed.
    void broughtBack() override;
    // How often it was brought back or shown again (once per showing).
    int timesBroughtBack() const { return timesBroughtBack_; }
    // Enter in the search box: a search still waiting runs now; then the
    // cursor goes to 现金 for the chosen child. When several children match
    // and none was chosen with the arrows, the cursor goes to the list of
    // them instead: Up and Down choose, Enter takes the child (cursor to
    // 现金), Esc goes back to the search box.
    void searchEntered();
    // Up and Down in the search box or the list: the child above or below is chosen.
    void moveChild(int step);
    // Enter in 现金 or 实收: no cash typed is the exact amount; one question
    // names the child, the month, the amounts and the change (Yes by
    // default), then the payment is recorded and printed.
    void cashEntered();
    // Whether a typed search is waiting for the pause in typing.
    bool searchPending() const;
    // A click on row of the children list.
    void selectChild(int row);
    // Fills the details list for xh and the month of date.
    void loadDetails(const QString& xh, const QDate& date);
    // The two record buttons.
    void payAndPrint();
    void payAndMail();
    // Panels of the current child.
    void show_qfjk(const QString& xh);
    void showlnjfqk(const QString& xh);
    // Reads the month's lines, the history and the open months of xh under
    // one lock of the file, then shows them.
    void showChild(const QString& xh);
    void showHistory(const QVector<HistoryEntry>& rows, const QString& error);
    void showOpenMonths(const QString& xh, const QVector<int>& months, const QString& error);
    // Link handlers of the arrears list ("0,xh,date" / "1,xh,date") and the history list ("lsh-p" / "lsh-d").
    void arrearsLink(const QString& target);
    void historyLink(const QString& target);
    // The user ticks or unticks line row of the details list / types the amount of a "其它" line.
    void setLineTicked(int row, bool ticked);
    void setLineAmount(int row, const QString& text);
    // The user types into 现金.
    void setCash(const QString& text);
    // "为什么是这个金额？" for the selected line of the details list: a window
    // with the explanation, which can be printed. With no line selected the
    // whole month is explained: every line, then how the total due comes about.
    QDialog* explainSelectedLine();

    // State (read by tests).
    fees::FeeDesk& desk() { return desk_; }
    QString currentXh() const { return desk_.xh(); }
    const QVector<fees::FeeItemLine>& lines() const { return desk_.lines(); }
    Money due() const { return desk_.due(); }
    Money received() const { return desk_.received(); }
    Money cash() const { return desk_.cash(); }
    Money change() const { return desk_.change(); }
    Money refund() const { return desk_.refund(); }
    QDate month() const { return desk_.month(); }
    ChildListModel* childModel() const { return childModel_; }

    // Controls.
    QPushButton *btnQfmx, *btnClose, *btnYjgl, *btnSftj, *btnLssj, *btnPayPrint, *btnPayMail, *btnWhy;
    QPushButton* btnTzd;  // 缴费通知单: the notices and statements of the child shown
    QLineEdit *search, *xjje, *ysje, *ssje, *zlje;
    QCheckBox *chkVoice, *chkCash, *chkCard, *chkHide;
    // One box per way of payment, in the order of paymentWays() (chkCash and
    // chkCard are the first two), keys F2, F3, F4, …, above the money fields;
    // the ways the office does not take (系统设置) are hidden.
    QVector<QCheckBox*> wayBoxes;
    // The way a payment is recorded under: the ticked box; none ticked, the
    // first way in use other than 现金 (刷卡 by default), or 现金 when it is
    // the only one.
    QString chosenWay() const;
    // Shows the ways in use (read again from the settings).
    void showWaysInUse();
    QTableView* childList;
    QGroupBox *detailsGroup, *arrearsGroup, *historyGroup;
    QTableWidget *details, *qfjk_grid, *lcjfqkgrid;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int timesBroughtBack_ = 0;
    // fees::PaymentFollowUp: the program's post-payment actions.
    void announce(Money due, Money received) override;
    bool printReceipt(const QString& lsh) override;
    bool mailReceipt(const QString& lsh, const QString& xh) override;
    void openCashDrawer(const QString& jffs) override;

    void renderDetails();
    void updateMoneyFields();
    void refreshPanels(const QString& xh);
    void setChildCaptions(const QString& xm);
    ChildSearch currentSearch() const;
    // Reads the list for the current search; keeps the chosen child when
    // keepChild and it is still found, otherwise shows the first one.
    void listChildren(bool keepChild);
    void readyForNextChild();
    void syncOptions();
    // After a payment recorded with 缴费+打印: the list again with the child selected, the panels.
    void showPaid();
    void closeScreen();
    // After 缴费+打印 / 缴费+电邮 / Enter: the screen shows what the desk holds now.
    void afterRecording(const QString& lsh);
    // The search box takes the cursor unless something of this screen has it.
    void focusSearch();

    Session& session_;
    fees::FeeDesk desk_;
    WidthMemory *detailsWidths_, *arrearsWidths_, *historyWidths_;
    ListFreshness* fresh_;
    ChildListModel* childModel_;
    bool rendering_ = false;
    QTimer* searchTimer_;
    int historyRows_ = 0;
    bool chosenWithArrows_ = false;  // since the last search
};

}  // namespace xm
