#pragma once
// The user editing dialog ("用户管理"): mode 1 adds users, mode 2 changes one.
#include <QDialog>
#include <QVector>

#include "users/users.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_yfedit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    Tfrm_yfedit(Session& session, int mode, const QString& userName, QWidget* parent = nullptr);
    int mode() const { return mode_; }

    QLineEdit* edName;
    QLineEdit* edRole;
    QLineEdit* edPassword;
    QLineEdit* edCreated;
    QComboBox* cbCategory;
    QComboBox* cbState;
    QGroupBox* gbPermissions;
    QVector<QCheckBox*> permissionBoxes;  // in permissionColumns() order; nullptr where there is none
    QPushButton* btSave;
    QPushButton* btCancel;

public slots:
    void save();

private:
    void showRecord();
    void startNewRecord();
    int mode_;
    UserRecord rec_;
};

}  // namespace xm
