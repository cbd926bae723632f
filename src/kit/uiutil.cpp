#include "kit/uiutil.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "services/session.h"

namespace xm {

QPixmap loadPixmap(const ProgramFolders& folders, const QString& rel) {
    const QString f = folders.resourceFile(rel);
    if (!QFileInfo::exists(f)) return {};
    return QPixmap(f);
}

QIcon loadIcon(const ProgramFolders& folder, const QString& rel) {
    const QPixmap p = loadPixmap(folder, rel);
    return p.isNull() ? QIcon() : QIcon(p);
}

Banner::Banner(const ProgramFolders& folder, QWidget* parent, bool title)
    : QWidget(parent), picture_(loadPixmap(folder, QStringLiteral("image/top.jpg"))),
      logo_(loadPixmap(folder, QStringLiteral("image/logo.jpg"))), title_(title) {
    setAttribute(Qt::WA_OpaquePaintEvent, !picture_.isNull());
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull())
        p.drawPixmap(rect(), picture_);
    else
        p.fillRect(rect(), palette().color(QPalette::Window));
    if (!title_) return;
    p.setRenderHint(QPainter::Antialiasing);
    int x = 20;
    const int logoSize = qMin(56, height() - 24);
    const int top = qMin(18, (height() - logoSize) / 2);
    if (!logo_.isNull() && logoSize > 16) {
        p.drawPixmap(QRect(x, top, logoSize, logoSize), logo_);
        x += logoSize + 14;
    }
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(26);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(x, top - 2, width() - x, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("欣苗幼儿园收费管理软件"));
    QFont s = font();
    s.setPixelSize(13);
    p.setFont(s);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRect(x + 2, top + 32, width() - x, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("幼儿档案 · 收费 · 考勤 · 统计"));
}

QWidget* makeBanner(const ProgramFolders& folder, QWidget* parent, int height, bool title) {
    auto* b = new Banner(folder, parent, title);
    b->setFixedHeight(height);
    return b;
}

namespace {
QString gLastScreenStatus;  // the last count a screen showed
}

void setScreenStatus(Session& session, QWidget* screen, const QString& text) {
    if (screen) screen->setProperty("xmScreenStatus", text);
    gLastScreenStatus = text;
    session.set_ztlxx(text, 4);
}

bool isScreenStatus(const QString& text) { return !text.isEmpty() && text == gLastScreenStatus; }

QString screenStatus(const QWidget* screen) {
    return screen ? screen->property("xmScreenStatus").toString() : QString();
}

int runModal(Session& session, QDialog& dialog) {
    return session.modalRunner ? session.modalRunner->run(dialog) : dialog.exec();
}

QPushButton* toolButton(const QString& caption, QWidget* parent, QHBoxLayout* lay) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    lay->addWidget(b);
    return b;
}

}  // namespace xm
