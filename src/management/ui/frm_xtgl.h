#pragma once
// The settings dialog 系统设置 (modal): the kindergarten's data, the mailbox
// and its test, the receipt logo and notice, printers and paper, attendance
// and charging modes with the childcare-fee rules and the full-attendance
// days, the look and the voice. "应用设置" writes everything.
#include <QByteArray>
#include <QDialog>
#include <QVector>
#include <optional>

#include "db/serversettings.h"
#include "management/xtgl.h"
#include "mail/smtp.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_xtgl : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_xtgl(Session& session, QWidget* parent = nullptr);

    // What the controls hold now.
    XtglValues values() const;
    // The mailbox test's log box.
    QStringList mailLog() const;
    // Copies file over image/logo.jpg and shows it (the end of "插入图标").
    bool insertLogo(const QString& file);
    // Takes the picture file as the collection code (收款码) shown on the
    // 收款设置 page, stored by "应用设置"; false with a message when it is
    // no picture that can be printed.
    bool setCollectionCode(const QString& file);
    // No collection code any more (removed by "应用设置").
    void clearCollectionCode();
    // Whether "应用设置" finished (the settings were saved).
    bool saved() const { return saved_; }

    // Controls by role (their captions are on screen; tests reach them here).
    QTabWidget* pages() const { return pages_; }
    QLineEdit *edDwmc, *edDwdz, *edTel, *edSkr;
    QLineEdit *edEmailUser, *edEmailPassword, *edPop, *edPort;
    QPushButton* btnTestMail;
    QLabel* logoView;
    QPushButton* btnInsertLogo;
    QComboBox *cbPrintXp, *cbPrintQt;
    QComboBox *cbPrinterKind, *cbEscposRoll;
    QLineEdit* edEscposAddress;
    QCheckBox* ckCashDrawer;
    QRadioButton *rbPortrait, *rbLandscape;
    QLabel* lbPaper;
    QComboBox *cbPaper, *cbGroups;
    QCheckBox *ckRule1, *ckRule2, *ckRule3;
    QLineEdit *edValues1, *edValues2, *edByfbl, *edValues3, *edJe1;
    QPlainTextEdit* edNotice;
    QRadioButton *rbPresent, *rbAbsent, *rbNormal, *rbTermStart;
    // 开始使用月份: ticked, no month before the one chosen is owed.
    QCheckBox* ckStartMonth;
    QDateEdit* edStartMonth;
    QTableWidget* gridDays;
    // 收款设置: one box per way of payment (paymentWays()), the collection
    // code picture and its buttons.
    QVector<QCheckBox*> ckWays;
    QLabel* collectionCodeView;
    QPushButton *btnChooseCollectionCode, *btnClearCollectionCode;
    QComboBox* cbLook;
    QRadioButton *rbFemale, *rbMale;
    // 数据库连接
    QCheckBox* ckServer;
    QLineEdit *edServerHost, *edServerPort, *edServerDb, *edServerUser, *edServerPassword;
    QComboBox* cbServerSsl;
    QLineEdit* edServerRootCert;  // sslrootcert, with a file chooser
    QPushButton* btnTestServer;
    QLabel* lbServerResult;
    QPushButton *btnApply, *btnCancel;

    // The server settings the 数据库连接 page holds now.
    ServerSettings serverValues() const;

public slots:
    void applySettings();  // "应用设置"
    void testMailbox();    // "测试邮箱"
    void chooseLogo();     // "插入图标"
    void chooseCollectionCode();  // "选择收款码图片"
    void testServer();     // "测试连接"

protected:
    void reject() override;

private:
    QWidget* buildUnitPage();
    QWidget* buildMailPage();
    QWidget* buildLogoPage();
    QWidget* buildPrintPage();
    QWidget* buildFeePage();
    QWidget* buildPaymentPage();
    void showCollectionCode();
    QWidget* buildOtherPage();
    QWidget* buildServerPage();
    void fillServer();
    // Writes the page's server settings when they changed; true when they did
    // (they take effect at the next start).
    bool saveServer();
    void fill(const XtglValues& v);
    void fillPaper(bool portrait, int index);
    // Enables the controls of the chosen receipt printer kind.
    void showPrinterKind();
    void addLog(const QString& line);
    void setBusy(bool busy);
    void showLogo();

    QTabWidget* pages_ = nullptr;
    QPlainTextEdit* mailLog_ = nullptr;
    QButtonGroup* voiceGroup_ = nullptr;
    bool filling_ = false;
    bool busy_ = false;
    bool saved_ = false;
    ServerSettings loadedServer_;  // as the settings file had them
    QByteArray storedCode_;                   // the collection code as the database had it
    std::optional<QByteArray> chosenCode_;    // chosen or cleared here, not yet stored
};

}  // namespace xm
