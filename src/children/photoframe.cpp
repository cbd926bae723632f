#include "children/photoframe.h"

#include <QPainter>
#include <algorithm>

namespace xm::children {

const QVector<PhotoSize>& photoSizes() {
    static const QVector<PhotoSize> sizes = {
        {QStringLiteral("160*120"), 160, 120}, {QStringLiteral("176*144"), 176, 144}, {QStringLiteral("300*225"), 300, 225},
        {QStringLiteral("640*480"), 640, 480}, {QStringLiteral("800*600"), 800, 600},
    };
    return sizes;
}

int defaultPhotoSizeIndex() { return 2; }

PhotoFrame::PhotoFrame(QSize view) : view_(view) {
    const PhotoSize& s = photoSizes()[defaultPhotoSizeIndex()];
    setFrameSize(QSize(s.width, s.height));
}

QRect PhotoFrame::rect() const {
    return QRect(centre_.x() - frame_.width() / 2, centre_.y() - frame_.height() / 2, frame_.width(), frame_.height());
}

void PhotoFrame::setFrameSize(QSize size) {
    frame_ = size;
    dragging_ = false;
    centreOnView();
}

void PhotoFrame::centreOnView() { centre_ = QPoint(view_.width() / 2, view_.height() / 2); }

bool PhotoFrame::press(QPoint pos) {
    if (!rect().contains(pos)) return false;
    dragging_ = true;
    pressPos_ = pos;
    pressCentre_ = centre_;
    return true;
}

void PhotoFrame::move(QPoint pos) {
    if (!dragging_) return;
    const QPoint wanted = pressCentre_ + (pos - pressPos_);
    centre_ = QPoint(limitAxis(wanted.x(), frame_.width(), view_.width()),
                     limitAxis(wanted.y(), frame_.height(), view_.height()));
}

void PhotoFrame::release() { dragging_ = false; }

int PhotoFrame::limitAxis(int centre, int frameExtent, int viewExtent) {
    // The frame spans centre - low .. centre + high; for an odd size the
    // larger half lies on the high side, so the frame still ends exactly at
    // the view's far edge.
    const int low = frameExtent / 2;
    const int high = frameExtent - low;
    if (centre <= low) return low;
    return std::min(centre, viewExtent - high);
}

QImage PhotoFrame::selectedPart(const QImage& viewImage) const {
    QImage out(frame_, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(-rect().topLeft(), viewImage);
    p.end();
    return out;
}

QImage fitIntoPanel(const QImage& picture, QSize panel) {
    QImage out(panel, QImage::Format_RGB32);
    out.fill(Qt::black);
    if (picture.isNull()) return out;
    const QImage scaled = picture.scaled(panel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage(QPoint((panel.width() - scaled.width()) / 2, (panel.height() - scaled.height()) / 2), scaled);
    p.end();
    return out;
}

}  // namespace xm::children
