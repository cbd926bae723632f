#include "children/ui/frm_dryexx.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "children/childimport.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

Tfrm_dryexx::Tfrm_dryexx(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("幼儿信息导入"));
    fileBox = new QLineEdit(this);
    fileBox->setReadOnly(true);
    btnFile = new QToolButton(this);
    btnFile->setText(QStringLiteral("..."));
    btnFile->setToolTip(QStringLiteral("选择要导入的Excel文件"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileBox, 1);
    fileRow->addWidget(btnFile);
    progress = new QProgressBar(this);
    progress->setRange(0, 1);
    progress->setValue(0);
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("要导入的模板文件"), fileRow);
    form->addRow(QStringLiteral("导入进度"), progress);
    form->addRow(QStringLiteral("导入日志"), log);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("第一行为标题行；从第二行起每行一个幼儿，A到T列依次为：姓名、幼儿身份证号、出生日期、性别、民族、籍贯、"
                                           "是否独生子女、健康档案、医保、入园时间、年级、班级、家长姓名、家长身份证号、工作单位、"
                                           "联系电话、家庭住址、电子邮件、备注1、备注2。"),
                            this);
    hint->setWordWrap(true);
    root->addWidget(hint);
    setFixedSize(560, 400);

    connect(btnFile, &QToolButton::clicked, this, [this] { chooseFile(); });
}

QString Tfrm_dryexx::logText() const { return log->toPlainText(); }

void Tfrm_dryexx::chooseFile() {
    if (busy_) return;
    touched_ = true;
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择要导入的Excel文件"), QString(),
                                                   QStringLiteral("Excel文件 (*.xls *.xlsx *.XLS *.XLSX)"));
    if (f.isEmpty()) return;
    importFile(f);
}

bool Tfrm_dryexx::importFile(const QString& file) {
    if (busy_) return false;
    touched_ = true;
    busy_ = true;
    btnFile->setEnabled(false);
    fileBox->setText(file);
    log->appendPlainText(children::importStartLine());
    progress->setValue(0);

    children::ImportOptions options;
    options.folder = session_.path;
    options.progress = [this](int row, int rows) {
        progress->setRange(0, std::max(1, rows));
        progress->setValue(row);
        QCoreApplication::processEvents();
    };
    children::ImportResult r;
    try {
        r = children::importChildrenFile(session_.database(), file, options);
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(QString::fromUtf8(e.what()));
        r.log = QStringList{children::importStartLine(), r.error};
    }
    // The start line is already shown.
    for (int i = 1; i < r.log.size(); ++i) log->appendPlainText(r.log[i]);
    if (r.ok) progress->setValue(progress->maximum());
    // An import that failed stored nothing; one that went through changed the children.
    if (r.ok) emit session_.childrenChanged();
    busy_ = false;
    btnFile->setEnabled(true);
    if (!r.ok) showMessage(session_.messenger(), r.error, QStringLiteral("错误提示"), MsgIcon::Error);
    return r.ok;
}

void Tfrm_dryexx::reject() {
    if (busy_) return;
    QDialog::reject();
}

}  // namespace xm
