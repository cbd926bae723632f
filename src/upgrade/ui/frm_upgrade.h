#pragma once
// The upgrade window "软件升级": the module list of the update service, the
// download progress, a log of what happened, and the buttons "开始",
// "取消" and "退出". The work runs in the background; the window only shows
// it. A verified new program is moved into place after the program has ended
// and then started again.
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>

#include "common/messages.h"
#include "upgrade/service.h"
#include "upgrade/signature.h"
#include "upgrade/upgrade.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace xm {

class Session;

struct UpgradeSetup {
    QString programDir;   // the data folder
    QString resourceDir;  // the program's own files (empty: programDir)
    QString programFile;
    QString version;
    std::function<UpdateService()> service;
    SignatureVerifier verifier{QByteArray()};
    // Arranges for newProgram to replace the program file once the program
    // has ended, and for the program to start again; false with the reason
    // when that is impossible.
    std::function<bool(const QString& newProgram, QString* error)> prepareRestart;
    // Ends the program (after the restart is arranged and 3 seconds passed).
    std::function<void()> endProgram;
    int restartDelayMs = 3000;
    // A packaged installation (common/folders.h): the window says how the
    // system upgrades it and offers no run of its own.
    bool packaged = false;
    // Where the window's messages go (the session's messenger; not owned).
    // Without one they go to standard error.
    Messenger* messenger = nullptr;

    // The running program: its data folder, its own files, file, version,
    // the service of its config/server_client.ini, the maker's key built into
    // it, and whether it was installed from a package.
    static UpgradeSetup forThisProgram(const QString& programFolder, const QString& resourceFolder = {});
};

class Tfrm_upgrade : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_upgrade(Session& session, QWidget* parent = nullptr);
    explicit Tfrm_upgrade(UpgradeSetup setup, QWidget* parent = nullptr);
    ~Tfrm_upgrade() override;

    QPushButton* btStart = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btExit = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* memo = nullptr;
    QTreeWidget* moduleList = nullptr;

    QStringList logLines() const { return log_; }
    // Background work (module list or upgrade run) still going on.
    bool busy() const { return worker_ != nullptr; }
    // Whether a restart with the new program has been arranged.
    bool restarting() const { return restarting_; }

public slots:
    // Reads the module list of the service into the list (in the background).
    void loadModules();
    // "开始": connects and runs the upgrade.
    void start();
    // "取消": stops the run; nothing is changed.
    void cancelRun();

signals:
    void modulesLoaded(bool ok);
    void runFinished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void addLog(const QString& line);
    void background(std::function<void()> work);
    void reap(QThread* finished);
    void post(std::function<void()> f);
    void showModules(const ModuleList& list);
    void listModule(int number, const UpgradeModule& m);
    void setModuleState(int number, const QString& state);
    void runDone(const UpgradeOutcome& out);
    void resetCaption();

    UpgradeSetup setup_;
    QStringList log_;
    QThread* worker_ = nullptr;
    std::atomic<bool> cancel_{false};
    bool connected_ = false;
    bool restarting_ = false;
    bool closing_ = false;
    int moduleCount_ = 0;
    int lastPercent_ = -1;
};

// Opens a new upgrade window for the running program (top level, deleted on
// close); it contacts the service when 开始 is pressed.
Tfrm_upgrade* openUpgradeWindow(Session& session);

}  // namespace xm
