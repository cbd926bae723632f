#include "tempreceipts/ui/frm_lssjedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "kit/frm_findye.h"
#include "children/grades.h"
#include "kit/gridreport.h"
#include "children/yeedit.h"
#include "kit/uiutil.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "db/sqlhelpers.h"
#include "fees/receiptescpos.h"
#include "fees/ways.h"
#include "report/escpos.h"
#include "kit/reportprint.h"

namespace xm {

namespace {
const QString kCaption = QStringLiteral("操作提示");
enum { ColNo = 0, ColContent = 1, ColAmount = 2 };
}  // namespace

void printTempReceipt(Session& session_, const QString& lsh) {
    ReceiptJob job;
    QString error;
    // Straight to an ESC/POS roll printer when the settings name one, as payment receipts.
    escpos::Destination to;
    if (receiptEscPosDestination(session_.settings(), &to)) {
        QByteArray bytes;
        try {
            if (!lssj::renderReceiptsEscPos(session_.database(), session_.settings(), session_.folders(), lsh, receiptRollDots(session_.settings()), &bytes, &error)) {
                showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
                return;
            }
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
            return;
        }
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        const bool sent = escpos::send(to, bytes, &error);
        QApplication::restoreOverrideCursor();
        if (!sent) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    try {
        if (!lssj::prepareReceipts(session_.database(), session_.settings(), session_.folders(), lsh, &job, &error)) {
            showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
            return;
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    if (job.receipts.isEmpty()) return;
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const QString printer = session_.printname.isEmpty() ? job.printer : session_.printname;
    const bool ok = report::printDirect(list, printer, &error, QStringLiteral("临时收据 ") + lsh);
    QApplication::restoreOverrideCursor();
    if (!ok) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
}

Tfrm_lssjedit::Tfrm_lssjedit(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    askTemplateName = [](QWidget* parent) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("临时收费"), QStringLiteral("请输入模板文件名:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return name;
    };
    const QString folder = session_.path;
    chooseTemplateFile = [folder](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("打开收据模板"), folder + QStringLiteral("config"),
                                            QStringLiteral("临时收费模板 (*.ls)"));
    };
    setWindowTitle(QStringLiteral("临时收据编辑"));
    setModal(true);
    auto* root = new QVBoxLayout(this);

    auto* head = new QGridLayout;
    xmEdit = new QLineEdit(this);
    btnFind = new QToolButton(this);
    btnFind->setText(QStringLiteral("…"));
    btnFind->setToolTip(QStringLiteral("查找老生"));
    auto* nameBox = new QHBoxLayout;
    nameBox->addWidget(xmEdit, 1);
    nameBox->addWidget(btnFind);
    xbCombo = new QComboBox(this);
    xbCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    rqEdit = new QDateEdit(session_.today(), this);
    rqEdit->setCalendarPopup(true);
    rqEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    typeCombo = new QComboBox(this);
    typeCombo->addItems({lssj::kNew, lssj::kOld});
    bjCombo = new QComboBox(this);
    sfzhEdit = new QLineEdit(this);
    sfzhEdit->setMaxLength(18);
    csnyEdit = new QDateEdit(session_.today(), this);
    csnyEdit->setCalendarPopup(true);
    csnyEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    sjEdit = new QLineEdit(this);
    int r = 0;
    auto label = [&](const QString& t, int row, int col) { head->addWidget(new QLabel(t, this), row, col); };
    label(QStringLiteral("姓名"), r, 0);
    head->addLayout(nameBox, r, 1);
    label(QStringLiteral("性别"), r, 2);
    head->addWidget(xbCombo, r, 3);
    label(QStringLiteral("日期"), r, 4);
    head->addWidget(rqEdit, r, 5);
    ++r;
    label(QStringLiteral("学生类型"), r, 0);
    head->addWidget(typeCombo, r, 1);
    label(QStringLiteral("班级"), r, 2);
    head->addWidget(bjCombo, r, 3);
    label(QStringLiteral("家长电话"), r, 4);
    head->addWidget(sjEdit, r, 5);
    ++r;
    label(QStringLiteral("幼儿身份证号"), r, 0);
    head->addWidget(sfzhEdit, r, 1);
    label(QStringLiteral("出生年月"), r, 2);
    head->addWidget(csnyEdit, r, 3);
    root->addLayout(head);

    lines = new QTableWidget(this);
    lines->setObjectName(QStringLiteral("sfnrgrid"));
    lines->setColumnCount(3);
    lines->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费内容"), QStringLiteral("收费金额")});
    lines->verticalHeader()->setVisible(false);
    lines->setColumnWidth(ColNo, 45);
    lines->setColumnWidth(ColContent, 300);
    lines->setColumnWidth(ColAmount, 100);
    lines->setMinimumHeight(260);
    auto* gridBox = new QHBoxLayout;
    gridBox->addWidget(lines, 1);
    auto* rowButtons = new QVBoxLayout;
    btnInsert = new QPushButton(QStringLiteral("插入行"), this);
    btnDelete = new QPushButton(QStringLiteral("删除行"), this);
    rowButtons->addWidget(btnInsert);
    rowButtons->addWidget(btnDelete);
    rowButtons->addStretch(1);
    gridBox->addLayout(rowButtons);
    root->addLayout(gridBox, 1);

    auto* money = new QGridLayout;
    dueEdit = new QLineEdit(this);
    dueEdit->setReadOnly(true);
    dueEdit->setAlignment(Qt::AlignRight);
    zklEdit = new QDoubleSpinBox(this);
    zklEdit->setDecimals(1);
    zklEdit->setRange(0, 9.9);
    zklEdit->setSingleStep(0.5);
    ssjeEdit = new QLineEdit(this);
    ssjeEdit->setAlignment(Qt::AlignRight);
    for (const QString& way : paymentWays()) wayButtons << new QRadioButton(way, this);
    rbCash = wayButtons[0];
    rbCard = wayButtons[1];
    rbCash->setChecked(true);
    money->addWidget(new QLabel(QStringLiteral("应收金额"), this), 0, 0);
    money->addWidget(dueEdit, 0, 1);
    money->addWidget(new QLabel(QStringLiteral("折扣"), this), 0, 2);
    money->addWidget(zklEdit, 0, 3);
    money->addWidget(new QLabel(QStringLiteral("实收"), this), 0, 4);
    money->addWidget(ssjeEdit, 0, 5);
    const QStringList inUse = session_.ini ? waysInUse(*session_.ini) : paymentWays();
    for (int i = 0; i < wayButtons.size(); ++i) {
        money->addWidget(wayButtons[i], 0, 6 + i);
        wayButtons[i]->setHidden(!inUse.contains(paymentWays().at(i)));
    }
    if (rbCash->isHidden()) chooseWay(inUse.first());
    root->addLayout(money);
    bzEdit = new QPlainTextEdit(this);
    bzEdit->setMaximumHeight(60);
    auto* bzRow = new QHBoxLayout;
    bzRow->addWidget(new QLabel(QStringLiteral("备注"), this));
    bzRow->addWidget(bzEdit, 1);
    root->addLayout(bzRow);
    chkCopy = new QCheckBox(QStringLiteral("新增记录时复制当前收费数据"), this);
    chkCopy->setChecked(true);
    chkSaveNew = new QCheckBox(QStringLiteral("幼儿信息保存到新生班"), this);
    chkSaveNew->setChecked(true);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkCopy);
    checks->addWidget(chkSaveNew);
    checks->addStretch(1);
    root->addLayout(checks);

    auto* bar = new QHBoxLayout;
    btnSavePrint = new QPushButton(QStringLiteral("确认收费并打印"), this);
    btnSave = new QPushButton(QStringLiteral("确认收费"), this);
    btnSaveTpl = new QPushButton(QStringLiteral("保存收据模板"), this);
    btnOpenTpl = new QPushButton(QStringLiteral("打开收据模板"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {btnSavePrint, btnSave, btnSaveTpl, btnOpenTpl, btnClose, btnInsert, btnDelete}) b->setAutoDefault(false);
    bar->addStretch(1);
    for (QPushButton* b : {btnSavePrint, btnSave, btnSaveTpl, btnOpenTpl, btnClose}) bar->addWidget(b);
    root->addLayout(bar);

    connect(btnFind, &QToolButton::clicked, this, [this] { findChild(); });
    connect(typeCombo, &QComboBox::activated, this, [this](int i) { typeChosen(i); });
    // The box follows the type; the user cannot change it.
    connect(chkSaveNew, &QCheckBox::clicked, this, [this] { chkSaveNew->setChecked(typeCombo->currentText() == lssj::kNew); });
    connect(sfzhEdit, &QLineEdit::editingFinished, this, [this] { idNumberLeft(); });
    connect(lines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) {
        if (!filling_) recomputeDue();
    });
    connect(zklEdit, &QDoubleSpinBox::valueChanged, this, [this] { followReceived(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { insertLine(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteLine(); });
    connect(btnSavePrint, &QPushButton::clicked, this, [this] { saveReceipt(true); });
    connect(btnSave, &QPushButton::clicked, this, [this] { saveReceipt(false); });
    connect(btnSaveTpl, &QPushButton::clicked, this, [this] { saveTemplate(); });
    connect(btnOpenTpl, &QPushButton::clicked, this, [this] { openTemplate(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeEditor(); });

    // Set up as the editor opens: the grid, the remembered template, the classes.
    resetLines(kLineRows);
    const QString remembered = session_.ini ? lssj::rememberedTemplate(*session_.ini) : QString();
    const QString rememberedFile = lssj::templateFile(session_.path, remembered);
    if (!remembered.isEmpty() && QFileInfo::exists(rememberedFile)) openTemplateFile(rememberedFile);
    try {
        isnewnjbj(session_.database());
        bjCombo->addItems(children::classNames(session_.database()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    bjCombo->setCurrentText(QStringLiteral("新生班级"));
    recomputeDue();
    setFixedSize(sizeHint().expandedTo(QSize(720, 560)));
}

Tfrm_lssjedit::~Tfrm_lssjedit() = default;

void Tfrm_lssjedit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!shown_) xmEdit->setFocus();
    shown_ = true;
}

void Tfrm_lssjedit::done(int result) {
    // However the editor closes (关闭, the close box, Esc), the template last
    // used opens again with the next editor.
    try {
        if (session_.ini) lssj::rememberTemplate(*session_.ini, templateName);
    } catch (const std::exception& ex) {
        showMessage(session_.messenger(), QString::fromStdString(ex.what()), QStringLiteral("错误"), MsgIcon::Error);
    }
    QDialog::done(result);
}

void Tfrm_lssjedit::closeEditor() { reject(); }

void Tfrm_lssjedit::resetLines(int rows) {
    filling_ = true;
    lines->clearContents();
    lines->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        lines->setItem(r, ColContent, new QTableWidgetItem);
        auto* a = new QTableWidgetItem;
        a->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lines->setItem(r, ColAmount, a);
    }
    renumber();
    filling_ = false;
}

void Tfrm_lssjedit::renumber() {
    const bool was = filling_;
    filling_ = true;
    for (int r = 0; r < lines->rowCount(); ++r) {
        auto* it = new QTableWidgetItem(QString::number(r + 1));
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        lines->setItem(r, ColNo, it);
    }
    filling_ = was;
}

void Tfrm_lssjedit::insertLine() {
    const int at = lines->currentRow() >= 0 ? lines->currentRow() : lines->rowCount();
    filling_ = true;
    lines->insertRow(at);
    lines->setItem(at, ColContent, new QTableWidgetItem);
    lines->setItem(at, ColAmount, new QTableWidgetItem);
    filling_ = false;
    renumber();
}

void Tfrm_lssjedit::deleteLine() {
    const int r = lines->currentRow();
    if (r < 0) return;
    lines->removeRow(r);
    renumber();
    recomputeDue();
}

QVector<lssj::Line> Tfrm_lssjedit::gridLines() const {
    QVector<lssj::Line> out;
    for (int r = 0; r < lines->rowCount(); ++r) {
        const QTableWidgetItem* c = lines->item(r, ColContent);
        const QTableWidgetItem* a = lines->item(r, ColAmount);
        out << lssj::Line{c ? c->text() : QString(), a ? a->text() : QString()};
    }
    return out;
}

void Tfrm_lssjedit::setLineText(int row, const QString& content, const QString& amount) {
    if (row >= lines->rowCount()) {
        const bool was = filling_;
        filling_ = true;
        const int old = lines->rowCount();
        lines->setRowCount(row + 1);
        for (int r = old; r <= row; ++r) {
            lines->setItem(r, ColContent, new QTableWidgetItem);
            lines->setItem(r, ColAmount, new QTableWidgetItem);
        }
        filling_ = was;
        renumber();
    }
    lines->item(row, ColContent)->setText(content);
    lines->item(row, ColAmount)->setText(amount);
}

Money Tfrm_lssjedit::due() const { return Money::parse(dueEdit->text()).value_or(Money()); }

void Tfrm_lssjedit::recomputeDue() {
    dueEdit->setText(lssj::dueOf(gridLines()).toPlain());
    followReceived();
}

void Tfrm_lssjedit::followReceived() {
    const int tenths = int(qRound(zklEdit->value() * 10));
    ssjeEdit->setText(lssj::receivedFor(due(), tenths).toPlain());
}

void Tfrm_lssjedit::idNumberLeft() {
    const IdNumberInfo info = readIdNumber(sfzhEdit->text());
    if (!info.applies) return;
    const QDate birth = QDate::fromString(info.birth, QStringLiteral("yyyy-MM-dd"));
    if (birth.isValid()) csnyEdit->setDate(birth);
    if (info.male) xbCombo->setCurrentText(*info.male ? QStringLiteral("男") : QStringLiteral("女"));
}

void Tfrm_lssjedit::findChild() {
    oldxh.clear();
    xmEdit->clear();
    Tfrm_findye picker(session_.messenger(), session_.database(), session_.ini.get(), this);
    if (runModal(session_, picker) != QDialog::Accepted) return;
    const Tfrm_findye::Picked& p = picker.picked();
    xmEdit->setText(p.xm);
    oldxh = p.xh;
    if (!p.bj.isEmpty()) bjCombo->setCurrentText(p.bj);
    if (!p.xb.isEmpty()) xbCombo->setCurrentText(p.xb);
    typeCombo->setCurrentText(lssj::kOld);
    chkSaveNew->setChecked(false);
    xmEdit->setReadOnly(true);
}

void Tfrm_lssjedit::typeChosen(int index) {
    if (typeCombo->itemText(index) == lssj::kOld) {
        chkSaveNew->setChecked(false);
        xmEdit->setReadOnly(true);
        findChild();
        return;
    }
    chkSaveNew->setChecked(true);
    xmEdit->setReadOnly(false);
    oldxh.clear();
    xmEdit->clear();
    bzEdit->clear();
    sfzhEdit->clear();
    csnyEdit->setDate(session_.today());
    sjEdit->clear();
    xmEdit->setFocus();
}

bool Tfrm_lssjedit::saveReceipt(bool print) {
    lssj::Receipt rec;
    rec.xm = xmEdit->text();
    rec.xb = xbCombo->currentText();
    rec.rq = rqEdit->date();
    rec.xslb = typeCombo->currentText();
    rec.bj = bjCombo->currentText();
    rec.oldxh = oldxh;
    rec.yesfzh = sfzhEdit->text();
    rec.csny = csnyEdit->date();
    rec.sj = sjEdit->text();
    rec.lines = gridLines();
    rec.discountTenths = int(qRound(zklEdit->value() * 10));
    const auto got = Money::parseTyped(ssjeEdit->text());
    if (!got && !ssjeEdit->text().trimmed().isEmpty()) {
        showMessage(session_.messenger(),
                    (Money::hasMoreThanCents(ssjeEdit->text()) ? QStringLiteral("实收金额“%1”超过两位小数，请输入到分为止的金额")
                                                               : QStringLiteral("实收金额“%1”不是数字"))
                        .arg(ssjeEdit->text().trimmed()),
                    kCaption, MsgIcon::Warning);
        ssjeEdit->setFocus();
        return false;
    }
    rec.ssje = got.value_or(Money());
    rec.way = chosenWay();
    rec.bz = bzEdit->toPlainText();
    rec.saveChild = chkSaveNew->isChecked();
    const QString problem = lssj::checkReceipt(rec);
    if (!problem.isEmpty()) {
        showMessage(session_.messenger(), problem, kCaption, MsgIcon::Warning);
        return false;
    }
    lssj::Saved saved;
    try {
        saved = lssj::save(session_, rec);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QString::fromStdString(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    lastLsh = saved.lsh;
    showMessage(session_.messenger(), QStringLiteral("缴费已成功！"), QStringLiteral("信息提示"), MsgIcon::Information);
    oldxh.clear();
    if (print && session_.tempReceiptPrinter) session_.tempReceiptPrinter->printTempReceipt(saved.lsh);
    resetForNext();
    return true;
}

QString Tfrm_lssjedit::chosenWay() const {
    for (int i = 0; i < wayButtons.size(); ++i)
        if (wayButtons[i]->isChecked()) return paymentWays().at(i);
    return paymentWays().first();
}

void Tfrm_lssjedit::chooseWay(const QString& way) {
    const int i = paymentWays().indexOf(way);
    if (i < 0) return;
    // A template may name a way no longer offered: it shows as it was saved.
    wayButtons[i]->setHidden(false);
    wayButtons[i]->setChecked(true);
}

void Tfrm_lssjedit::resetForNext() {
    if (!chkCopy->isChecked()) {
        resetLines(kLineRows);
        recomputeDue();
    }
    xmEdit->clear();
    bzEdit->clear();
    sfzhEdit->clear();
    sjEdit->clear();
    xmEdit->setFocus();
}

void Tfrm_lssjedit::saveTemplate() {
    const std::optional<QString> asked = askTemplateName(this);
    if (!asked) return;
    const QString name = asked->trimmed();
    if (name.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("模板文件名不能为空！"), kCaption, MsgIcon::Warning);
        return;
    }
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.'))) {
        showMessage(session_.messenger(), QStringLiteral("模板文件名不能含有 / 或 \\，也不能以 . 开头！"), kCaption, MsgIcon::Warning);
        return;
    }
    recomputeDue();
    lssj::Template t;
    for (const lssj::Line& l : gridLines())
        if (!l.content.trimmed().isEmpty()) t.lines << l;
    t.due = dueEdit->text();
    t.discount = lssj::discountText(int(qRound(zklEdit->value() * 10)));
    t.received = ssjeEdit->text().trimmed();
    t.way = chosenWay();
    t.bz = bzEdit->toPlainText();
    try {
        lssj::saveTemplate(lssj::templateFile(session_.path, name + QStringLiteral(".ls")), t);
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QString::fromStdString(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    templateName = name + QStringLiteral(".ls");
    if (session_.ini) lssj::rememberTemplate(*session_.ini, templateName);
    showMessage(session_.messenger(), QStringLiteral("模板文件保存成功。"), kCaption, MsgIcon::Information);
}

void Tfrm_lssjedit::openTemplate() {
    const QString file = chooseTemplateFile(this);
    if (file.isEmpty()) return;
    openTemplateFile(file);
}

bool Tfrm_lssjedit::openTemplateFile(const QString& file) {
    if (!QFileInfo::exists(file)) {
        showMessage(session_.messenger(), QStringLiteral("模板文件“%1”不存在。").arg(QFileInfo(file).fileName()), kCaption, MsgIcon::Warning);
        return false;
    }
    const lssj::Template t = lssj::loadTemplate(file);
    templateName = QFileInfo(file).fileName();
    const auto discount = lssj::parseDiscount(t.discount);
    filling_ = true;
    zklEdit->setValue(discount.value_or(0) / 10.0);
    for (int i = 0; i < t.lines.size(); ++i) setLineText(i, t.lines[i].content, t.lines[i].amountText);
    filling_ = false;
    chooseWay(t.way);
    bzEdit->setPlainText(t.bz);
    recomputeDue();
    return true;
}

}  // namespace xm
