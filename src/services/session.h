#pragma once
// One running program's session: its folders, the one database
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

#include "common/clock.h"
#include "common/folders.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "db/database.h"
#include "db/folderlock.h"
#include "services/outside.h"

namespace xm {

class Session : public QObject {
    Q_OBJECT
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The data folder (common/folders.h), always ending in '/': the
    // database, the settings file, backups, and the templates and pictures
    // the office changed.
    QString path;
    // The program's own files (templates, pictures, the pinyin table, sound
    // clips), ending in '/'; empty: the data folder holds them too (one
    // program folder, as a test's).
    QString resources;
    std::unique_ptr<Database> db;
    std::unique_ptr<IniFile> ini;  // config/Config.ini
    // The program folder's lock (db/folderlock.h): held shared while the
    // folder's data are open, exclusively for a restore, a new key, clearing,
    // compaction or moving to a server. Made by folderLockOf.
    mutable std::unique_ptr<FolderLock> folderLock;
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
    std::unique_ptr<GridPreviewer> gridPreviewer;
    std::unique_ptr<SaveFileAsker> saveFileAsker;
    std::unique_ptr<ProgramStarter> programStarter;  // none: QProcess, then every event loop ends
    std::unique_ptr<AnnouncementListener> announcementListener;  // none: nobody listens

    // Set once this copy has handed over to a new one (restartProgram): it
    // only ends now.
    bool handedOver = false;

    // The session's clock: runs in the program, fixed by tests. The database
    // the session opens reads it for "today".
    Clock clock;

    // Every message box and question of the session goes through its
    // messenger: the wiring installs the screen one, tests a scripted one.
    // Without one, messages go to standard error and questions are answered No.
    Messenger& messenger() const { return messenger_ ? *messenger_ : stderrMessenger(); }
    Messenger* installedMessenger() const { return messenger_; }
    // Not owned; nullptr returns to the default.
    void installMessenger(Messenger* m) { messenger_ = m; }
    // Owned by the session from now on.
    void installMessenger(std::unique_ptr<Messenger> m) {
        ownMessenger_ = std::move(m);
        messenger_ = ownMessenger_.get();
    }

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
    QDateTime now() const { return clock.now(); }
    QDate today() const { return clock.today(); }
    IniFile& settings() { return *ini; }
    QString file(const QString& rel) const { return path + rel; }
    // Both folders.
    ProgramFolders folders() const { return ProgramFolders(path, resources.isEmpty() ? path : resources); }
    // A file of the program's own (a template, a picture): the data folder's
    // copy when the office changed it, otherwise the shipped one.
    QString resourceFile(const QString& rel) const { return folders().resourceFile(rel); }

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

private:
    Messenger* messenger_ = nullptr;
    std::unique_ptr<Messenger> ownMessenger_;
};

// Sets the session's data folder (path, always ending in '/'). Does not
// touch the database or the settings file.
void setProgramFolder(Session& s, const QString& dir);
// Sets the session's resource folder (resources, ending in '/').
void setResourceFolder(Session& s, const QString& dir);
// Sets both (the folders the program found at its start).
void setFolders(Session& s, const ProgramFolders& folders);

// The lock of the session's program folder, made (holding nothing) when the
// session has none for its folder yet.
FolderLock& folderLockOf(const Session& s);

}  // namespace xm
