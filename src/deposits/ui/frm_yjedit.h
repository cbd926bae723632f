#pragma once
// 押金登记: the deposit dialog (modal). A class's children are listed; a
// child holding a deposit can only be refunded, any other child can only pay
// one. Also the printing of the deposit receipt (after taking, and reprints).
#include <QDialog>
#include <QVector>
#include <functional>

#include "db/database.h"
#include "report/report.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace xm {

class Session;
class WidthMemory;

// printyj: the receipt right after a deposit was taken: the count is raised
// first, then the printer dialog (the count stays raised when it is cancelled).
// Both print through the session's report printer (the printer dialog).
void printyj(Session& session, const QString& lsh, QWidget* parent = nullptr);
// 补打押金收据: the printer dialog first; the count is raised only when printed.
// Returns whether it was printed.
bool reprintyj(Session& session, const QString& lsh, QWidget* parent = nullptr);

class Tfrm_yjedit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_yjedit(Session& session, QWidget* parent = nullptr);

    void listClass();            // 选择班级 / 姓名 search: the class's children
    void childClicked(int row);  // choosing the mode for the child of a row
    bool save(bool print);       // 确定登记并打印 / 确定登记; true when stored
    void selectChild(const QString& xh);  // makes the child's row current and clicks it

    QComboBox* ComboBox1;
    QLineEdit* Edit4;            // search
    QTableWidget* DBAdvGrid1;
    QLineEdit *Edit1, *Edit2, *Edit3;   // 学号, 姓名, 班级
    QDateEdit* sDateEdit1;
    QRadioButton *sRadioButton2, *sRadioButton3;   // 入园押金 / 退押金
    QCheckBox* CheckBox1;        // 退押金后自动删除学籍档案
    QSpinBox* sCurrencyEdit1;    // amount, whole yuan
    QRadioButton *sRadioButton1, *sRadioButton4, *sRadioButton5;  // 毕业 / 中途离园 / 其他原因
    QPlainTextEdit* sMemo1;
    QPushButton *btnSavePrint, *btnSave, *btnCancel;

    QString yjyy = QStringLiteral("毕业");
    qint64 refundId = 0;  // the yjgl row refunded (0: a new deposit)
    QString lastLsh;      // the deposit number last taken

private:
    QVector<Row> rows_;
    QString storedRemark_, shownRemark_;
    Money heldAmount_;
    WidthMemory* widths_ = nullptr;
};

}  // namespace xm
