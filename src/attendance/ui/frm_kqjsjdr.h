#pragma once
// 考勤机数据导入: stages the punches of an attendance-machine file, matches the
// chosen month's day counts to the children's cards and, after the user
// confirms, writes them into that month's attendance column.
#include <QDialog>

#include "attendance/punchimport.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace xm {

class Session;

class Tfrm_kqjsjdr : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_kqjsjdr(Session& session, QWidget* parent = nullptr);

    void chooseFile();
    // Stages file (tests call this directly); false when it could not be read.
    bool stageFile(const QString& file);
    // 开始导入: matches, shows the three lists, asks, writes. True when written.
    bool startImport();

    int month() const;  // 1..12 of the ticked radio button
    // Whether counts were written since the dialog opened.
    bool written() const { return written_; }
    void setMonth(int m);

    QRadioButton* months[12];
    QLineEdit* fileBox;
    QToolButton* btnFile;
    QTabWidget* tabs;
    QTableWidget *matchedList, *unknownList, *unpunchedList, *garbledList;
    QPushButton* btnStart;
    QPushButton* btnClose;

private:
    void showGarbled(const attendance::PunchFile& f);
    void showMatch(const attendance::MatchResult& m);
    bool staged_ = false;
    bool written_ = false;
};

}  // namespace xm
