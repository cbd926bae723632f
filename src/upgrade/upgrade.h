#pragma once
// The upgrade run: reads the module list of the update service, downloads
// every module newer than the running program into a staging folder, checks
// each file's signature, and only when every module arrived complete and
// verified puts them in place (templates in prt/, pictures in image/,
// configuration files in config/). A new program file is left verified beside
// the running one (program file + ".new") for the restart to move into place.
// A failed or cancelled run leaves every installed file as it was.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

#include "upgrade/service.h"
#include "upgrade/signature.h"

namespace xm {

struct UpgradeModule {
    QString type;        // "1" … "4"
    QString version;
    QString name;        // name on the service
    QByteArray signature;  // raw; empty when the list gives none
};

struct ModuleList {
    bool ok = false;
    QString error;
    QList<UpgradeModule> modules;
};

// Parses the text of the module list.
ModuleList parseModuleList(const QByteArray& text);
// Fetches and parses the module list of the service. cancel may be null.
ModuleList fetchModuleList(const UpdateService& service, bool* connected = nullptr,
                           const std::atomic<bool>* cancel = nullptr);

// Where a module of type is stored: prt/, image/, config/ of the program
// folder under the file's own name (any folder part of the service's name
// dropped), or the program file for type "4". Empty for any other type or a
// name without a file name.
QString moduleTarget(const QString& programDir, const QString& programFile, const UpgradeModule& m);

// What the run reports while it works (called on the run's own thread).
class UpgradeObserver {
public:
    virtual ~UpgradeObserver() = default;
    virtual void log(const QString& line) {}
    virtual void moduleCount(int count) {}
    virtual void currentModule(int number, const UpgradeModule& m) {}  // number from 1
    virtual void blocks(qint64 total, qint64 done) {}
    virtual void moduleState(int number, const QString& state) {}
};

// What the upgrade says in a packaged installation (common/folders.h,
// packagedInstallation): the system's package manager upgrades it; the
// program replaces none of its files itself.
QString packagedUpgradeMessage();

struct UpgradeJob {
    QString programDir;      // the data folder: changed templates, pictures, configuration files
    QString programFile;     // absolute file name of the running program
    QString currentVersion;  // the running program's version number
    UpdateService service;
    SignatureVerifier verifier{QByteArray()};
    const std::atomic<bool>* cancel = nullptr;
    // A packaged installation: the run refuses at once with
    // packagedUpgradeMessage(), downloading and replacing nothing.
    bool packaged = false;
};

struct UpgradeOutcome {
    enum class State { Completed, Failed, Cancelled };
    State state = State::Failed;
    QString reason;           // for Failed
    QStringList installed;    // files put in place (types 1 to 3)
    QStringList refused;      // names of modules refused for their signature
    QString stagedProgram;    // the verified new program waiting beside the old one
};

UpgradeOutcome runUpgrade(const UpgradeJob& job, UpgradeObserver& observer);

// The program folder as an absolute path ending in "/".
QString programFolderOf(const QString& programDir);
// The staging folder of a program folder (removed after every run).
QString stagingFolder(const QString& programDir);

}  // namespace xm
