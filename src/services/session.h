#pragma once
// One running program's session: the program folder, the one database
// connection, the open settings file, the signed-in user and the values loaded
// from the settings (loadcs). Made once at start-up and handed by the wiring
// to the screens and to the logic that needs it; tests make their own.
//
// Logic that changes what open lists show announces it through the change
// signals below; open screens connect to them and refresh themselves.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/inifile.h"
#include "db/database.h"
#include "services/outside.h"

namespace xm {

class Session : public QObject {
    Q_OBJECT
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString path;  // program folder, always ending in '/'
    std::unique_ptr<Database> db;
    std::unique_ptr<IniFile> ini;  // config/Config.ini
    QString softtitle = QStringLiteral("欣苗幼儿园收费管理软件（高级版） V1.1");

    // Logged-in user. The password is not kept: re-entry and unlocking check
    // against the stored hash.
    QString yfm, yflb, yfjs;
    QStringList yfqx;           // permission names held
    QDateTime public_datetime;  // working fee date, midnight

    // Loaded by loadcs.
    QString dwmc, dwdz, dwlxdh;
    QString emailzf, emailzfpaw;
    QString printname;
    QString yylb = QStringLiteral("女");
    bool kqlb = true;

    // The outside services (src/services/outside.h): the wiring sets the
    // real ones, tests the ones they watch; a missing one is not offered.
    std::unique_ptr<ReceiptPrinter> receiptPrinter;
    std::unique_ptr<TempReceiptPrinter> tempReceiptPrinter;
    std::unique_ptr<ReportPrinter> reportPrinter;
    std::unique_ptr<ModalRunner> modalRunner;  // none: QDialog::exec
    std::unique_ptr<VoucherPrinter> voucherPrinter;
    std::unique_ptr<CashDrawer> cashDrawer;
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<ReceiptMailer> receiptMailer;
    std::unique_ptr<PhotoCapturer> photoCapturer;
    std::unique_ptr<PasswordReentry> passwordReentry;

    // What belongs to the program built over this session (the navigation of
    // its screens); dropped with the session.
    std::shared_ptr<void> wiring;

    // Status bar panels (the main window shows them when it is there).
    QString statusText[5];
    void set_ztlxx(const QString& text, int index) {
        if (index >= 0 && index < 5) statusText[index] = text;
        emit statusChanged(text, index);
    }

    Database& database() { return *db; }
    IniFile& settings() { return *ini; }
    QString file(const QString& rel) const { return path + rel; }

signals:
    // Children were added, changed, moved or removed (enrolment, classes,
    // fee items of a child, photos).
    void childrenChanged();
    // Payments, deposits or temporary receipts were recorded, voided or deleted.
    void paymentsChanged();
    // The fee items, grades, classes or other basic data changed.
    void feeItemsChanged();
    // The settings (Config.ini or the settings kept in the database) changed.
    void settingsChanged();
    // Panel index of the status bar shows text now.
    void statusChanged(const QString& text, int index);
};

// Sets the session's program folder (path, always ending in '/'). Does not
// touch the database or the settings file.
void setProgramFolder(Session& s, const QString& dir);

}  // namespace xm
