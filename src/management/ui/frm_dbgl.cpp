#include "management/ui/frm_dbgl.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "kit/restart.h"
#include "services/session.h"
#include "common/config.h"
#include "services/backup.h"
#include "services/head.h"
#include "services/serverbackup.h"
#include "common/messages.h"
#include "services/settings.h"
#include "db/dbfile.h"
#include "db/dbkey.h"
#include "db/folderlock.h"
#include "db/seatlock.h"
#include "management/dbgl.h"
#include "management/firststart.h"
#include "management/ui/sheetprint.h"
#include "users/permissions.h"

namespace xm {

namespace {

void restartAfter(Session& session) {
    if (!restartProgram(session))
        showMessage(session.messenger(), QStringLiteral("无法重新启动软件，请关闭后重新打开。"), QStringLiteral("错误"), MsgIcon::Error);
}

}  // namespace

Tfrm_dbgl::Tfrm_dbgl(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("数据管理"));
    auto* layout = new QVBoxLayout(this);

    auto* gBackup = new QGroupBox(QStringLiteral("数据备份路径"), this);
    auto* lb = new QVBoxLayout(gBackup);
    auto* rowPath = new QHBoxLayout;
    edPath = new QLineEdit(gBackup);
    btBrowsePath = new QPushButton(QStringLiteral("..."), gBackup);
    rowPath->addWidget(edPath, 1);
    rowPath->addWidget(btBrowsePath);
    lb->addLayout(rowPath);
    auto* rowButtons = new QHBoxLayout;
    btBackup = new QPushButton(QStringLiteral("备份数据"), gBackup);
    btBackupU = new QPushButton(QStringLiteral("备份到U盘"), gBackup);
    ckAuto = new QCheckBox(QStringLiteral("关闭软件时自动备份"), gBackup);
    rowButtons->addWidget(btBackup);
    rowButtons->addWidget(btBackupU);
    rowButtons->addWidget(ckAuto);
    rowButtons->addStretch(1);
    lb->addLayout(rowButtons);
    layout->addWidget(gBackup);

    auto* gRestore = new QGroupBox(QStringLiteral("数据还原"), this);
    auto* lr = new QHBoxLayout(gRestore);
    edFile = new QLineEdit(gRestore);
    btBrowseFile = new QPushButton(QStringLiteral("..."), gRestore);
    btRestore = new QPushButton(QStringLiteral("开始还原"), gRestore);
    lr->addWidget(edFile, 1);
    lr->addWidget(btBrowseFile);
    lr->addWidget(btRestore);
    layout->addWidget(gRestore);

    auto* gClear = new QGroupBox(QStringLiteral("数据初始化"), this);
    auto* lc = new QVBoxLayout(gClear);
    auto* warning = new QLabel(QStringLiteral("注意：数据清空后无法还原，请谨慎操作。"), gClear);
    warning->setStyleSheet(QStringLiteral("color:red"));
    lc->addWidget(warning);
    for (const ClearGroup& g : clearGroups()) {
        auto* c = new QCheckBox(g.caption, gClear);
        c->setChecked(false);
        ckClear.push_back(c);
        lc->addWidget(c);
    }
    btClear = new QPushButton(QStringLiteral("开始清空数据"), gClear);
    lc->addWidget(btClear, 0, Qt::AlignRight);
    layout->addWidget(gClear);

    auto* gKey = new QGroupBox(QStringLiteral("数据库密钥"), this);
    auto* lk = new QHBoxLayout(gKey);
    btRekey = new QPushButton(QStringLiteral("更换数据库密钥"), gKey);
    btSheet = new QPushButton(QStringLiteral("打印密钥恢复单"), gKey);
    lk->addWidget(btRekey);
    lk->addWidget(btSheet);
    lk->addStretch(1);
    layout->addWidget(gKey);

    const Session& a = session_;
    if (a.ini) {
        edPath->setText(cfg::bakpathStored(*a.ini));
        ckAuto->setChecked(cfg::autbak(*a.ini));
    }

    connect(btBrowsePath, &QPushButton::clicked, this, &Tfrm_dbgl::chooseFolder);
    connect(btBrowseFile, &QPushButton::clicked, this, &Tfrm_dbgl::chooseFile);
    connect(btBackup, &QPushButton::clicked, this, &Tfrm_dbgl::backup);
    connect(btBackupU, &QPushButton::clicked, this, &Tfrm_dbgl::backupToDrive);
    connect(btRestore, &QPushButton::clicked, this, &Tfrm_dbgl::restore);
    connect(btClear, &QPushButton::clicked, this, &Tfrm_dbgl::clear);
    connect(btRekey, &QPushButton::clicked, this, &Tfrm_dbgl::rekey);
    connect(btSheet, &QPushButton::clicked, this, &Tfrm_dbgl::printSheet);
    connect(ckAuto, &QCheckBox::clicked, this, [this](bool on) {
        if (session_.ini) cfg::setAutbak(session_.settings(), on);
    });
}

void Tfrm_dbgl::setBackupFolder(const QString& folder) {
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    edPath->setText(f);
    if (session_.ini) cfg::setBakpath(session_.settings(), folder);
}

void Tfrm_dbgl::setRestoreFile(const QString& file) { edFile->setText(file); }

void Tfrm_dbgl::chooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择存放备份文件的目录"), edPath->text());
    if (!folder.isEmpty()) setBackupFolder(folder);
}

void Tfrm_dbgl::chooseFile() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("打开备份文件"), edPath->text(),
                                                      QStringLiteral("备份文件 (*.bak)"));
    if (!file.isEmpty()) setRestoreFile(file);
}

void Tfrm_dbgl::backup() {
    if (edPath->text().trimmed().isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请选择备份路径。"), QStringLiteral("注意"), MsgIcon::Warning);
        return;
    }
    // The backup goes where the field says (a typed folder included).
    if (session_.ini) cfg::setBakpath(session_.settings(), edPath->text().trimmed());
    Fileback(session_);
}

void Tfrm_dbgl::backupToDrive() {
    Tfrm_selectu chooser(session_, this);
    chooser.exec();
}

void Tfrm_dbgl::restore() {
    const QString file = edFile->text().trimmed();
    if (file.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请先选择要恢复的数据文件。"), QStringLiteral("信息提示"));
        return;
    }
    Session& a = session_;
    // The data are replaced as a whole: never under another program that
    // has them open (it would go on with the old data, or fail to save).
    std::optional<ExclusiveUse> use;
    try {
        use.emplace(folderLockOf(a));
    } catch (const FileError& e) {
        showMessage(session_.messenger(), QStringLiteral("数据恢复失败！\n%1").arg(e.message()), QStringLiteral("操作提示"), MsgIcon::Warning);
        return;
    }
    const QString dbFile = a.db ? a.db->fileName() : a.path + QStringLiteral("data/yey.db");
    QString key = currentDatabaseKey(a);
    QString why, kept;
    bool ok = false;
    // A server's connection stays open: the restore replaces its tables' rows.
    const bool server = isServerInstallation(a);
    if (QFileInfo(file).isFile() && QFileInfo(file).size() > 0 && !fileOpensWithKey(file, key) &&
        askQuestion(session_.messenger(), QStringLiteral("这个备份文件用本机的数据库密钥打不开，它可能是在另一台电脑上、或者更换密钥之前备份的。\n"
                                   "要输入它的恢复单上的数据库密钥吗？"),
                    QStringLiteral("询问"), MsgIcon::Question)) {
        // A backup made under another key: the key from its recovery sheet.
        Tfrm_srmy ask(session_, this);
        if (ask.exec() != QDialog::Accepted) return;
        const QString backupKey = normalizeDatabaseKey(ask.edKey->text());
        if (server) {
            // The backup's rows go into the server; the installation keeps its key.
            try {
                kept = restoreServerBackup(a, file, backupKey);
                ok = true;
            } catch (const FileError& e) {
                why = e.message();
            }
        } else {
            if (a.db) a.db->close();
            try {
                kept = restoreDatabaseFileWithKey(file, dbFile, key, backupKey, a.settings(), backupFolder(a), backupStamp(a.clock));
                key = backupKey;
                ok = true;
            } catch (const FileError& e) {
                why = e.message();
            }
            if (a.db) a.db->open(dbFile, key, false);
            if (a.ini) a.ini->reload();
        }
    } else if (server) {
        ok = filehy(a, file, &why, &kept);
    } else {
        if (a.db) a.db->close();
        ok = filehy(a, file, &why, &kept);
        if (a.db) a.db->open(dbFile, key, false);
    }
    use.reset();
    if (!ok) {
        showMessage(session_.messenger(), QStringLiteral("数据恢复失败！\n%1").arg(why), QStringLiteral("操作提示"), MsgIcon::Warning);
        return;
    }
    QString text = QStringLiteral("数据恢复成功,即将重启软件。");
    if (!kept.isEmpty()) text += QStringLiteral("\n还原前的数据库已保存为：%1").arg(QDir::toNativeSeparators(kept));
    showMessage(session_.messenger(), text, QStringLiteral("信息提示"));
    // The settings saved in the restored database replace the settings file
    // (a seat of a server keeps its own).
    if (a.db && !server) {
        takeRestoredSettings(a.database(), a.path);
    }
    if (a.ini) a.ini->reload();
    // The settings (and their copy) name the key the restored file opens with.
    if (!server && a.db && a.db->isOpen() && a.ini && storedDatabaseKey(*a.ini) != a.db->key()) {
        storeDatabaseKey(*a.ini, a.db->key());
        backconfig(a.database(), a.path);
    }
    restartAfter(session_);
}

void Tfrm_dbgl::rekey() {
    if (!askQuestion(session_.messenger(), QStringLiteral("更换数据库密钥后，数据库和以后的备份都用新密钥加密，需要打印新的恢复单。\n"
                                    "更换之前做的备份仍然用原来的密钥，请保留原来的恢复单。\n确定要更换吗？"),
                     QStringLiteral("询问"), MsgIcon::Question))
        return;
    Session& a = session_;
    QString made;
    try {
        made = firststart::giveOwnKey(a.database(), a.settings(), a.path, folderLockOf(a));
    } catch (const FileError& e) {
        showMessage(session_.messenger(), QStringLiteral("数据库密钥没有更换，数据库保持原样。\n%1").arg(e.message()), QStringLiteral("错误"),
                    MsgIcon::Error);
        return;
    }
    a.settings().reload();
    showMessage(session_.messenger(), QStringLiteral("新的数据库密钥已经启用。请马上打印恢复单，妥善保管。"), QStringLiteral("信息提示"));
    Tfrm_hfd sheet(session_, currentRecoverySheet(session_), this);
    sheet.exec();
}

void Tfrm_dbgl::printSheet() {
    // The key is shown only after the password once more.
    if (!reenterPassword(session_, this)) return;
    Tfrm_hfd sheet(session_, currentRecoverySheet(session_), this);
    sheet.exec();
}

void Tfrm_dbgl::clear() {
    QVector<int> ticked;
    for (int i = 0; i < ckClear.size(); ++i)
        if (ckClear[i]->isChecked()) ticked << i;
    if (ticked.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("请选择要清空的数据。"), QStringLiteral("信息提示"));
        return;
    }
    if (!askQuestion(session_.messenger(), clearQuestion(ticked), QStringLiteral("询问"), MsgIcon::Warning)) return;
    try {
        clearData(folderLockOf(session_), session_.database(), ticked, session_.yfm);
        showMessage(session_.messenger(), QStringLiteral("数据清空成功,即将重启软件。"), QStringLiteral("信息提示"));
    } catch (const FolderBusy& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("信息提示"), MsgIcon::Warning);  // nothing cleared
        return;
    } catch (const SeatBusy& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("信息提示"), MsgIcon::Warning);  // nothing cleared
        return;
    } catch (const DbError& e) {
        // What ran before the failure stays done; the program restarts all the same.
        showMessage(session_.messenger(), QStringLiteral("数据清空没有全部完成：%1\n软件即将重启。").arg(e.message()), QStringLiteral("错误"),
                    MsgIcon::Error);
    }
    restartAfter(session_);
}

void Tfrm_dbgl::saveFields() {
    if (!session_.ini) return;
    try {
        IniFile& ini = session_.settings();
        ini.writeString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), edPath->text());
        cfg::setAutbak(ini, ckAuto->isChecked());
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QStringLiteral("无法保存设置文件：%1").arg(QString::fromUtf8(e.what())), QStringLiteral("警告"),
                    MsgIcon::Warning);
    }
}

void Tfrm_dbgl::done(int r) {
    saveFields();
    QDialog::done(r);
}

// ---------------------------------------------------------------- key of a backup

Tfrm_srmy::Tfrm_srmy(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("输入数据库密钥"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("这个备份文件用当前的数据库密钥打不开，它是用另一个密钥备份的。\n"
                                           "请输入这个备份的恢复单上印的数据库密钥（不分大小写，短横线可输可不输）："),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    edKey = new QLineEdit(this);
    layout->addWidget(edKey);
    auto* buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("确定"), this);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btOk->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    setFixedWidth(440);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- drive chooser

Tfrm_selectu::Tfrm_selectu(Session& session, QWidget* parent, DriveSource source)
    : QDialog(parent), session_(session), source_(source ? std::move(source) : DriveSource([] { return removableDrives(); })) {
    setWindowTitle(QStringLiteral("请选择U盘"));
    auto* layout = new QVBoxLayout(this);
    list = new QTreeWidget(this);
    list->setColumnCount(1);
    list->setHeaderLabels({QStringLiteral("本机U盘列表")});
    list->setRootIsDecorated(false);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btCancel = new QPushButton(QStringLiteral("取消(&N)"), this);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &Tfrm_selectu::ok);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Drives plugged in or pulled out while the chooser is open: the mounted
    // volumes are looked at again every two seconds (the mount table gives
    // no change notice that a file watcher could follow).
    timer_ = new QTimer(this);
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &Tfrm_selectu::refresh);
    timer_->start();
    refresh();
}

void Tfrm_selectu::refresh() {
    const QVector<RemovableDrive> now = source_();
    bool same = now.size() == drives_.size() && list->topLevelItemCount() == now.size();
    for (int i = 0; same && i < now.size(); ++i) same = now[i].root == drives_[i].root && now[i].entry == drives_[i].entry;
    if (same) return;
    QString selected;
    if (QTreeWidgetItem* it = list->currentItem()) selected = it->data(0, Qt::UserRole).toString();
    drives_ = now;
    list->clear();
    for (const RemovableDrive& d : drives_) {
        auto* it = new QTreeWidgetItem(list, {d.entry});
        it->setData(0, Qt::UserRole, d.root);
        if (d.root == selected) list->setCurrentItem(it);
    }
}

void Tfrm_selectu::ok() {
    QTreeWidgetItem* it = list->currentItem();
    if (!it || !it->isSelected()) {
        showMessage(session_.messenger(), QStringLiteral("请选择U盘"), QStringLiteral("操作提示"));
        return;
    }
    FilebackTo(session_, it->data(0, Qt::UserRole).toString());
}

}  // namespace xm
