#include "management/ui/sheetprint.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPrintDialog>
#include <QPrinter>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "db/dbkey.h"

namespace xm {

RecoverySheet currentRecoverySheet(const Session& a) {
    return {a.ini ? cfg::dwmc(*a.ini) : QString(), a.today(), a.db ? a.db->key() : QString()};
}

bool printRecoverySheet(Messenger& messenger, QWidget* parent, const RecoverySheet& sheet) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印数据库密钥恢复单"));
    if (dialog.exec() != QDialog::Accepted) return false;
    QString why;
    if (!paintRecoverySheet(printer, sheet, &why)) {
        showMessage(messenger, why, QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    return true;
}

bool saveRecoverySheetPdf(Messenger& messenger, const RecoverySheet& sheet, const QString& file) {
    try {
        writeRecoverySheetPdf(sheet, file);
    } catch (const FileError& e) {
        showMessage(messenger, QStringLiteral("恢复单没有保存成功：%1").arg(e.message()), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    showMessage(messenger, QStringLiteral("恢复单已保存为：%1\n请把它打印出来，然后从电脑上删除这个文件。").arg(QDir::toNativeSeparators(file)),
                QStringLiteral("信息提示"));
    return true;
}

bool chooseAndSaveRecoverySheetPdf(Messenger& messenger, QWidget* parent, const RecoverySheet& sheet) {
    const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("保存数据库密钥恢复单"),
                                                      QStringLiteral("数据库密钥恢复单.pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
    if (file.isEmpty()) return false;
    return saveRecoverySheetPdf(messenger, sheet, file);
}

Tfrm_hfd::Tfrm_hfd(Session& session, const RecoverySheet& sheet, QWidget* parent) : QDialog(parent), session_(session), sheet_(sheet) {
    setWindowTitle(QStringLiteral("数据库密钥恢复单"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("恢复单上印有数据库密钥和它的二维码。在新电脑上还原备份时要用到它，"
                                           "请打印出来，锁在安全的地方，不要和备份U盘放在一起。"),
                            this);
    text->setWordWrap(true);
    root->addWidget(text);
    auto* buttons = new QHBoxLayout;
    btPrint = new QPushButton(QStringLiteral("打印"), this);
    btPdf = new QPushButton(QStringLiteral("保存为PDF"), this);
    btLater = new QPushButton(QStringLiteral("以后再说"), this);
    buttons->addStretch(1);
    for (QPushButton* b : {btPrint, btPdf, btLater}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    setFixedWidth(420);
    connect(btPrint, &QPushButton::clicked, this, [this] {
        if (printRecoverySheet(session_.messenger(), this, sheet_)) {
            done_ = true;
            accept();
        }
    });
    connect(btPdf, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("保存数据库密钥恢复单"),
                                                          QStringLiteral("数据库密钥恢复单.pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
        if (!file.isEmpty()) saveTo(file);
    });
    connect(btLater, &QPushButton::clicked, this, &QDialog::reject);
}

bool Tfrm_hfd::saveTo(const QString& file) {
    if (!saveRecoverySheetPdf(session_.messenger(), sheet_, file)) return false;
    done_ = true;
    accept();
    return true;
}

}  // namespace xm
