#pragma once
// 幼儿查找: the child picker. A search box over the active children (name or
// pinyin initials) and a list; 确定 or a double click picks the current row.
// The caller (the temporary-receipt editor) copies picked() into its name
// box, remembered student number, class box and sex box after an OK result;
// after a Cancel result it clears its name box, remembered student number and
// remembered class.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace xm {

class Database;
class Messenger;
class IniFile;
class WidthMemory;

class Tfrm_findye : public QDialog {
    Q_OBJECT
public:
    // A failed search is told through messenger.
    Tfrm_findye(Messenger& messenger, Database& db, IniFile* settings, QWidget* parent = nullptr);

    struct Picked {
        QString xm, xb, xh, bj;
    };
    // The child chosen by 确定 (empty values when the list was empty).
    const Picked& picked() const { return picked_; }

    void runSearch();  // on show and on every change of the search box
    void confirm();    // 确定 / double click: OK result
    void cancel();     // 关闭: Cancel result, nothing picked

    QLineEdit* search;
    QTableWidget* grid;
    QPushButton *btnOk, *btnClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Messenger& messenger_;
    Database& db_;
    Picked picked_;

    WidthMemory* widths_ = nullptr;
};

}  // namespace xm
