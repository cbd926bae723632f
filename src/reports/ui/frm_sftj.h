#pragma once
// 收费统计: the day list of payments with its settlement state, settling a
// day, and the detail of a settlement (deleted payments shown as 作废 lines).
#include <QWidget>
#include <memory>

#include "reports/settlement.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class WidthMemory;

class Tfrm_sftj : public QWidget {
    Q_OBJECT
public:
    Tfrm_sftj(Session& session, QWidget* parent = nullptr);
    ~Tfrm_sftj() override;

    void show_sfqktj();
    void dayClicked(int row);
    void show_jsmx(const QString& jssj);
    void settle();  // 结算 of the current day-list row
    void printDays();
    void printDetail();
    QString exportDays();
    QString exportDetail();
    void closeScreen();

    const QVector<reports::DayRow>& days() const { return days_; }
    const reports::SettlementDetail& detail() const { return detail_; }
    QString detailTitle() const { return detailTitle_; }

    QTableWidget* DBAdvGrid1;
    QTableWidget* jsfxgrid;
    QLabel* footer;
    QPushButton *btnPrint, *btnExport, *btnSettle, *btnClose;
    QMenu *printMenu, *exportMenu;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVector<reports::DayRow> days_;
    reports::SettlementDetail detail_;
    QString detailTitle_;
    WidthMemory* listWidths_ = nullptr;
    WidthMemory* detailWidths_ = nullptr;
    Session& session_;
};

}  // namespace xm
