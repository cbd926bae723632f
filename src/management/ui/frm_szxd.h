#pragma once
// 设置向导: the set-up assistant of a new kindergarten. One page each for the
// kindergarten's details, grades and classes, fee items, the receipt
// printer, the administrator's password and the database key, then a
// summary. Every page can be skipped; "保存，下一步" stores the page (see
// management/firststart.h) and goes on.
#include <QDialog>
#include <QStringList>
#include <QVector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QComboBox;
class QDateEdit;
class QStackedWidget;
class QTableWidget;
class QSpinBox;

namespace xm {

class Session;

class Tfrm_szxd : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    enum Page { UnitPage = 0, ClassPage, FeePage, DaysPage, PrinterPage, PasswordPage, KeyPage, SummaryPage, PageCount };
    explicit Tfrm_szxd(Session& session, QWidget* parent = nullptr);

    int page() const;
    void goToPage(int page);
    // What each page did, for the summary ("已保存…" or "已跳过…").
    QStringList summaryLines() const;

    QListWidget* steps;
    QStackedWidget* pages;
    QPushButton *btBack, *btSkip, *btNext, *btClose;
    // 幼儿园信息
    // 数据存放位置 (shown only when the office-wide folder is offered, see
    // firststart::officeFolderOffer): the user's own folder, or one for every
    // user of the computer; taken when the page is left forward.
    QWidget* folderBox = nullptr;
    QRadioButton *rbOwnData = nullptr, *rbOfficeData = nullptr;
    QLineEdit *edName, *edAddress, *edTel;
    QDateEdit* edStartMonth;  // 开始使用月份; the current month unless set before
    // 年级和班级: grade, number of classes; then grade, class name.
    QTableWidget* gradeTable;
    QTableWidget* classTable;
    QPushButton *btAddClass, *btRemoveClass;
    // 收费项目: 收取 (tick), name, amount, period, refund rule.
    QTableWidget* feeTable;
    QPushButton* btAddFee;
    // 全勤天数: one box per month (1..12), the month's working days proposed.
    QVector<QSpinBox*> fullDays;
    // 收据打印机
    QRadioButton *rbSystem, *rbNetwork, *rbDevice;
    QComboBox* cbPrinter;
    QLineEdit *edNetwork, *edDevice;
    QPushButton* btTestPrint;
    // 管理员密码
    QLineEdit *edNewPassword, *edAgain;
    // 数据库密钥
    QLabel* lbKey;
    QPushButton *btMakeKey, *btPrintSheet, *btPdfSheet;
    // 完成
    QLabel* lbSummary;

    // The key made on the key page (stored form); empty until then.
    QString madeKey() const { return madeKey_; }
    // The sheet of the key made, into file (what 保存恢复单 does after its file dialog).
    bool saveSheetTo(const QString& file);

public slots:
    void next();   // 保存，下一步
    void skip();   // 跳过
    void back();   // 上一步
    void makeKey();
    void testPrint();
    void regenerateClasses();

protected:
    void done(int r) override;

private:
    bool savePage(int page);
    // Puts the data where the choice on the first page says; false (with a
    // message) when that failed.
    bool takeFolderChoice();
    void fillClasses(const QVector<QStringList>& lines);
    void showPage(int page);
    QStringList outcome_;
    QString folderOutcome_;
    QString madeKey_;
    bool sheetDone_ = false;
};

}  // namespace xm
