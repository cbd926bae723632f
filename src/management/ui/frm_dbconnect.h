#pragma once
// 数据库连接 before the login: a seat that could not open its server database
// changes its own connection settings ([server] of its config/Config.ini)
// and tries again. The same fields as the page of 系统设置.
#include <QDialog>

#include "db/serversettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace xm {

class Session;

class Tfrm_dbconnect : public QDialog {
    Q_OBJECT
public:
    // why: what went wrong, shown above the fields. The settings file is the
    // one of the session's data folder (Session::path).
    Tfrm_dbconnect(Session& session, const QString& why, QWidget* parent = nullptr);

    QCheckBox* ckServer;
    QLineEdit *edServerHost, *edServerPort, *edServerDb, *edServerUser, *edServerPassword, *edServerRootCert;
    QComboBox* cbServerSsl;
    QPushButton *btnRootCert, *btnTestServer, *btnSave, *btnQuit;
    QLabel *lbWhy, *lbServerResult;

    // The settings the fields hold now.
    ServerSettings values() const;

public slots:
    void testServer();  // "测试连接"
    void save();        // "保存并重新连接": tried first, stored, then accepted
    void chooseRootCert();

private:
    QString settingsFile() const;
    Session& session_;
};

}  // namespace xm
