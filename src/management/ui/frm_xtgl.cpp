#include "management/ui/frm_xtgl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/columnfit.h"
#include "kit/navigation.h"
#include "kit/looks.h"
#include "kit/restart.h"
#include "management/dbconnection.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "services/settings.h"
#include "services/pictures.h"
#include "fees/ways.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/messages.h"

namespace xm {

namespace {

const QString kTestText = QStringLiteral("欣苗幼教收费管理软件测试邮箱发送功能，请未回复。");

QLineEdit* edit(QWidget* parent, const char* name, int width = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width > 0) e->setFixedWidth(width);
    return e;
}

}  // namespace

Tfrm_xtgl::Tfrm_xtgl(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("frm_xtgl"));
    setWindowTitle(QStringLiteral("系统设置"));
    setModal(true);
    resize(680, 560);

    auto* root = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    pages_->addTab(buildUnitPage(), QStringLiteral("幼儿园信息"));
    pages_->addTab(buildMailPage(), QStringLiteral("邮箱设置"));
    pages_->addTab(buildLogoPage(), QStringLiteral("小票图标"));
    pages_->addTab(buildPrintPage(), QStringLiteral("打印设置"));
    pages_->addTab(buildFeePage(), QStringLiteral("全勤及收费设置"));
    pages_->addTab(buildPaymentPage(), QStringLiteral("收款设置"));
    pages_->addTab(buildOtherPage(), QStringLiteral("其他设置"));
    pages_->addTab(buildServerPage(), QStringLiteral("数据库连接"));
    root->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("应用设置"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, &Tfrm_xtgl::applySettings);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_xtgl::reject);

    fill(loadXtgl(session_.settings(), session_.path));
    fillServer();
    showLogo();
    try {
        if (session_.db && session_.db->isOpen())
            storedCode_ = kindergartenPicture(session_.database(), collectionCodePicture());
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("无法读取收款码图片：") + e.message(), QStringLiteral("错误"),
                    MsgIcon::Warning);
    }
    showCollectionCode();
}

// ---------------------------------------------------------------------------
// Pages

QWidget* Tfrm_xtgl::buildUnitPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    edDwmc = edit(page, "edDwmc");
    edDwdz = edit(page, "edDwdz");
    edTel = edit(page, "edTel");
    edSkr = edit(page, "edSkr");
    form->addRow(QStringLiteral("幼儿园名称："), edDwmc);
    form->addRow(QStringLiteral("地址："), edDwdz);
    form->addRow(QStringLiteral("电话："), edTel);
    form->addRow(QStringLiteral("收款人："), edSkr);
    return page;
}

QWidget* Tfrm_xtgl::buildMailPage() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    edEmailUser = edit(page, "edEmailUser");
    edEmailPassword = edit(page, "edEmailPassword");
    edEmailPassword->setEchoMode(QLineEdit::Password);
    edPop = edit(page, "edPop");
    edPort = edit(page, "edPort", 80);
    edPort->setText(QStringLiteral("25"));
    form->addRow(QStringLiteral("发件箱名称："), edEmailUser);
    form->addRow(QStringLiteral("发件箱密码："), edEmailPassword);
    form->addRow(QStringLiteral("发件箱服务器："), edPop);
    form->addRow(QStringLiteral("发件箱端口号："), edPort);
    lay->addLayout(form);
    btnTestMail = new QPushButton(QStringLiteral("测试邮箱"), page);
    btnTestMail->setObjectName(QStringLiteral("btnTestMail"));
    auto* row = new QHBoxLayout;
    row->addWidget(btnTestMail);
    row->addStretch(1);
    lay->addLayout(row);
    mailLog_ = new QPlainTextEdit(page);
    mailLog_->setObjectName(QStringLiteral("mailLog"));
    mailLog_->setReadOnly(true);
    mailLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    lay->addWidget(mailLog_, 1);
    connect(btnTestMail, &QPushButton::clicked, this, &Tfrm_xtgl::testMailbox);
    return page;
}

QWidget* Tfrm_xtgl::buildLogoPage() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    logoView = new QLabel(page);
    logoView->setObjectName(QStringLiteral("logoView"));
    logoView->setAlignment(Qt::AlignCenter);
    logoView->setMinimumSize(240, 240);
    logoView->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(logoView, 1);
    btnInsertLogo = new QPushButton(QStringLiteral("插入图标"), page);
    btnInsertLogo->setObjectName(QStringLiteral("btnInsertLogo"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnInsertLogo);
    row->addStretch(1);
    lay->addLayout(row);
    connect(btnInsertLogo, &QPushButton::clicked, this, &Tfrm_xtgl::chooseLogo);
    return page;
}

QWidget* Tfrm_xtgl::buildPrintPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    cbPrintXp = new QComboBox(page);
    cbPrintXp->setObjectName(QStringLiteral("cbPrintXp"));
    cbPrintQt = new QComboBox(page);
    cbPrintQt->setObjectName(QStringLiteral("cbPrintQt"));
    for (QComboBox* c : {cbPrintXp, cbPrintQt}) {
        // Editable, so a stored printer that is not installed here still shows.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(printers);
    }
    form->addRow(QStringLiteral("小票打印机："), cbPrintXp);
    form->addRow(QStringLiteral("其他报表打印机："), cbPrintQt);

    rbPortrait = new QRadioButton(QStringLiteral("纵向(&P)"), page);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("横向(&S)"), page);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    rbPortrait->setChecked(true);
    auto* fx = new QHBoxLayout;
    fx->addWidget(rbPortrait);
    fx->addWidget(rbLandscape);
    fx->addStretch(1);
    form->addRow(QString(), fx);

    lbPaper = new QLabel(QStringLiteral("纵向打印纸张宽度："), page);
    lbPaper->setObjectName(QStringLiteral("lbPaper"));
    cbPaper = new QComboBox(page);
    cbPaper->setObjectName(QStringLiteral("cbPaper"));
    form->addRow(lbPaper, cbPaper);
    fillPaper(true, 0);

    cbGroups = new QComboBox(page);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    for (int n = 1; n <= 10; ++n) cbGroups->addItem(QString::number(n));
    auto* groups = new QHBoxLayout;
    groups->addWidget(new QLabel(QStringLiteral("分"), page));
    groups->addWidget(cbGroups);
    groups->addWidget(new QLabel(QStringLiteral("组打印"), page));
    groups->addStretch(1);
    form->addRow(QString(), groups);

    // Receipts straight to a thermal roll printer (ESC/POS), without a driver.
    cbPrinterKind = new QComboBox(page);
    cbPrinterKind->setObjectName(QStringLiteral("cbPrinterKind"));
    cbPrinterKind->addItems({QStringLiteral("系统打印机"), QStringLiteral("ESC/POS 网络打印机"),
                             QStringLiteral("ESC/POS 本机端口")});
    form->addRow(QStringLiteral("小票打印方式："), cbPrinterKind);
    edEscposAddress = edit(page, "edEscposAddress");
    form->addRow(QStringLiteral("打印机地址："), edEscposAddress);
    cbEscposRoll = new QComboBox(page);
    cbEscposRoll->setObjectName(QStringLiteral("cbEscposRoll"));
    cbEscposRoll->addItem(QStringLiteral("按纸张宽度"), 0);
    cbEscposRoll->addItem(QStringLiteral("58mm 卷纸（384点）"), 58);
    cbEscposRoll->addItem(QStringLiteral("80mm 卷纸（576点）"), 80);
    form->addRow(QStringLiteral("卷纸宽度："), cbEscposRoll);
    ckCashDrawer = new QCheckBox(QStringLiteral("打开钱箱"), page);
    ckCashDrawer->setObjectName(QStringLiteral("ckCashDrawer"));
    ckCashDrawer->setToolTip(QStringLiteral("现金缴费后打开接在小票打印机上的钱箱"));
    form->addRow(QString(), ckCashDrawer);
    connect(cbPrinterKind, &QComboBox::currentIndexChanged, this, [this] { showPrinterKind(); });
    showPrinterKind();

    connect(rbPortrait, &QRadioButton::toggled, this, [this](bool portrait) {
        if (!filling_) fillPaper(portrait, 0);
    });
    return page;
}

QWidget* Tfrm_xtgl::buildFeePage() {
    auto* page = new QWidget;
    auto* lay = new QGridLayout(page);

    auto* rules = new QGroupBox(page);
    auto* rl = new QGridLayout(rules);
    ckRule1 = new QCheckBox(rules);
    ckRule1->setObjectName(QStringLiteral("ckRule1"));
    ckRule2 = new QCheckBox(rules);
    ckRule2->setObjectName(QStringLiteral("ckRule2"));
    ckRule3 = new QCheckBox(rules);
    ckRule3->setObjectName(QStringLiteral("ckRule3"));
    edValues1 = edit(rules, "edValues1", 50);
    edValues2 = edit(rules, "edValues2", 50);
    edByfbl = edit(rules, "edByfbl", 50);
    edValues3 = edit(rules, "edValues3", 50);
    edJe1 = edit(rules, "edJe1", 50);
    auto ruleRow = [&](int r, QCheckBox* box, std::initializer_list<QWidget*> parts) {
        auto* h = new QHBoxLayout;
        h->addWidget(box);
        for (QWidget* w : parts) h->addWidget(w);
        h->addStretch(1);
        rl->addLayout(h, r, 0);
    };
    auto text = [&](const char* t) { return new QLabel(QString::fromUtf8(t), rules); };
    ruleRow(0, ckRule1, {text("出勤小于等于"), edValues1, text("天，保育费=本月保育费÷本月全勤天数×实际出勤天数。")});
    ruleRow(1, ckRule2, {text("出勤小于等于"), edValues2, text("天，保育费按"), edByfbl, text("%收取。")});
    ruleRow(2, ckRule3, {text("出勤小于等于"), edValues3, text("天，每天按"), edJe1, text("元计算保育费。")});
    lay->addWidget(rules, 0, 0, 1, 2);
    // Rules 1 and 3 exclude each other; rule 2 goes with either.
    connect(ckRule1, &QCheckBox::toggled, this, [this](bool on) {
        if (on) ckRule3->setChecked(false);
    });
    connect(ckRule3, &QCheckBox::toggled, this, [this](bool on) {
        if (on) ckRule1->setChecked(false);
    });
    ckRule1->setChecked(true);

    auto* notice = new QGroupBox(QStringLiteral("小票通知"), page);
    auto* nl = new QVBoxLayout(notice);
    edNotice = new QPlainTextEdit(notice);
    edNotice->setObjectName(QStringLiteral("edNotice"));
    nl->addWidget(edNotice);
    lay->addWidget(notice, 1, 0);

    auto* modes = new QVBoxLayout;
    auto* kq = new QGroupBox(QStringLiteral("请选择考勤方式(考勤模式选定后，请不要再修改，否则会数据混乱)"), page);
    auto* kql = new QHBoxLayout(kq);
    rbPresent = new QRadioButton(QStringLiteral("出勤"), kq);
    rbPresent->setObjectName(QStringLiteral("rbPresent"));
    rbAbsent = new QRadioButton(QStringLiteral("缺勤"), kq);
    rbAbsent->setObjectName(QStringLiteral("rbAbsent"));
    kql->addWidget(rbPresent);
    kql->addWidget(rbAbsent);
    modes->addWidget(kq);
    auto* sf = new QGroupBox(QStringLiteral("请选择收费模式"), page);
    auto* sfl = new QHBoxLayout(sf);
    rbNormal = new QRadioButton(QStringLiteral("正常收费"), sf);
    rbNormal->setObjectName(QStringLiteral("rbNormal"));
    rbTermStart = new QRadioButton(QStringLiteral("开学收费"), sf);
    rbTermStart->setObjectName(QStringLiteral("rbTermStart"));
    sfl->addWidget(rbNormal);
    sfl->addWidget(rbTermStart);
    modes->addWidget(sf);
    auto* ks = new QGroupBox(QStringLiteral("开始使用本软件的月份(此前的月份不计欠费)"), page);
    auto* ksl = new QHBoxLayout(ks);
    ckStartMonth = new QCheckBox(QStringLiteral("开始使用月份"), ks);
    ckStartMonth->setObjectName(QStringLiteral("ckStartMonth"));
    edStartMonth = new QDateEdit(ks);
    edStartMonth->setObjectName(QStringLiteral("edStartMonth"));
    edStartMonth->setDisplayFormat(QStringLiteral("yyyy年M月"));
    edStartMonth->setDate(session_.today());
    edStartMonth->setEnabled(false);
    connect(ckStartMonth, &QCheckBox::toggled, edStartMonth, &QWidget::setEnabled);
    ksl->addWidget(ckStartMonth);
    ksl->addWidget(edStartMonth, 1);
    modes->addWidget(ks);
    modes->addStretch(1);
    rbPresent->setChecked(true);
    rbNormal->setChecked(true);
    lay->addLayout(modes, 2, 0);

    auto* days = new QGroupBox(QStringLiteral("全勤天数设置"), page);
    auto* dl = new QVBoxLayout(days);
    gridDays = new QTableWidget(12, 2, days);
    gridDays->setObjectName(QStringLiteral("gridDays"));
    gridDays->setHorizontalHeaderLabels({QStringLiteral("月份"), QStringLiteral("全勤天数")});
    gridDays->verticalHeader()->setVisible(false);
    for (int m = 1; m <= 12; ++m) {
        auto* month = new QTableWidgetItem(QStringLiteral("%1月").arg(m));
        month->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        gridDays->setItem(m - 1, 0, month);
        gridDays->setItem(m - 1, 1, new QTableWidgetItem(QString::number(cfg::kQqtsDialogDefault)));
    }
    gridDays->horizontalHeader()->setStretchLastSection(true);
    // Both headers whole however narrow the page is laid out.
    gridDays->setMinimumWidth(std::max(gridDays->columnWidth(0), headerWidthNeeded(gridDays, 0)) +
                              headerWidthNeeded(gridDays, 1) + 2 * gridDays->frameWidth() +
                              gridDays->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    dl->addWidget(gridDays);
    lay->addWidget(days, 1, 1, 2, 1);
    lay->setRowStretch(1, 1);
    return page;
}

QWidget* Tfrm_xtgl::buildPaymentPage() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* ways = new QGroupBox(QStringLiteral("收取的缴费方式（收费和临时收据中可以选择的方式，每台电脑相同）"), page);
    auto* wl = new QHBoxLayout(ways);
    for (const QString& way : paymentWays()) {
        auto* box = new QCheckBox(way, ways);
        box->setObjectName(QStringLiteral("ckWay") + QString::number(ckWays.size()));
        box->setChecked(true);
        ckWays << box;
        wl->addWidget(box);
    }
    wl->addStretch(1);
    lay->addWidget(ways);

    auto* code = new QGroupBox(QStringLiteral("收款码（印在缴费通知单的缴费码旁边，每台电脑相同）"), page);
    auto* cl = new QVBoxLayout(code);
    collectionCodeView = new QLabel(code);
    collectionCodeView->setObjectName(QStringLiteral("collectionCodeView"));
    collectionCodeView->setAlignment(Qt::AlignCenter);
    collectionCodeView->setMinimumSize(200, 200);
    collectionCodeView->setFrameShape(QFrame::StyledPanel);
    cl->addWidget(collectionCodeView, 1);
    btnChooseCollectionCode = new QPushButton(QStringLiteral("选择收款码图片"), code);
    btnChooseCollectionCode->setObjectName(QStringLiteral("btnChooseCollectionCode"));
    btnClearCollectionCode = new QPushButton(QStringLiteral("不印收款码"), code);
    btnClearCollectionCode->setObjectName(QStringLiteral("btnClearCollectionCode"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnChooseCollectionCode);
    row->addWidget(btnClearCollectionCode);
    row->addStretch(1);
    cl->addLayout(row);
    auto* note = new QLabel(QStringLiteral("图片按原样打印，本软件不连接任何支付平台。"), code);
    note->setWordWrap(true);
    cl->addWidget(note);
    lay->addWidget(code, 1);
    connect(btnChooseCollectionCode, &QPushButton::clicked, this, &Tfrm_xtgl::chooseCollectionCode);
    connect(btnClearCollectionCode, &QPushButton::clicked, this, &Tfrm_xtgl::clearCollectionCode);
    return page;
}

QWidget* Tfrm_xtgl::buildOtherPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    cbLook = new QComboBox(page);
    cbLook->setObjectName(QStringLiteral("cbLook"));
    cbLook->addItems(availableLooks());
    form->addRow(QStringLiteral("界面皮肤："), cbLook);
    rbFemale = new QRadioButton(QStringLiteral("女声"), page);
    rbFemale->setObjectName(QStringLiteral("rbFemale"));
    rbMale = new QRadioButton(QStringLiteral("男声"), page);
    rbMale->setObjectName(QStringLiteral("rbMale"));
    voiceGroup_ = new QButtonGroup(page);
    voiceGroup_->addButton(rbFemale);
    voiceGroup_->addButton(rbMale);
    auto* voice = new QHBoxLayout;
    voice->addWidget(rbFemale);
    voice->addWidget(rbMale);
    voice->addStretch(1);
    form->addRow(QStringLiteral("播音员："), voice);
    // A look chosen is shown at once on every window; it is stored by "应用设置".
    connect(cbLook, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!filling_) applyLook(name);
    });
    return page;
}

QWidget* Tfrm_xtgl::buildServerPage() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    ckServer = new QCheckBox(QStringLiteral("使用数据库服务器（多台电脑共用一个数据库）"), page);
    ckServer->setObjectName(QStringLiteral("ckServer"));
    lay->addWidget(ckServer);
    auto* form = new QFormLayout;
    edServerHost = edit(page, "edServerHost");
    edServerPort = edit(page, "edServerPort", 80);
    edServerPort->setValidator(new QIntValidator(1, 65535, edServerPort));
    edServerDb = edit(page, "edServerDb");
    edServerUser = edit(page, "edServerUser");
    edServerPassword = edit(page, "edServerPassword");
    edServerPassword->setEchoMode(QLineEdit::Password);
    cbServerSsl = new QComboBox(page);
    cbServerSsl->setObjectName(QStringLiteral("cbServerSsl"));
    for (const QString& mode : sslmodeChoices())
        cbServerSsl->addItem(mode.isEmpty() ? QStringLiteral("自动（本机不加密，其他服务器验证证书）") : mode, mode);
    form->addRow(QStringLiteral("服务器地址："), edServerHost);
    form->addRow(QStringLiteral("端口号："), edServerPort);
    form->addRow(QStringLiteral("数据库名称："), edServerDb);
    form->addRow(QStringLiteral("用户名："), edServerUser);
    form->addRow(QStringLiteral("密码："), edServerPassword);
    form->addRow(QStringLiteral("加密连接："), cbServerSsl);
    edServerRootCert = edit(page, "edServerRootCert");
    edServerRootCert->setPlaceholderText(QStringLiteral("不填：用 ~/.postgresql/root.crt"));
    auto* rootCertRow = new QHBoxLayout;
    rootCertRow->addWidget(edServerRootCert, 1);
    auto* btnRootCert = new QPushButton(QStringLiteral("选择…"), page);
    btnRootCert->setObjectName(QStringLiteral("btnRootCert"));
    rootCertRow->addWidget(btnRootCert);
    form->addRow(QStringLiteral("证书颁发机构文件："), rootCertRow);
    connect(btnRootCert, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择证书颁发机构文件"), edServerRootCert->text(),
                                                          QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
        if (!file.isEmpty()) edServerRootCert->setText(file);
    });
    lay->addLayout(form);
    btnTestServer = new QPushButton(QStringLiteral("测试连接"), page);
    btnTestServer->setObjectName(QStringLiteral("btnTestServer"));
    auto* row = new QHBoxLayout;
    row->addWidget(btnTestServer);
    row->addStretch(1);
    lay->addLayout(row);
    lbServerResult = new QLabel(page);
    lbServerResult->setObjectName(QStringLiteral("lbServerResult"));
    lbServerResult->setWordWrap(true);
    lay->addWidget(lbServerResult);
    auto* note = new QLabel(QStringLiteral("更改后需要重新启动软件才能生效。"), page);
    lay->addWidget(note);
    lay->addStretch(1);
    connect(btnTestServer, &QPushButton::clicked, this, &Tfrm_xtgl::testServer);
    return page;
}

void Tfrm_xtgl::fillServer() {
    try {
        loadedServer_ = readServerSettings(session_.settings());
    } catch (const DbError& e) {
        // A damaged [server] section: shown empty, stored as it is until saved.
        loadedServer_ = ServerSettings{};
        lbServerResult->setText(e.message());
    }
    const ServerSettings& s = loadedServer_;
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

ServerSettings Tfrm_xtgl::serverValues() const {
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

void Tfrm_xtgl::testServer() {
    if (busy_) return;
    setBusy(true);
    lbServerResult->setText(QStringLiteral("正在连接服务器，请稍后……"));
    QApplication::processEvents();
    const ConnectionTest t = testServerConnection(serverValues());
    setBusy(false);
    lbServerResult->setText(t.message);
    showMessage(session_.messenger(), t.message, QStringLiteral("测试连接"), t.ok ? MsgIcon::Information : MsgIcon::Warning);
}

bool Tfrm_xtgl::saveServer() {
    const ServerSettings s = serverValues();
    // A page never switched on and left alone writes nothing: the settings
    // file of a file installation keeps no [server] section.
    if (sameServerSettings(s, loadedServer_)) return false;
    if (s.enabled) {
        const ConnectionTest check = testServerConnection(s);
        if (!check.ok) throw std::runtime_error(
            (QStringLiteral("数据库连接设置没有保存：") + check.message).toStdString());
    }
    IniFile::Batch batch(session_.settings());
    writeServerSettings(session_.settings(), s);
    batch.commit();
    loadedServer_ = s;
    // The database's copy of the settings stays the file's twin.
    if (session_.db && session_.db->isOpen()) backconfig(session_.database(), session_.path);
    return true;
}

void Tfrm_xtgl::showPrinterKind() {
    const int kind = cbPrinterKind->currentIndex();
    const bool escpos = kind > 0;
    cbPrintXp->setEnabled(!escpos);
    edEscposAddress->setEnabled(escpos);
    cbEscposRoll->setEnabled(escpos);
    ckCashDrawer->setEnabled(escpos);
    edEscposAddress->setPlaceholderText(kind == 2 ? QStringLiteral("/dev/usb/lp0")
                                                  : QStringLiteral("192.168.1.100:9100"));
}

void Tfrm_xtgl::fillPaper(bool portrait, int index) {
    cbPaper->clear();
    cbPaper->addItems(cfg::paperFormats(portrait));
    cbPaper->setCurrentIndex(index >= 0 && index < cbPaper->count() ? index : 0);
    lbPaper->setText(portrait ? QStringLiteral("纵向打印纸张宽度：") : QStringLiteral("横向打印纸张宽度："));
}

// ---------------------------------------------------------------------------
// Between the controls and the settings

void Tfrm_xtgl::fill(const XtglValues& v) {
    filling_ = true;
    if (cbLook->findText(v.look) < 0) cbLook->addItem(v.look);
    cbLook->setCurrentText(v.look);
    cbPrintXp->setCurrentText(v.printXp);
    cbPrintQt->setCurrentText(v.printQt);
    cbPrinterKind->setCurrentIndex(qBound(0, v.printerKind, 2));
    edEscposAddress->setText(v.escposAddress);
    cbEscposRoll->setCurrentIndex(qMax(0, cbEscposRoll->findData(v.escposRoll)));
    ckCashDrawer->setChecked(v.cashDrawer);
    showPrinterKind();
    edDwmc->setText(v.dwmc);
    edDwdz->setText(v.dwdz);
    edTel->setText(v.tel);
    edSkr->setText(v.skr);
    (v.attendancePresent ? rbPresent : rbAbsent)->setChecked(true);
    (v.normalCharging ? rbNormal : rbTermStart)->setChecked(true);
    ckStartMonth->setChecked(v.startMonth.isValid());
    if (v.startMonth.isValid()) edStartMonth->setDate(v.startMonth);
    edEmailUser->setText(v.emailUser);
    edEmailPassword->setText(v.emailPassword);
    edPop->setText(v.pop);
    edPort->setText(v.port);
    cbGroups->setCurrentIndex(cbGroups->findText(v.groupCount));  // -1: none chosen
    (v.portrait ? rbPortrait : rbLandscape)->setChecked(true);
    fillPaper(v.portrait, v.paperIndex);
    voiceGroup_->setExclusive(false);
    rbMale->setChecked(v.voice == QStringLiteral("男"));
    rbFemale->setChecked(v.voice == QStringLiteral("女"));
    voiceGroup_->setExclusive(true);
    edValues1->setText(v.values1);
    edValues2->setText(v.values2);
    edValues3->setText(v.values3);
    edJe1->setText(v.je1);
    edByfbl->setText(v.byfbl);
    ckRule1->setChecked(v.rule1);
    ckRule2->setChecked(v.rule2);
    ckRule3->setChecked(v.rule3);
    for (int m = 0; m < 12; ++m) gridDays->item(m, 1)->setText(v.fullDays[m]);
    edNotice->setPlainText(v.notice);
    for (int i = 0; i < ckWays.size(); ++i) ckWays[i]->setChecked(v.ways.isEmpty() || v.ways.contains(paymentWays().at(i)));
    filling_ = false;
}

XtglValues Tfrm_xtgl::values() const {
    XtglValues v;
    v.dwmc = edDwmc->text();
    v.dwdz = edDwdz->text();
    v.tel = edTel->text();
    v.skr = edSkr->text();
    v.look = cbLook->currentText();
    v.attendancePresent = rbPresent->isChecked();
    v.normalCharging = rbNormal->isChecked();
    if (ckStartMonth->isChecked()) {
        const QDate d = edStartMonth->date();
        v.startMonth = QDate(d.year(), d.month(), 1);
    }
    v.paperIndex = cbPaper->currentIndex();
    v.emailUser = edEmailUser->text();
    v.emailPassword = edEmailPassword->text();
    v.pop = edPop->text();
    v.port = edPort->text();
    v.printXp = cbPrintXp->currentText();
    v.printQt = cbPrintQt->currentText();
    v.printerKind = cbPrinterKind->currentIndex();
    v.escposAddress = edEscposAddress->text().trimmed();
    v.escposRoll = cbEscposRoll->currentData().toInt();
    v.cashDrawer = ckCashDrawer->isChecked();
    v.groupCount = cbGroups->currentText();
    v.portrait = rbPortrait->isChecked();
    v.voice = rbMale->isChecked() ? QStringLiteral("男") : rbFemale->isChecked() ? QStringLiteral("女") : QString();
    v.rule1 = ckRule1->isChecked();
    v.rule2 = ckRule2->isChecked();
    v.rule3 = ckRule3->isChecked();
    v.values1 = edValues1->text();
    v.values2 = edValues2->text();
    v.values3 = edValues3->text();
    v.byfbl = edByfbl->text();
    v.je1 = edJe1->text();
    v.notice = edNotice->toPlainText();
    for (int m = 0; m < 12; ++m) v.fullDays[m] = gridDays->item(m, 1) ? gridDays->item(m, 1)->text() : QString();
    for (int i = 0; i < ckWays.size(); ++i)
        if (ckWays[i]->isChecked()) v.ways << paymentWays().at(i);
    v.collectionCode = chosenCode_;
    return v;
}

// ---------------------------------------------------------------------------
// Actions

void Tfrm_xtgl::applySettings() {
    if (busy_) return;
    bool serverChanged = false;
    const XtglValues v = values();
    if (v.ways.isEmpty()) {
        pages_->setCurrentIndex(pages_->indexOf(ckWays.first()->parentWidget()->parentWidget()));
        showMessage(session_.messenger(), QStringLiteral("请至少选择一种缴费方式。"), QStringLiteral("操作提示"),
                    MsgIcon::Warning);
        return;
    }
    try {
        saveXtgl(session_, v);
        if (chosenCode_) {
            storedCode_ = *chosenCode_;
            chosenCode_.reset();
        }
        serverChanged = saveServer();
    } catch (const XtglConversionError& e) {
        showMessage(session_.messenger(), e.message(), QStringLiteral("错误"), MsgIcon::Error);
        return;
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    saved_ = true;
    showMessage(session_.messenger(), QStringLiteral("参数保存成功！"), QStringLiteral("操作提示"));
    if (serverChanged) {
        if (askQuestion(session_.messenger(), QStringLiteral("数据库连接已更改，需要重新启动软件才能生效。现在重新启动吗？"), QStringLiteral("询问"))) {
            if (!restartProgram(session_))
                showMessage(session_.messenger(), QStringLiteral("无法重新启动软件，请关闭后重新打开。"), QStringLiteral("错误"), MsgIcon::Error);
            return;
        }
    }
    // Open screens (the fee collection screen) take the new settings and
    // refresh themselves; an open fee screen is brought back to the front.
    emit session_.settingsChanged();
    if (existingScreen(QStringLiteral("showsf"))) {
        openScreen(QStringLiteral("showsf"));
        accept();
    }
}

void Tfrm_xtgl::reject() {
    if (busy_) return;  // the mailbox test is still talking to the server
    QDialog::reject();
}

void Tfrm_xtgl::addLog(const QString& line) { mailLog_->appendPlainText(line); }

QStringList Tfrm_xtgl::mailLog() const {
    return mailLog_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void Tfrm_xtgl::setBusy(bool busy) {
    busy_ = busy;
    pages_->setEnabled(!busy);
    btnApply->setEnabled(!busy);
    btnCancel->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void Tfrm_xtgl::testMailbox() {
    if (busy_) return;
    addLog(QStringLiteral("开始测试邮箱帐户..."));
    bool portOk = false;
    const int port = edPort->text().trimmed().toInt(&portOk);
    if (!portOk) {
        addLog(QStringLiteral("测试失败！"));
        return;
    }
    // The fields as typed, not the stored values.
    SmtpAccount account;
    account.host = edPop->text().trimmed();
    account.port = port;
    account.user = edEmailUser->text().trimmed();
    account.password = edEmailPassword->text();

    setBusy(true);
    const SmtpResult login = awayFromTheWindow([&] { return testLogin(account); });
    for (const QString& l : login.log) addLog(l);
    if (!login.ok) {
        setBusy(false);
        if (login.failure != SmtpFailure::Login) addLog(smtpFailureHeadline(login));
        addLog(login.failure == SmtpFailure::Login ? QStringLiteral("登录服务器失败，帐户与密码不匹配。")
                                                   : QStringLiteral("测试失败！"));
        return;
    }
    addLog(QStringLiteral("成功连接服务器。"));

    MailMessage message;
    message.from = account.user;
    message.to = account.user;
    message.subject = kTestText;
    message.body = kTestText;
    message.charset = "gb2312";
    const SmtpResult sent = awayFromTheWindow([&] { return sendMail(account, message); });
    setBusy(false);
    for (const QString& l : sent.log) addLog(l);
    if (sent.ok) {
        addLog(QStringLiteral("邮件发送成功,邮箱帐户可用。"));
        return;
    }
    addLog(smtpFailureHeadline(sent));
    if (sent.failure == SmtpFailure::Send)
        addLog(QStringLiteral("邮件发送失败，邮箱帐户不可用，请检查相关参数是否设置正确。"));
    else
        addLog(QStringLiteral("测试失败！"));
}

void Tfrm_xtgl::showLogo() {
    const QPixmap logo(session_.resourceFile(QStringLiteral("image/logo.jpg")));
    if (logo.isNull()) {
        logoView->clear();
        return;
    }
    logoView->setPixmap(logo.scaled(logoView->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool Tfrm_xtgl::insertLogo(const QString& file) {
    const QString error = replaceLogo(session_.path, file);
    if (!error.isEmpty()) {
        showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    showLogo();
    return true;
}

void Tfrm_xtgl::showCollectionCode() {
    const QImage code = pictureOf(chosenCode_ ? *chosenCode_ : storedCode_);
    btnClearCollectionCode->setEnabled(!code.isNull());
    if (code.isNull()) {
        collectionCodeView->setText(QStringLiteral("（没有收款码：通知单上只印缴费码）"));
        return;
    }
    collectionCodeView->setPixmap(QPixmap::fromImage(code).scaled(collectionCodeView->minimumSize(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
}

bool Tfrm_xtgl::setCollectionCode(const QString& file) {
    QString error;
    const QByteArray bytes = readPictureFile(file, &error);
    if (bytes.isEmpty()) {
        showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    chosenCode_ = bytes;
    showCollectionCode();
    return true;
}

void Tfrm_xtgl::clearCollectionCode() {
    chosenCode_ = QByteArray();
    showCollectionCode();
}

void Tfrm_xtgl::chooseCollectionCode() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择收款码图片"), QString(),
                                                      QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (!file.isEmpty()) setCollectionCode(file);
}

void Tfrm_xtgl::chooseLogo() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("插入图标"), QString(),
                                                      QStringLiteral("JPEG (*.jpg)"));
    if (!file.isEmpty()) insertLogo(file);
}

}  // namespace xm
