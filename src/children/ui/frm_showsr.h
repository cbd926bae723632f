#pragma once
// 生日提醒: the birthday page (today, tomorrow, the day after tomorrow, seven
// days ahead, this month) and the notice about tomorrow's birthdays.
#include <QWidget>
#include <functional>

#include "children/birthdays.h"
#include "kit/gridtools.h"

class QAbstractItemModel;
class QRadioButton;
class QPushButton;
class QTableView;

namespace xm {

class LinesModel;
class Session;
class WidthMemory;

class Tfrm_showsr : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_showsr(Session& session, QWidget* parent = nullptr);

    // Chooses a list (ticks its radio button) and shows it.
    void choose(birthdays::Which which);
    birthdays::Which chosen() const { return which_; }
    // The full print title: the kindergarten's name and the list's title.
    QString printTitle() const;
    void printList();
    QString exportList();
    void closeScreen();

    QRadioButton *rbToday, *rbTomorrow, *rbDayAfter, *rbWeek, *rbMonth;
    QPushButton *btnPrint, *btnExport, *btnClose;
    QTableView* grid;
    LinesModel* gridModel;

private:
    Session& session_;
    void showList();
    birthdays::Which which_ = birthdays::Which::Today;

    WidthMemory* widths_ = nullptr;
};

// The notice about tomorrow's birthdays ("注意：明天有…"); nothing when there
// are none. With openPage the main window (mainWindow) then shows the
// birthday page with tomorrow's list. Returns whether the notice was shown.
bool show_srye(Session& session, QWidget* mainWindow, bool openPage);

}  // namespace xm
