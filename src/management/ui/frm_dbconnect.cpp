#include "management/ui/frm_dbconnect.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/safefile.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "db/database.h"
#include "management/dbconnection.h"
#include "services/session.h"

namespace xm {

namespace {
QLineEdit* connectionField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
QPushButton* connectionButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
}  // namespace

Tfrm_dbconnect::Tfrm_dbconnect(Session& session, const QString& why, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("frm_dbconnect"));
    setWindowTitle(QStringLiteral("数据库连接"));
    auto* lay = new QVBoxLayout(this);
    lbWhy = new QLabel(why, this);
    lbWhy->setObjectName(QStringLiteral("lbWhy"));
    lbWhy->setWordWrap(true);
    lay->addWidget(lbWhy);
    ckServer = new QCheckBox(QStringLiteral("使用数据库服务器（多台电脑共用一个数据库）"), this);
    ckServer->setObjectName(QStringLiteral("ckServer"));
    lay->addWidget(ckServer);
    auto* form = new QFormLayout;
    edServerHost = connectionField(this, "edServerHost");
    edServerPort = connectionField(this, "edServerPort");
    edServerPort->setValidator(new QIntValidator(1, 65535, edServerPort));
    edServerDb = connectionField(this, "edServerDb");
    edServerUser = connectionField(this, "edServerUser");
    edServerPassword = connectionField(this, "edServerPassword");
    edServerPassword->setEchoMode(QLineEdit::Password);
    cbServerSsl = new QComboBox(this);
    cbServerSsl->setObjectName(QStringLiteral("cbServerSsl"));
    for (const QString& mode : sslmodeChoices())
        cbServerSsl->addItem(mode.isEmpty() ? QStringLiteral("自动（本机不加密，其他服务器验证证书）") : mode, mode);
    edServerRootCert = connectionField(this, "edServerRootCert");
    edServerRootCert->setPlaceholderText(QStringLiteral("不填：用 ~/.postgresql/root.crt"));
    btnRootCert = connectionButton(QStringLiteral("选择…"), "btnRootCert", this);
    auto* rootCert = new QHBoxLayout;
    rootCert->addWidget(edServerRootCert, 1);
    rootCert->addWidget(btnRootCert);
    form->addRow(QStringLiteral("服务器地址："), edServerHost);
    form->addRow(QStringLiteral("端口号："), edServerPort);
    form->addRow(QStringLiteral("数据库名称："), edServerDb);
    form->addRow(QStringLiteral("用户名："), edServerUser);
    form->addRow(QStringLiteral("密码："), edServerPassword);
    form->addRow(QStringLiteral("加密连接："), cbServerSsl);
    form->addRow(QStringLiteral("证书颁发机构文件："), rootCert);
    lay->addLayout(form);
    lbServerResult = new QLabel(this);
    lbServerResult->setObjectName(QStringLiteral("lbServerResult"));
    lbServerResult->setWordWrap(true);
    lay->addWidget(lbServerResult);
    auto* row = new QHBoxLayout;
    btnTestServer = connectionButton(QStringLiteral("测试连接"), "btnTestServer", this);
    btnSave = connectionButton(QStringLiteral("保存并重新连接"), "btnSave", this);
    btnQuit = connectionButton(QStringLiteral("退出"), "btnQuit", this);
    row->addWidget(btnTestServer);
    row->addStretch(1);
    row->addWidget(btnSave);
    row->addWidget(btnQuit);
    lay->addLayout(row);
    connect(btnTestServer, &QPushButton::clicked, this, &Tfrm_dbconnect::testServer);
    connect(btnSave, &QPushButton::clicked, this, &Tfrm_dbconnect::save);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRootCert, &QPushButton::clicked, this, &Tfrm_dbconnect::chooseRootCert);

    ServerSettings s;
    try {
        s = readServerTarget(IniFile(settingsFile()));
    } catch (const DbError& e) {
        // A password that cannot be read back is typed anew.
        lbServerResult->setText(e.message());
        s.enabled = true;
    }
    ckServer->setChecked(s.enabled);
    edServerHost->setText(s.host);
    edServerPort->setText(QString::number(s.port));
    edServerDb->setText(s.dbname);
    edServerUser->setText(s.user);
    edServerPassword->setText(s.password);
    const int ssl = cbServerSsl->findData(s.sslmode);
    cbServerSsl->setCurrentIndex(ssl < 0 ? 0 : ssl);
    edServerRootCert->setText(s.sslrootcert);
}

QString Tfrm_dbconnect::settingsFile() const {
    return resolvePathCI(session_.path, QStringLiteral("config/Config.ini"));
}

ServerSettings Tfrm_dbconnect::values() const {
    ServerSettings s;
    s.enabled = ckServer->isChecked();
    s.host = edServerHost->text().trimmed();
    s.port = edServerPort->text().trimmed().isEmpty() ? 5432 : edServerPort->text().trimmed().toInt();
    s.dbname = edServerDb->text().trimmed();
    s.user = edServerUser->text().trimmed();
    s.password = edServerPassword->text();
    s.sslmode = cbServerSsl->currentData().toString();
    s.sslrootcert = edServerRootCert->text().trimmed();
    return s;
}

void Tfrm_dbconnect::testServer() {
    lbServerResult->setText(QStringLiteral("正在连接服务器，请稍后……"));
    QApplication::processEvents();
    const ConnectionTest t = testServerConnection(values());
    lbServerResult->setText(t.message);
    showMessage(session_.messenger(), t.message, QStringLiteral("测试连接"), t.ok ? MsgIcon::Information : MsgIcon::Warning);
}

void Tfrm_dbconnect::save() {
    const ServerSettings s = values();
    if (s.enabled) {
        const ConnectionTest t = testServerConnection(s);
        lbServerResult->setText(t.message);
        if (!t.ok) {
            showMessage(session_.messenger(), QStringLiteral("数据库连接设置没有保存：") + t.message, QStringLiteral("数据库连接"),
                        MsgIcon::Warning);
            return;
        }
    }
    try {
        IniFile ini(settingsFile());
        IniFile::Batch batch(ini);
        writeServerSettings(ini, s);
        batch.commit();
    } catch (const FileError& e) {
        showMessage(session_.messenger(), QStringLiteral("数据库连接设置没有保存：") + e.message(), QStringLiteral("数据库连接"),
                    MsgIcon::Error);
        return;
    }
    accept();
}

void Tfrm_dbconnect::chooseRootCert() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择证书颁发机构文件"), edServerRootCert->text(),
                                                      QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
    if (!file.isEmpty()) edServerRootCert->setText(file);
}

}  // namespace xm
