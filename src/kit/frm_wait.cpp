#include "kit/frm_wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace xm {

namespace {
QPointer<Tfrm_wait> g_current;
}

Tfrm_wait::Tfrm_wait(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), owner_(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(100.0 / 255.0);
    setFixedSize(784, 54);
    setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 0, 16, 0);
    label_ = new QLabel(this);
    QFont f = label_->font();
    f.setBold(true);
    f.setPixelSize(29);
    label_->setFont(f);
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label_->setPalette(p);
    label_->setStyleSheet(QStringLiteral("color: red;"));
    lay->addWidget(label_);
    timer_.setInterval(300);
    QObject::connect(&timer_, &QTimer::timeout, this, &Tfrm_wait::tick);
}

void Tfrm_wait::setMessage(const QString& text, int limit) {
    message_ = text;
    limit_ = limit;
    dots_ = 0;
    label_->setText(message_);
    timer_.start();
}

QString Tfrm_wait::labelText() const { return label_->text(); }

void Tfrm_wait::tick() {
    // 1, 2, ... limit + 1 dots, then the bare message, then again from 1.
    dots_ = dots_ >= limit_ + 1 ? 0 : dots_ + 1;
    label_->setText(message_ + QString(dots_, QLatin1Char('.')));
}

void Tfrm_wait::placeOverOwner() {
    QRect area;
    if (owner_ && owner_->isVisible())
        area = QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

WaitIndicator::WaitIndicator(QWidget* owner, const QString& message, int limit) {
    if (g_current) {
        g_current->close();
        delete g_current.data();
    }
    w_ = new Tfrm_wait(owner ? owner->window() : nullptr);
    g_current = w_;
    w_->setMessage(message, limit);
    w_->placeOverOwner();
    w_->show();
    QApplication::processEvents();
    sincePump_.start();
}

WaitIndicator::~WaitIndicator() {
    if (w_) {
        w_->close();
        delete w_.data();
    }
}

void WaitIndicator::pump() {
    if (sincePump_.isValid() && sincePump_.elapsed() < 40) return;
    QApplication::processEvents();
    sincePump_.start();
}

Tfrm_wait* WaitIndicator::current() { return g_current.data(); }

}  // namespace xm
