#include "upgrade/ui/frm_upgrade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/restart.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/folders.h"
#include "common/messages.h"
#include "upgrade/version.h"

namespace xm {

namespace {
const QString kUpgradeCaption = QStringLiteral("软件升级");

QString typeText(const QString& type) {
    if (type == QStringLiteral("1")) return QStringLiteral("报表模板");
    if (type == QStringLiteral("2")) return QStringLiteral("图片");
    if (type == QStringLiteral("3")) return QStringLiteral("配置文件");
    if (type == QStringLiteral("4")) return QStringLiteral("主程序");
    return QStringLiteral("未知（%1）").arg(type);
}

// Passes what the run reports to the window's thread.
class WindowObserver : public UpgradeObserver {
public:
    explicit WindowObserver(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
    // Each report is handed over with a copy of its handler: the observer
    // itself ends with the run, possibly before the window has seen it all.
    void log(const QString& line) override { post_([f = onLog, line] { f(line); }); }
    void moduleCount(int count) override { post_([f = onCount, count] { f(count); }); }
    void currentModule(int number, const UpgradeModule& m) override {
        post_([f = onCurrent, number, m] { f(number, m); });
    }
    void blocks(qint64 total, qint64 done) override {
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        post_([f = onPercent, percent] { f(percent); });
    }
    void moduleState(int number, const QString& state) override {
        lastPercent_ = -1;
        post_([f = onState, number, state] { f(number, state); });
    }

    std::function<void(const QString&)> onLog;
    std::function<void(int)> onCount, onPercent;
    std::function<void(int, const UpgradeModule&)> onCurrent;
    std::function<void(int, const QString&)> onState;

private:
    std::function<void(std::function<void()>)> post_;
    int lastPercent_ = -1;
};
}  // namespace

UpgradeSetup UpgradeSetup::forThisProgram(const QString& programFolder, const QString& resourceFolder) {
    UpgradeSetup s;
    s.programDir = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    s.resourceDir = resourceFolder.isEmpty() ? xm::resourceFolder() : resourceFolder;
    s.packaged = packagedInstallation(s.resourceDir);
    s.programFile = QCoreApplication::applicationFilePath();
    s.version = programVersion();
    const QString dir = s.programDir;
    s.service = [dir] { return loadUpdateService(dir); };
    s.verifier = SignatureVerifier::builtIn();
    s.prepareRestart = [](const QString& newProgram, QString* error) {
        RestartPlan plan;
        plan.replacement = newProgram;
        return startAfterExit(plan, error);
    };
    s.endProgram = [] { QCoreApplication::quit(); };
    return s;
}

namespace {
UpgradeSetup setupOf(Session& session) {
    UpgradeSetup s = UpgradeSetup::forThisProgram(session.path, session.folders().resources);
    s.messenger = &session.messenger();
    return s;
}
}  // namespace

Tfrm_upgrade::Tfrm_upgrade(Session& session, QWidget* parent) : Tfrm_upgrade(setupOf(session), parent) {}

Tfrm_upgrade::Tfrm_upgrade(UpgradeSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), setup_(std::move(setup)) {
    setWindowTitle(kUpgradeCaption);
    build();
    resize(620, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

Tfrm_upgrade::~Tfrm_upgrade() {
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
}

void Tfrm_upgrade::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 10);
    root->setSpacing(8);
    root->addWidget(makeBanner(ProgramFolders(programFolderOf(setup_.programDir), setup_.resourceDir), this, 64, true));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(6);
    moduleList = new QTreeWidget(this);
    moduleList->setObjectName(QStringLiteral("moduleList"));
    moduleList->setRootIsDecorated(false);
    moduleList->setHeaderLabels({QStringLiteral("类型"), QStringLiteral("文件"), QStringLiteral("新版本"),
                                 QStringLiteral("状态")});
    moduleList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    moduleList->setMinimumHeight(130);
    body->addWidget(moduleList, 1);

    auto* pl = new QHBoxLayout;
    pl->addWidget(new QLabel(QStringLiteral("下载进度"), this));
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    pl->addWidget(progress, 1);
    body->addLayout(pl);

    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setMinimumHeight(140);
    body->addWidget(memo, 1);

    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    btStart = new QPushButton(QStringLiteral("开始"), this);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btCancel->setEnabled(false);
    btExit = new QPushButton(QStringLiteral("退出"), this);
    bl->addWidget(btStart);
    bl->addWidget(btCancel);
    bl->addWidget(btExit);
    body->addLayout(bl);
    root->addLayout(body, 1);

    // A packaged installation is upgraded by the system's package manager.
    if (setup_.packaged) {
        btStart->setEnabled(false);
        addLog(packagedUpgradeMessage());
    }

    connect(btStart, &QPushButton::clicked, this, &Tfrm_upgrade::start);
    connect(btCancel, &QPushButton::clicked, this, &Tfrm_upgrade::cancelRun);
    connect(btExit, &QPushButton::clicked, this, &QWidget::close);
}

void Tfrm_upgrade::addLog(const QString& line) {
    log_ << line;
    memo->appendPlainText(line);
}

void Tfrm_upgrade::resetCaption() { setWindowTitle(kUpgradeCaption); }

void Tfrm_upgrade::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void Tfrm_upgrade::background(std::function<void()> work) {
    cancel_ = false;
    worker_ = QThread::create([this, work] {
        try {
            work();
        } catch (const std::exception& e) {
            const QString why = QString::fromLocal8Bit(e.what());
            post([this, why] {
                addLog(QStringLiteral("升级处理失败！失败原因：") + why);
                btStart->setEnabled(true);
                btCancel->setEnabled(false);
                resetCaption();
            });
        }
        QThread* self = QThread::currentThread();
        post([this, self] { reap(self); });
    });
    worker_->start();
}

void Tfrm_upgrade::reap(QThread* finished) {
    // A worker already collected (the window was closed meanwhile) is not
    // mistaken for a newer one.
    if (!worker_ || worker_ != finished) return;
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

void Tfrm_upgrade::loadModules() {
    if (worker_ || setup_.packaged) return;
    btStart->setEnabled(false);
    addLog(QStringLiteral("正在读取服务器上的文件清单，请稍后..."));
    const auto serviceOf = setup_.service;
    background([this, serviceOf] {
        bool connected = false;
        ModuleList list;
        try {
            list = fetchModuleList(serviceOf(), &connected, &cancel_);
        } catch (const std::exception& e) {
            list.error = QString::fromLocal8Bit(e.what());
        }
        post([this, list, connected] {
            btStart->setEnabled(true);
            if (connected) connected_ = true;
            if (!connected && !cancel_) {
                addLog(QStringLiteral("连接服务器失败，请稍后再试。"));
            } else if (!list.ok) {
                addLog(list.error);
            }
            if (list.ok) showModules(list);
            emit modulesLoaded(list.ok);
        });
    });
}

void Tfrm_upgrade::showModules(const ModuleList& list) {
    moduleList->clear();
    int newer = 0;
    for (const UpgradeModule& m : list.modules) {
        const bool isNewer = compareVersions(m.version, setup_.version) > 0;
        if (isNewer) ++newer;
        auto* item = new QTreeWidgetItem(moduleList, {typeText(m.type), m.name, m.version,
                                                      isNewer ? QStringLiteral("待升级") : QStringLiteral("已是最新")});
        item->setData(0, Qt::UserRole, m.type);
    }
    for (int c = 0; c < 4; ++c)
        if (c != 1) moduleList->resizeColumnToContents(c);
    addLog(QStringLiteral("服务器上共有%1个文件，其中%2个需要升级。").arg(list.modules.size()).arg(newer));
}

void Tfrm_upgrade::listModule(int number, const UpgradeModule& m) {
    if (number < 1) return;
    const bool isNewer = compareVersions(m.version, setup_.version) > 0;
    const QStringList cells{typeText(m.type), m.name, m.version,
                            isNewer ? QStringLiteral("待升级") : QStringLiteral("已是最新")};
    QTreeWidgetItem* item = moduleList->topLevelItem(number - 1);
    if (item && item->text(1) != m.name) {
        // Another list than the one read before: shown anew from here on.
        while (moduleList->topLevelItemCount() >= number) delete moduleList->topLevelItem(number - 1);
        item = nullptr;
    }
    if (!item) {
        while (moduleList->topLevelItemCount() < number - 1) new QTreeWidgetItem(moduleList);
        item = new QTreeWidgetItem(moduleList, cells);
        item->setData(0, Qt::UserRole, m.type);
        for (int c = 0; c < 4; ++c)
            if (c != 1) moduleList->resizeColumnToContents(c);
    }
}

void Tfrm_upgrade::setModuleState(int number, const QString& state) {
    if (QTreeWidgetItem* item = moduleList->topLevelItem(number - 1)) item->setText(3, state);
}

void Tfrm_upgrade::start() {
    if (worker_ || restarting_) return;
    if (setup_.packaged) {
        showMessage(setup_.messenger ? *setup_.messenger : stderrMessenger(), packagedUpgradeMessage(),
                    QStringLiteral("提示"), MsgIcon::Information);
        emit runFinished();
        return;
    }
    closing_ = false;
    btStart->setEnabled(false);
    progress->setValue(0);
    const bool wasConnected = connected_;
    if (!wasConnected) addLog(QStringLiteral("正在连接服务器，请稍后..."));
    UpgradeJob job;
    job.programDir = setup_.programDir;
    job.programFile = setup_.programFile;
    job.currentVersion = setup_.version;
    job.verifier = setup_.verifier;
    job.cancel = &cancel_;
    job.packaged = setup_.packaged;
    const auto serviceOf = setup_.service;
    background([this, job, serviceOf, wasConnected]() mutable {
        job.service = serviceOf();
        if (!wasConnected) {
            const VersionProbe probe = probeVersion(job.service, [this] { return cancel_.load(); });
            if (!probe.connected) {
                post([this] {
                    showMessage(setup_.messenger ? *setup_.messenger : stderrMessenger(), QStringLiteral("连接服务器失败，请稍后再试。"), QStringLiteral("错误提示"), MsgIcon::Error);
                    btStart->setEnabled(true);
                    emit runFinished();
                });
                return;
            }
        }
        post([this, wasConnected] {
            connected_ = true;
            btCancel->setEnabled(true);
            if (!wasConnected) addLog(QStringLiteral("已成功连接服务器，开始升级处理。"));
        });

        WindowObserver obs([this](std::function<void()> f) { post(std::move(f)); });
        obs.onLog = [this](const QString& l) { addLog(l); };
        obs.onCount = [this](int n) { moduleCount_ = n; };
        // The list shows each file of the run as the run reaches it (it is
        // not read when the window opens: the service is contacted on 开始).
        obs.onCurrent = [this](int n, const UpgradeModule& m) {
            listModule(n, m);
            setWindowTitle(QStringLiteral("共%1个文件，当前下载第%2个文件，请稍后...").arg(moduleCount_).arg(n));
            progress->setValue(0);
        };
        obs.onPercent = [this](int p) { progress->setValue(p); };
        obs.onState = [this](int n, const QString& s) { setModuleState(n, s); };
        const UpgradeOutcome out = runUpgrade(job, obs);
        post([this, out] { runDone(out); });
    });
}

void Tfrm_upgrade::runDone(const UpgradeOutcome& out) {
    btCancel->setEnabled(false);
    if (closing_) {
        // The window was closed meanwhile: no restart behind the user's back.
        if (!out.stagedProgram.isEmpty()) QFile::remove(out.stagedProgram);
        return;
    }
    switch (out.state) {
    case UpgradeOutcome::State::Cancelled:
        btStart->setEnabled(true);
        resetCaption();
        break;
    case UpgradeOutcome::State::Failed:
        btStart->setEnabled(true);
        addLog(QStringLiteral("升级处理失败！失败原因：") + out.reason);
        resetCaption();
        break;
    case UpgradeOutcome::State::Completed:
        if (!out.stagedProgram.isEmpty()) {
            addLog(QStringLiteral("主程序下载成功！开始覆盖自身处理..."));
            QString why;
            bool ok = false;
            try {
                ok = setup_.prepareRestart && setup_.prepareRestart(out.stagedProgram, &why);
                if (!setup_.prepareRestart) why = QStringLiteral("无法重启本程序");
            } catch (const std::exception& e) {
                why = QString::fromLocal8Bit(e.what());
            }
            if (!ok) {
                QFile::remove(out.stagedProgram);
                addLog(QStringLiteral("替换本程序失败啦！错误原因=") + why);
                btStart->setEnabled(true);
                resetCaption();
                break;
            }
            restarting_ = true;
            addLog(QStringLiteral("即将重启本程序..."));
            resetCaption();
            btExit->setEnabled(false);
            QTimer::singleShot(setup_.restartDelayMs, this, [this] {
                if (setup_.endProgram) setup_.endProgram();
            });
            break;
        }
        btStart->setEnabled(true);
        progress->setValue(out.installed.isEmpty() ? progress->value() : 100);
        addLog(QStringLiteral("升级处理完成！"));
        resetCaption();
        break;
    }
    emit runFinished();
}

void Tfrm_upgrade::cancelRun() {
    if (!worker_) return;
    cancel_ = true;
    btCancel->setEnabled(false);
}

void Tfrm_upgrade::closeEvent(QCloseEvent* e) {
    if (restarting_) {  // the program ends in a moment
        e->ignore();
        return;
    }
    // Closing stops any work; a run stopped this way changes nothing.
    closing_ = true;
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    connected_ = false;
    QWidget::closeEvent(e);
}

Tfrm_upgrade* openUpgradeWindow(Session& session) {
    // The service is contacted only when the user presses 开始.
    auto* w = new Tfrm_upgrade(session);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

}  // namespace xm
