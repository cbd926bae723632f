#include "children/ui/frm_dryexx.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "children/childimport.h"
#include "services/session.h"
#include "common/messages.h"

namespace xm {

Tfrm_importpreview::Tfrm_importpreview(const children::ImportResult& preview, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("导入预览"));
    summary = new QLabel(this);
    summary->setWordWrap(true);
    auto list = [this](const QStringList& lines) {
        auto* l = new QListWidget(this);
        l->addItems(lines);
        return l;
    };
    rows = list(preview.rows);
    places = list(preview.places);
    duplicates = list(preview.duplicates);
    faults = list(preview.faults);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(rows, QStringLiteral("将导入的幼儿（%1）").arg(preview.rows.size()));
    tabs->addTab(places, QStringLiteral("将新建的年级和班级（%1）").arg(preview.places.size()));
    tabs->addTab(duplicates, QStringLiteral("已有档案或重复、不导入（%1）").arg(preview.duplicates.size()));
    tabs->addTab(faults, QStringLiteral("错误（%1）").arg(preview.faults.size()));
    if (preview.rows.isEmpty() && !preview.duplicates.isEmpty()) tabs->setCurrentWidget(duplicates);
    if (!preview.faults.isEmpty()) {
        tabs->setCurrentWidget(faults);
        summary->setText(preview.error);
    } else if (preview.rows.isEmpty())
        summary->setText(QStringLiteral("表格中没有可以导入的幼儿。"));
    else
        summary->setText(QStringLiteral("将导入%1个幼儿%2。请核对下面的列表，确认无误后点“导入”；点“取消”不保存任何数据。")
                             .arg(preview.rows.size())
                             .arg(preview.duplicates.isEmpty()
                                      ? QString()
                                      : QStringLiteral("，%1个已有档案或在表格中重复的幼儿不导入").arg(preview.duplicates.size())));
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setEnabled(preview.ok && !preview.rows.isEmpty());
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(summary);
    root->addWidget(tabs, 1);
    root->addLayout(buttons);
    resize(620, 440);
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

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
                                           "联系电话、家庭住址、电子邮件、备注1、备注2；U列（可不填）为期初欠费：开始使用本软件时已欠的费用。"),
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
    options.folder = session_.folders();
    // First the check and the preview: nothing is written before the clerk
    // has seen what will be.
    children::ImportResult preview;
    {
        children::ImportOptions dry = options;
        dry.dryRun = true;
        try {
            preview = children::importChildrenFile(session_.database(), file, dry);
        } catch (const std::exception& e) {
            preview.ok = false;
            preview.error = QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(QString::fromUtf8(e.what()));
            preview.log = QStringList{children::importStartLine(), preview.error};
        }
    }
    auto finish = [this](bool ok) {
        busy_ = false;
        btnFile->setEnabled(true);
        return ok;
    };
    if (!preview.ok && !preview.faults.isEmpty()) {
        // The faults are shown in the preview, by row, beside the rows left out.
        for (int i = 1; i < preview.log.size(); ++i) log->appendPlainText(preview.log[i]);
        Tfrm_importpreview shown(preview, this);
        shown.exec();
        return finish(false);
    }
    if (!preview.ok) {
        for (int i = 1; i < preview.log.size(); ++i) log->appendPlainText(preview.log[i]);
        finish(false);
        showMessage(session_.messenger(), preview.error, QStringLiteral("错误提示"), MsgIcon::Error);
        return false;
    }
    for (const QString& line : preview.duplicates) log->appendPlainText(line);
    {
        Tfrm_importpreview ask(preview, this);
        if (ask.exec() != QDialog::Accepted) {
            log->appendPlainText(QStringLiteral("已取消导入，没有保存任何数据。"));
            return finish(false);
        }
    }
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
    // The start line and the rows left out are already shown.
    for (int i = 1; i < r.log.size(); ++i)
        if (!preview.duplicates.contains(r.log[i])) log->appendPlainText(r.log[i]);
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
