#pragma once
// 数据管理 (modal): backup into the backup folder or onto a removable drive,
// restore from a backup, clearing chosen groups of data; restore and clearing
// end with a restart of the program. Every file is written through the
// checked copies of db/dbfile.h.
#include <QDialog>
#include <QVector>
#include <functional>

#include "management/dbgl.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace xm {

class Session;

class Tfrm_dbgl : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_dbgl(Session& session, QWidget* parent = nullptr);

    // The end of the folder chooser / the file chooser with a choice made.
    void setBackupFolder(const QString& folder);
    void setRestoreFile(const QString& file);

    QLineEdit *edPath, *edFile;
    QPushButton *btBrowsePath, *btBackup, *btBackupU, *btBrowseFile, *btRestore, *btClear;
    QPushButton *btRekey, *btSheet;  // 更换数据库密钥, 打印密钥恢复单
    QCheckBox* ckAuto;
    QVector<QCheckBox*> ckClear;  // in the order of clearGroups()

public slots:
    void backup();        // "备份数据"
    void backupToDrive(); // "备份到U盘"
    void restore();       // "开始还原"
    void rekey();         // "更换数据库密钥"
    void printSheet();    // "打印密钥恢复单" (after the password once more)
    void clear();         // "开始清空数据"
    void chooseFolder();
    void chooseFile();

protected:
    void done(int r) override;

private:
    void saveFields();
};

// "输入数据库密钥": asked when a backup does not open with the current key.
class Tfrm_srmy : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_srmy(Session& session, QWidget* parent = nullptr);
    QLineEdit* edKey;
    QPushButton *btOk, *btCancel;
};

// The removable-drive chooser 请选择U盘.
class Tfrm_selectu : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    using DriveSource = std::function<QVector<RemovableDrive>()>;
    explicit Tfrm_selectu(Session& session, QWidget* parent = nullptr, DriveSource source = {});

    QTreeWidget* list;
    QPushButton *btOk, *btCancel;
    // Rebuilds the list when the drives changed (also run by a timer while open).
    void refresh();
    const QVector<RemovableDrive>& drives() const { return drives_; }

public slots:
    void ok();  // "确定(&O)": a backup onto the chosen drive; the chooser stays open

private:
    DriveSource source_;
    QVector<RemovableDrive> drives_;
    QTimer* timer_;
};

}  // namespace xm
