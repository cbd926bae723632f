#include "management/ui/frm_szxd.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "services/settings.h"
#include "db/dbkey.h"
#include "fees/receiptescpos.h"
#include "management/firststart.h"
#include "management/recoverysheet.h"
#include "management/ui/sheetprint.h"
#include "users/users.h"

namespace xm {

namespace {

const char* const kTitles[Tfrm_szxd::PageCount] = {"幼儿园信息", "年级和班级", "收费项目", "全勤天数",
                                                   "收据打印机", "管理员密码", "数据库密钥", "完成"};

QString title(int page) { return QString::fromUtf8(kTitles[page]); }

QWidget* makePage(QWidget* parent, const QString& heading, const QString& help, QVBoxLayout** body) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    auto* h = new QLabel(heading, w);
    QFont f = h->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    h->setFont(f);
    l->addWidget(h);
    auto* t = new QLabel(help, w);
    t->setWordWrap(true);
    l->addWidget(t);
    l->addSpacing(6);
    *body = l;
    return w;
}

QTableWidgetItem* textItem(const QString& text) { return new QTableWidgetItem(text); }

}  // namespace

Tfrm_szxd::Tfrm_szxd(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("设置向导"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    outcome_ = QStringList(PageCount - 1, QString());
    Session& a = session_;

    auto* root = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    steps = new QListWidget(this);
    for (int i = 0; i < PageCount; ++i) steps->addItem(QStringLiteral("%1. %2").arg(i + 1).arg(title(i)));
    steps->setFixedWidth(150);
    steps->setSelectionMode(QAbstractItemView::SingleSelection);
    steps->setFocusPolicy(Qt::NoFocus);
    steps->setAttribute(Qt::WA_TransparentForMouseEvents);  // shows where the user is; the buttons move
    middle->addWidget(steps);
    pages = new QStackedWidget(this);
    middle->addWidget(pages, 1);
    root->addLayout(middle, 1);

    QVBoxLayout* body = nullptr;

    // ---- 幼儿园信息
    QWidget* unit = makePage(pages, title(UnitPage),
                             QStringLiteral("这些内容印在收据上。以后可以在“系统管理 → 系统设置”中修改。"), &body);
    if (firststart::officeFolderOffer(a)) {
        auto* box = new QGroupBox(QStringLiteral("数据存放位置"), unit);
        auto* bl = new QVBoxLayout(box);
        rbOwnData = new QRadioButton(QStringLiteral("只给我自己用（数据放在我的主文件夹中）"), box);
        rbOfficeData = new QRadioButton(
            QStringLiteral("本机所有用户共用一份数据（放在 %1，本机其他用户登录电脑后打开本软件，看到的是同一个幼儿园）")
                .arg(firststart::officeFolderName()),
            box);
        rbOwnData->setChecked(true);
        bl->addWidget(rbOwnData);
        bl->addWidget(rbOfficeData);
        body->addWidget(box);
        folderBox = box;
    }
    auto* form = new QFormLayout;
    edName = new QLineEdit(unit);
    edAddress = new QLineEdit(unit);
    edTel = new QLineEdit(unit);
    form->addRow(QStringLiteral("幼儿园名称："), edName);
    form->addRow(QStringLiteral("地址："), edAddress);
    form->addRow(QStringLiteral("电话："), edTel);
    edStartMonth = new QDateEdit(a.today(), unit);
    edStartMonth->setDisplayFormat(QStringLiteral("yyyy年M月"));
    form->addRow(QStringLiteral("开始使用月份："), edStartMonth);
    form->addRow(QString(), new QLabel(QStringLiteral("从这个月起计收费用，此前的月份不算欠费；"
                                                      "当时已欠的费用可在幼儿资料中填“期初欠费”。"),
                                       unit));
    body->addLayout(form);
    body->addStretch(1);
    pages->addWidget(unit);
    if (a.ini) {
        const firststart::UnitInfo u = firststart::loadUnit(*a.ini);
        edName->setText(u.name);
        edAddress->setText(u.address);
        edTel->setText(u.telephone);
        if (u.startMonth.isValid()) edStartMonth->setDate(u.startMonth);
    }

    // ---- 年级和班级
    QWidget* cls = makePage(pages, title(ClassPage),
                            QStringLiteral("先按每个年级的班数生成班级，再在下面的班级表里修改班名、增加或删除班级。"
                                           "已有的年级和班级保持不变。"),
                            &body);
    gradeTable = new QTableWidget(0, 2, cls);
    gradeTable->setHorizontalHeaderLabels({QStringLiteral("年级"), QStringLiteral("班数")});
    gradeTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    gradeTable->verticalHeader()->setVisible(false);
    for (const firststart::GradePlan& g : firststart::startingGrades()) {
        const int r = gradeTable->rowCount();
        gradeTable->insertRow(r);
        gradeTable->setItem(r, 0, textItem(g.grade));
        auto* spin = new QSpinBox(gradeTable);
        spin->setRange(0, 20);
        spin->setValue(g.classes);
        gradeTable->setCellWidget(r, 1, spin);
        connect(spin, &QSpinBox::valueChanged, this, &Tfrm_szxd::regenerateClasses);
    }
    gradeTable->setFixedHeight(150);
    connect(gradeTable, &QTableWidget::itemChanged, this, &Tfrm_szxd::regenerateClasses);
    body->addWidget(gradeTable);
    classTable = new QTableWidget(0, 2, cls);
    classTable->setHorizontalHeaderLabels({QStringLiteral("年级"), QStringLiteral("班级")});
    classTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    classTable->verticalHeader()->setVisible(false);
    body->addWidget(classTable, 1);
    auto* classButtons = new QHBoxLayout;
    btAddClass = new QPushButton(QStringLiteral("增加班级"), cls);
    btRemoveClass = new QPushButton(QStringLiteral("删除选中的班级"), cls);
    classButtons->addWidget(btAddClass);
    classButtons->addWidget(btRemoveClass);
    classButtons->addStretch(1);
    body->addLayout(classButtons);
    connect(btAddClass, &QPushButton::clicked, this, [this] {
        const int r = classTable->rowCount();
        classTable->insertRow(r);
        classTable->setItem(r, 0, textItem(r > 0 && classTable->item(r - 1, 0) ? classTable->item(r - 1, 0)->text() : QString()));
        classTable->setItem(r, 1, textItem(QString()));
        classTable->setCurrentCell(r, 1);
    });
    connect(btRemoveClass, &QPushButton::clicked, this, [this] {
        if (classTable->currentRow() >= 0) classTable->removeRow(classTable->currentRow());
    });
    pages->addWidget(cls);
    regenerateClasses();

    // ---- 收费项目
    QWidget* fee = makePage(pages, title(FeePage),
                            QStringLiteral("勾选本园收取的项目，金额可以修改（伙食费、伙食退费按天计，其余按收费周期计）。"
                                           "没有勾选的项目不会保存。每月是否收取、适用年级等可以以后在“基础资料”中修改。"),
                            &body);
    feeTable = new QTableWidget(0, 5, fee);
    feeTable->setHorizontalHeaderLabels({QStringLiteral("收取"), QStringLiteral("收费项目"), QStringLiteral("金额（元）"),
                                         QStringLiteral("收费周期"), QStringLiteral("备注")});
    feeTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    feeTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    feeTable->verticalHeader()->setVisible(false);
    auto addFeeRow = [this](const firststart::FeeLine& l) {
        const int r = feeTable->rowCount();
        feeTable->insertRow(r);
        auto* take = new QTableWidgetItem;
        take->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        take->setCheckState(l.take ? Qt::Checked : Qt::Unchecked);
        take->setData(Qt::UserRole, QVariant::fromValue(l.months));
        feeTable->setItem(r, 0, take);
        feeTable->setItem(r, 1, textItem(l.name));
        feeTable->setItem(r, 2, textItem(l.amount));
        feeTable->setItem(r, 3, textItem(l.period));
        auto* note = new QComboBox(feeTable);
        note->addItems({QStringLiteral("不退费"), QStringLiteral("按缺勤退费")});
        note->setCurrentText(l.note);
        feeTable->setCellWidget(r, 4, note);
    };
    for (const firststart::FeeLine& l : firststart::usualFeeItems()) addFeeRow(l);
    body->addWidget(feeTable, 1);
    btAddFee = new QPushButton(QStringLiteral("增加收费项目"), fee);
    body->addWidget(btAddFee, 0, Qt::AlignLeft);
    connect(btAddFee, &QPushButton::clicked, this, [this, addFeeRow] {
        firststart::FeeLine l;
        l.period = QStringLiteral("月");
        l.note = QStringLiteral("不退费");
        addFeeRow(l);
        feeTable->setCurrentCell(feeTable->rowCount() - 1, 1);
    });
    pages->addWidget(fee);

    // ---- 全勤天数
    QWidget* days = makePage(pages, title(DaysPage),
                             QStringLiteral("每月的全勤天数是按天计算的费用（例如按出勤计算的保育费）的除数。"
                                            "这里按%1年每月的工作日（星期一至星期五）填好，可以改成本园实际的上课天数。"
                                            "以后可以在“系统管理 → 系统设置 → 全勤及收费设置”中修改。")
                                 .arg(a.today().year()),
                             &body);
    auto* daysGrid = new QGridLayout;
    const std::array<int, 12> proposed =
        a.ini ? firststart::loadFullDays(*a.ini, a.today().year()) : std::array<int, 12>{};
    for (int m = 0; m < 12; ++m) {
        auto* spin = new QSpinBox(days);
        spin->setRange(1, 31);
        spin->setValue(proposed[m] > 0 ? proposed[m] : firststart::workingDays(a.today().year(), m + 1));
        spin->setSuffix(QStringLiteral(" 天"));
        fullDays.push_back(spin);
        daysGrid->addWidget(new QLabel(QStringLiteral("%1月：").arg(m + 1), days), m % 6, (m / 6) * 2, Qt::AlignRight);
        daysGrid->addWidget(spin, m % 6, (m / 6) * 2 + 1);
    }
    daysGrid->setColumnStretch(4, 1);
    body->addLayout(daysGrid);
    body->addStretch(1);
    pages->addWidget(days);

    // ---- 收据打印机
    QWidget* prn = makePage(pages, title(PrinterPage),
                            QStringLiteral("收据可以通过系统的打印机打印，也可以直接送到 ESC/POS 热敏小票打印机"
                                           "（网络打印机填“地址:端口”，本机端口填设备文件，例如 /dev/usb/lp0）。"),
                            &body);
    rbSystem = new QRadioButton(QStringLiteral("系统打印机"), prn);
    cbPrinter = new QComboBox(prn);
    cbPrinter->addItems(QPrinterInfo::availablePrinterNames());
    rbNetwork = new QRadioButton(QStringLiteral("ESC/POS 网络打印机"), prn);
    edNetwork = new QLineEdit(prn);
    edNetwork->setPlaceholderText(QStringLiteral("例如 192.168.1.100:9100"));
    rbDevice = new QRadioButton(QStringLiteral("ESC/POS 本机端口"), prn);
    edDevice = new QLineEdit(prn);
    edDevice->setPlaceholderText(QStringLiteral("例如 /dev/usb/lp0"));
    auto* pf = new QFormLayout;
    pf->addRow(rbSystem, cbPrinter);
    pf->addRow(rbNetwork, edNetwork);
    pf->addRow(rbDevice, edDevice);
    body->addLayout(pf);
    btTestPrint = new QPushButton(QStringLiteral("打印测试页"), prn);
    body->addWidget(btTestPrint, 0, Qt::AlignLeft);
    body->addStretch(1);
    connect(btTestPrint, &QPushButton::clicked, this, &Tfrm_szxd::testPrint);
    pages->addWidget(prn);
    rbSystem->setChecked(true);
    if (a.ini) {
        const firststart::PrinterChoice c = firststart::loadPrinter(*a.ini);
        if (!c.systemPrinter.isEmpty()) {
            if (cbPrinter->findText(c.systemPrinter) < 0) cbPrinter->addItem(c.systemPrinter);
            cbPrinter->setCurrentText(c.systemPrinter);
        }
        if (c.kind == cfg::ReceiptPrinterKind::EscPosNetwork) {
            rbNetwork->setChecked(true);
            edNetwork->setText(c.address);
        } else if (c.kind == cfg::ReceiptPrinterKind::EscPosDevice) {
            rbDevice->setChecked(true);
            edDevice->setText(c.address);
        }
    }

    // ---- 管理员密码
    QWidget* pw = makePage(pages, title(PasswordPage),
                           QStringLiteral("管理员（admin）的初始密码 qorvk 人人都知道。请设置只有您知道的密码，至少%1个字符，"
                                          "输入两次。跳过这一步的话，第一次登录时也会要求设置。")
                               .arg(kMinPasswordLength),
                           &body);
    auto* pwf = new QFormLayout;
    edNewPassword = new QLineEdit(pw);
    edAgain = new QLineEdit(pw);
    for (QLineEdit* e : {edNewPassword, edAgain}) e->setEchoMode(QLineEdit::Password);
    pwf->addRow(QStringLiteral("新密码："), edNewPassword);
    pwf->addRow(QStringLiteral("再次输入："), edAgain);
    body->addLayout(pwf);
    // Opened later by a user who is not a super administrator: the
    // administrator's password is not that user's to set.
    if (!a.yfm.isEmpty() && a.yflb != kSuperAdmin) {
        for (QLineEdit* e : {edNewPassword, edAgain}) e->setEnabled(false);
        auto* note = new QLabel(QStringLiteral("只有超级管理员可以在这里设置管理员的密码，请跳过这一步。"), pw);
        note->setStyleSheet(QStringLiteral("color:red"));
        body->addWidget(note);
    }
    body->addStretch(1);
    pages->addWidget(pw);

    // ---- 数据库密钥
    QWidget* key = makePage(pages, title(KeyPage),
                            QStringLiteral("数据库和每一个备份都加密保存。软件原来用的是所有安装共用的密钥；"
                                           "生成本园自己的密钥后，别人拿到备份U盘也打不开。请马上打印恢复单并妥善保管："
                                           "在新电脑上还原备份时要输入上面的密钥。"),
                            &body);
    btMakeKey = new QPushButton(QStringLiteral("生成本园的数据库密钥"), key);
    body->addWidget(btMakeKey, 0, Qt::AlignLeft);
    lbKey = new QLabel(key);
    QFont kf(QStringLiteral("DejaVu Sans Mono"));
    kf.setPointSize(16);
    kf.setBold(true);
    lbKey->setFont(kf);
    lbKey->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(lbKey);
    auto* sheetButtons = new QHBoxLayout;
    btPrintSheet = new QPushButton(QStringLiteral("打印恢复单"), key);
    btPdfSheet = new QPushButton(QStringLiteral("保存恢复单（PDF）"), key);
    sheetButtons->addWidget(btPrintSheet);
    sheetButtons->addWidget(btPdfSheet);
    sheetButtons->addStretch(1);
    body->addLayout(sheetButtons);
    body->addStretch(1);
    btPrintSheet->setEnabled(false);
    btPdfSheet->setEnabled(false);
    connect(btMakeKey, &QPushButton::clicked, this, &Tfrm_szxd::makeKey);
    connect(btPrintSheet, &QPushButton::clicked, this, [this] {
        if (printRecoverySheet(session_.messenger(), this, RecoverySheet{edName->text().trimmed(), session_.today(), madeKey_})) sheetDone_ = true;
    });
    connect(btPdfSheet, &QPushButton::clicked, this, [this] {
        if (chooseAndSaveRecoverySheetPdf(session_.messenger(), this, RecoverySheet{edName->text().trimmed(), session_.today(), madeKey_}))
            sheetDone_ = true;
    });
    pages->addWidget(key);

    // ---- 完成
    QWidget* sum = makePage(pages, title(SummaryPage), QStringLiteral("设置向导做了以下设置："), &body);
    lbSummary = new QLabel(sum);
    lbSummary->setWordWrap(true);
    lbSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    body->addWidget(lbSummary, 1);
    auto* later = new QLabel(QStringLiteral("以后可以从“系统管理 → 设置向导”再次打开本向导。"), sum);
    body->addWidget(later);
    pages->addWidget(sum);

    // ---- buttons
    auto* buttons = new QHBoxLayout;
    btBack = new QPushButton(QStringLiteral("上一步"), this);
    btSkip = new QPushButton(QStringLiteral("跳过"), this);
    btNext = new QPushButton(QStringLiteral("保存，下一步"), this);
    btClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btBack, btSkip, btNext, btClose}) b->setAutoDefault(false);
    buttons->addWidget(btBack);
    buttons->addStretch(1);
    buttons->addWidget(btSkip);
    buttons->addWidget(btNext);
    buttons->addWidget(btClose);
    root->addLayout(buttons);
    connect(btBack, &QPushButton::clicked, this, &Tfrm_szxd::back);
    connect(btSkip, &QPushButton::clicked, this, &Tfrm_szxd::skip);
    connect(btNext, &QPushButton::clicked, this, &Tfrm_szxd::next);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);

    resize(760, 520);
    showPage(UnitPage);
}

int Tfrm_szxd::page() const { return pages->currentIndex(); }

void Tfrm_szxd::goToPage(int p) { showPage(p); }

void Tfrm_szxd::showPage(int p) {
    p = std::clamp(p, 0, PageCount - 1);
    pages->setCurrentIndex(p);
    steps->setCurrentRow(p);
    btBack->setEnabled(p > 0);
    const bool last = p == SummaryPage;
    btSkip->setVisible(!last);
    btNext->setVisible(!last);
    btNext->setEnabled(p != PasswordPage || edNewPassword->isEnabled());
    btClose->setText(last ? QStringLiteral("完成") : QStringLiteral("关闭"));
    if (last) lbSummary->setText(summaryLines().join(QLatin1Char('\n')));
}

QStringList Tfrm_szxd::summaryLines() const {
    QStringList out;
    if (!folderOutcome_.isEmpty()) out << QStringLiteral("数据存放位置：") + folderOutcome_;
    for (int i = 0; i < SummaryPage; ++i)
        out << title(i) + QStringLiteral("：") + (outcome_[i].isEmpty() ? QStringLiteral("已跳过（保持原样）") : outcome_[i]);
    return out;
}

void Tfrm_szxd::regenerateClasses() {
    QVector<firststart::GradePlan> plans;
    for (int r = 0; r < gradeTable->rowCount(); ++r) {
        auto* spin = qobject_cast<QSpinBox*>(gradeTable->cellWidget(r, 1));
        plans.push_back({gradeTable->item(r, 0) ? gradeTable->item(r, 0)->text().trimmed() : QString(), spin ? spin->value() : 0});
    }
    QVector<QStringList> lines;
    for (const firststart::ClassLine& l : firststart::classLines(plans))
        if (!l.grade.isEmpty()) lines.push_back({l.grade, l.name});
    fillClasses(lines);
}

void Tfrm_szxd::fillClasses(const QVector<QStringList>& lines) {
    classTable->setRowCount(0);
    for (const QStringList& l : lines) {
        const int r = classTable->rowCount();
        classTable->insertRow(r);
        classTable->setItem(r, 0, textItem(l.value(0)));
        classTable->setItem(r, 1, textItem(l.value(1)));
    }
}

bool Tfrm_szxd::takeFolderChoice() {
    if (!folderBox || folderBox->isHidden() || !rbOfficeData->isChecked()) return true;
    try {
        firststart::useOfficeFolder(session_);
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const FileError*>(&e) ? static_cast<const FileError&>(e).message()
                            : dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message()
                                                                : QString::fromLocal8Bit(e.what());
        showMessage(session_.messenger(), QStringLiteral("数据没能放到共用的文件夹，仍放在您自己的主文件夹中：") + why,
                    QStringLiteral("操作提示"), MsgIcon::Warning);
        rbOwnData->setChecked(true);
        return false;
    }
    // The choice is made once: the data are there now.
    folderBox->setVisible(false);
    folderOutcome_ = QStringLiteral("本机所有用户共用（%1）").arg(firststart::officeFolderName());
    return true;
}

bool Tfrm_szxd::savePage(int p) {
    Session& a = session_;
    Database& db = a.database();
    IniFile& ini = a.settings();
    try {
        switch (p) {
        case UnitPage: {
            firststart::saveUnit(db, ini, a.path, {edName->text(), edAddress->text(), edTel->text(), edStartMonth->date()});
            loadcs(a);
            outcome_[p] = QStringLiteral("已保存（%1）").arg(edName->text().trimmed().isEmpty() ? QStringLiteral("名称空白")
                                                                                             : edName->text().trimmed());
            return true;
        }
        case ClassPage: {
            QVector<firststart::ClassLine> lines;
            for (int r = 0; r < classTable->rowCount(); ++r)
                lines.push_back({classTable->item(r, 0) ? classTable->item(r, 0)->text() : QString(),
                                 classTable->item(r, 1) ? classTable->item(r, 1)->text() : QString()});
            const firststart::SaveOutcome o = firststart::saveGradesAndClasses(db, lines);
            if (!o.ok) {
                showMessage(session_.messenger(), o.message, QStringLiteral("操作提示"), MsgIcon::Warning);
                return false;
            }
            outcome_[p] = QStringLiteral("已保存（新增%1个年级和班级）").arg(o.added);
            return true;
        }
        case FeePage: {
            QVector<firststart::FeeLine> lines;
            QStringList names;
            for (int r = 0; r < feeTable->rowCount(); ++r) {
                firststart::FeeLine l;
                l.take = feeTable->item(r, 0)->checkState() == Qt::Checked;
                l.months = feeTable->item(r, 0)->data(Qt::UserRole).value<QVector<bool>>();
                if (l.months.size() != 12) l.months = QVector<bool>(12, true);
                l.name = feeTable->item(r, 1) ? feeTable->item(r, 1)->text() : QString();
                l.amount = feeTable->item(r, 2) ? feeTable->item(r, 2)->text() : QString();
                l.period = feeTable->item(r, 3) ? feeTable->item(r, 3)->text() : QString();
                if (auto* c = qobject_cast<QComboBox*>(feeTable->cellWidget(r, 4))) l.note = c->currentText();
                if (l.take && !l.name.trimmed().isEmpty()) names << l.name.trimmed();
                lines.push_back(l);
            }
            const firststart::SaveOutcome o = firststart::saveFeeItems(db, lines);
            if (!o.ok) {
                showMessage(session_.messenger(), o.message, QStringLiteral("操作提示"), MsgIcon::Warning);
                return false;
            }
            outcome_[p] = names.isEmpty() ? QStringLiteral("没有勾选收费项目") : QStringLiteral("已保存（%1）").arg(names.join(QStringLiteral("、")));
            return true;
        }
        case DaysPage: {
            std::array<int, 12> days{};
            QStringList shown;
            for (int m = 0; m < 12; ++m) {
                days[m] = fullDays[m]->value();
                shown << QString::number(days[m]);
            }
            firststart::saveFullDays(db, ini, a.path, days);
            loadcs(a);
            outcome_[p] = QStringLiteral("已保存（1至12月：%1）").arg(shown.join(QLatin1Char(' ')));
            return true;
        }
        case PrinterPage: {
            firststart::PrinterChoice c;
            c.kind = rbNetwork->isChecked() ? cfg::ReceiptPrinterKind::EscPosNetwork
                     : rbDevice->isChecked() ? cfg::ReceiptPrinterKind::EscPosDevice
                                             : cfg::ReceiptPrinterKind::System;
            c.systemPrinter = cbPrinter->currentText();
            c.address = rbNetwork->isChecked() ? edNetwork->text() : edDevice->text();
            if (c.kind != cfg::ReceiptPrinterKind::System && c.address.trimmed().isEmpty()) {
                showMessage(session_.messenger(), QStringLiteral("请填写打印机的地址。"), QStringLiteral("操作提示"), MsgIcon::Warning);
                return false;
            }
            firststart::savePrinter(db, ini, a.path, c);
            loadcs(a);
            outcome_[p] = c.kind == cfg::ReceiptPrinterKind::System
                              ? QStringLiteral("已保存（系统打印机 %1）").arg(c.systemPrinter.isEmpty() ? QStringLiteral("默认") : c.systemPrinter)
                              : QStringLiteral("已保存（ESC/POS %1）").arg(c.address.trimmed());
            return true;
        }
        case PasswordPage: {
            const NewPassword r = firststart::saveAdminPassword(db, edNewPassword->text(), edAgain->text());
            edNewPassword->clear();
            edAgain->clear();
            if (r != NewPassword::Ok) {
                showMessage(session_.messenger(), newPasswordMessage(r), QStringLiteral("信息提示"), MsgIcon::Information);
                edNewPassword->setFocus();
                return false;
            }
            outcome_[p] = QStringLiteral("已设置新密码");
            return true;
        }
        case KeyPage: {
            if (madeKey_.isEmpty()) {
                makeKey();
                if (madeKey_.isEmpty()) return false;
            }
            if (!sheetDone_ &&
                !askQuestion(session_.messenger(), QStringLiteral("还没有打印或保存恢复单。没有恢复单，换了电脑就无法还原备份。\n确定不打印就继续吗？"),
                             QStringLiteral("询问"), MsgIcon::Warning))
                return false;
            return true;
        }
        default: return true;
        }
    } catch (const DbError& e) {
        showMessage(session_.messenger(), QStringLiteral("没有保存成功：%1").arg(e.message()), QStringLiteral("错误"), MsgIcon::Error);
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QStringLiteral("没有保存成功：%1").arg(QString::fromUtf8(e.what())), QStringLiteral("错误"), MsgIcon::Error);
    }
    return false;
}

void Tfrm_szxd::next() {
    const int p = page();
    if (p >= SummaryPage) return;
    // Where the data live is settled before anything is stored.
    if (p == UnitPage && !takeFolderChoice()) return;
    if (!savePage(p)) return;
    showPage(p + 1);
}

void Tfrm_szxd::skip() {
    const int p = page();
    if (p == UnitPage && !takeFolderChoice()) return;
    if (p < SummaryPage) showPage(p + 1);
}

void Tfrm_szxd::back() { showPage(page() - 1); }

void Tfrm_szxd::makeKey() {
    if (!madeKey_.isEmpty() &&
        !askQuestion(session_.messenger(), QStringLiteral("已经生成过密钥。要再换一个新的密钥吗？刚才的恢复单将作废。"), QStringLiteral("询问")))
        return;
    Session& a = session_;
    try {
        madeKey_ = firststart::giveOwnKey(a.database(), a.settings(), a.path, folderLockOf(a));
    } catch (const FileError& e) {
        showMessage(session_.messenger(), QStringLiteral("数据库密钥没有更换，数据库保持原样。\n%1").arg(e.message()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    a.settings().reload();
    sheetDone_ = false;
    lbKey->setText(groupedDatabaseKey(madeKey_));
    btPrintSheet->setEnabled(true);
    btPdfSheet->setEnabled(true);
    btMakeKey->setText(QStringLiteral("再生成一个新密钥"));
    outcome_[KeyPage] = QStringLiteral("已启用本园自己的密钥");
    showMessage(session_.messenger(), QStringLiteral("本园的数据库密钥已经启用。请马上打印恢复单（或保存为PDF后打印），妥善保管。"), QStringLiteral("信息提示"));
}

bool Tfrm_szxd::saveSheetTo(const QString& file) {
    if (madeKey_.isEmpty()) return false;
    const bool ok = saveRecoverySheetPdf(session_.messenger(), RecoverySheet{edName->text().trimmed(), session_.today(), madeKey_}, file);
    if (ok) sheetDone_ = true;
    return ok;
}

void Tfrm_szxd::testPrint() {
    Session& a = session_;
    if (rbSystem->isChecked()) {
        QPrinter printer(QPrinter::HighResolution);
        if (!cbPrinter->currentText().isEmpty()) printer.setPrinterName(cbPrinter->currentText());
        QPainter p;
        if (!printer.isValid() || !p.begin(&printer)) {
            const QString name = cbPrinter->currentText().trimmed();
            showMessage(session_.messenger(),
                        name.isEmpty() ? QStringLiteral("没有设置打印机：系统中没有可用的打印机，测试页无法打印。"
                                                        "请先在系统中添加打印机，或选择 ESC/POS 小票打印机。")
                                       : QStringLiteral("打印机“%1”无法打印测试页，请检查打印机是否已开机并连接好。").arg(name),
                        QStringLiteral("错误"), MsgIcon::Error);
            return;
        }
        QFont f;
        f.setPointSize(16);
        p.setFont(f);
        p.drawText(QRect(0, 0, printer.width(), printer.height() / 4), Qt::AlignCenter,
                   QStringLiteral("打印测试\n%1\n收据打印机连接正常").arg(edName->text().trimmed()));
        p.end();
        const QString sentTo = cbPrinter->currentText().trimmed();
        showMessage(session_.messenger(),
                    sentTo.isEmpty() ? QStringLiteral("测试页已送往系统的默认打印机。")
                                     : QStringLiteral("测试页已送往打印机“%1”。").arg(sentTo),
                    QStringLiteral("信息提示"));
        return;
    }
    firststart::PrinterChoice c;
    c.kind = rbNetwork->isChecked() ? cfg::ReceiptPrinterKind::EscPosNetwork : cfg::ReceiptPrinterKind::EscPosDevice;
    c.address = rbNetwork->isChecked() ? edNetwork->text() : edDevice->text();
    QString why;
    const int dots = a.ini ? receiptRollDots(*a.ini) : escpos::kDots80;
    if (firststart::testEscPos(c, edName->text().trimmed(), dots, &why))
        showMessage(session_.messenger(), QStringLiteral("测试页已打印。"), QStringLiteral("信息提示"));
    else
        showMessage(session_.messenger(), QStringLiteral("测试页没有打印出来：%1").arg(why), QStringLiteral("错误"), MsgIcon::Error);
}

void Tfrm_szxd::done(int r) {
    // A key made without a printed sheet is said once more on the way out.
    if (!madeKey_.isEmpty() && !sheetDone_)
        showMessage(session_.messenger(), QStringLiteral("请记得打印数据库密钥恢复单：系统管理 → 数据管理 → 打印密钥恢复单。"), QStringLiteral("提示"),
                    MsgIcon::Warning);
    try {
        Session& a = session_;
        if (a.db && a.ini) firststart::markDone(a.database(), a.settings(), a.path);
    } catch (const std::exception&) {
    }
    QDialog::done(r);
}

}  // namespace xm
