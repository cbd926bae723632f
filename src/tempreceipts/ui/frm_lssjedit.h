#pragma once
// 临时收据编辑: the temporary receipt editor (modal). The child is a new pupil
// (新生, whose record is created with the receipt) or an existing one (老生,
// chosen with the child picker); free charge lines, a discount, the amount
// received, cash or card; 收据模板 files keep a set of lines for reuse. Stays
// open for any number of receipts.
#include <QDialog>
#include <functional>
#include <optional>

#include "tempreceipts/tempreceipts.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace xm {

class Session;

class Tfrm_findye;

// Prints temporary receipt lsh on the receipt printer (print_zs copies, no
// dialog); messages for a missing template or printer. The program's
// temporary receipt printer (Session::tempReceiptPrinter).
void printTempReceipt(Session& session, const QString& lsh);

class Tfrm_lssjedit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_lssjedit(Session& session, QWidget* parent = nullptr);
    ~Tfrm_lssjedit() override;

    // The questions this editor asks with the standard dialogs; tests answer
    // them here. (The child picker runs through the session's modal runner.)
    // The template name question (nullopt: cancelled).
    std::function<std::optional<QString>(QWidget*)> askTemplateName;
    // The template file chooser (empty: cancelled).
    std::function<QString(QWidget*)> chooseTemplateFile;

    static constexpr int kLineRows = 10;

    // Commands.
    bool saveReceipt(bool print);   // 确认收费 / 确认收费并打印; true when stored
    void saveTemplate();            // 保存收据模板
    void openTemplate();            // 打开收据模板
    bool openTemplateFile(const QString& file);
    void findChild();               // search button of 姓名
    void typeChosen(int index);     // 学生类型 changed by the user
    void idNumberLeft();            // leaving 幼儿身份证号
    void insertLine();
    void deleteLine();
    void closeEditor();             // 关闭

    // State and controls.
    QString oldxh;          // the picked child's student number (老生)
    QString templateName;   // the template last opened or saved
    QString lastLsh;        // the receipt number of the last receipt saved

    QLineEdit* xmEdit;
    QToolButton* btnFind;
    QComboBox* xbCombo;
    QDateEdit* rqEdit;
    QComboBox* typeCombo;
    QComboBox* bjCombo;
    QLineEdit* sfzhEdit;
    QDateEdit* csnyEdit;
    QLineEdit* sjEdit;
    QTableWidget* lines;
    QLineEdit* dueEdit;
    QDoubleSpinBox* zklEdit;
    QLineEdit* ssjeEdit;
    QRadioButton *rbCash, *rbCard;
    // One button per way of payment, in the order of paymentWays() (rbCash
    // and rbCard are the first two); the ways the office does not take
    // (系统设置) are hidden.
    QVector<QRadioButton*> wayButtons;
    QString chosenWay() const;
    void chooseWay(const QString& way);
    QPlainTextEdit* bzEdit;
    QCheckBox *chkCopy, *chkSaveNew;
    QPushButton *btnSavePrint, *btnSave, *btnSaveTpl, *btnOpenTpl, *btnClose, *btnInsert, *btnDelete;

    // The lines as the grid holds them, and the amounts shown.
    QVector<lssj::Line> gridLines() const;
    void setLineText(int row, const QString& content, const QString& amount);
    Money due() const;
    void recomputeDue();   // 应收 = sum of the lines; 实收 follows
    void followReceived(); // 实收 from 应收 and 折扣

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void resetLines(int rows);
    void renumber();
    void resetForNext();
    bool shown_ = false;
    bool filling_ = false;
};

}  // namespace xm
