#include "kit/guimessenger.h"

#include <QApplication>
#include <QMessageBox>

namespace xm {

namespace {
QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QWidget* owner() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    return w;
}
}  // namespace

void GuiMessenger::show(const QString& text, const QString& caption, MsgIcon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner());
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    box.exec();
}

namespace {
bool askWith(const QString& text, const QString& caption, MsgIcon icon, QMessageBox::StandardButton preselected) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(preselected);
    box.setEscapeButton(QMessageBox::No);
    box.setButtonText(QMessageBox::Yes, QStringLiteral("是(&Y)"));
    box.setButtonText(QMessageBox::No, QStringLiteral("否(&N)"));
    return box.exec() == QMessageBox::Yes;
}
}  // namespace

bool GuiMessenger::ask(const QString& text, const QString& caption, MsgIcon icon) {
    return askWith(text, caption, icon, QMessageBox::No);
}

bool GuiMessenger::askYesDefault(const QString& text, const QString& caption, MsgIcon icon) {
    return askWith(text, caption, icon, QMessageBox::Yes);
}

}  // namespace xm
