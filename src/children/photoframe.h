#pragma once
// The frame of the photo capture: a rectangle of the chosen photo size moved
// with the mouse over the snapshot view, kept inside the view axis by axis;
// the pixels inside it become the child's photo.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

namespace xm::children {

// The photo sizes offered, written height*width as the list shows them.
struct PhotoSize {
    QString text;  // "300*225"
    int height = 0;
    int width = 0;
};
const QVector<PhotoSize>& photoSizes();
// The entry preselected ("300*225").
int defaultPhotoSizeIndex();

// The snapshot view's size on screen.
constexpr int kSnapshotViewWidth = 398;
constexpr int kSnapshotViewHeight = 341;

class PhotoFrame {
public:
    explicit PhotoFrame(QSize view = QSize(kSnapshotViewWidth, kSnapshotViewHeight));

    QSize view() const { return view_; }
    QSize frameSize() const { return frame_; }
    QPoint centre() const { return centre_; }
    // The frame's rectangle in view coordinates.
    QRect rect() const;
    bool dragging() const { return dragging_; }

    // A new photo size: the frame takes it and is centred on the view's middle.
    void setFrameSize(QSize size);
    void centreOnView();

    // Mouse handling: a press inside the frame starts a drag (true); while
    // dragging, the centre follows the mouse, each axis limited so the frame
    // stays inside the view; a release ends it.
    bool press(QPoint pos);
    void move(QPoint pos);
    void release();

    // One axis of the limit: at most half the frame from the low edge gives
    // exactly half the frame; otherwise the smaller of the new centre and the
    // view's extent minus half the frame (the larger half for an odd size).
    static int limitAxis(int centre, int frameExtent, int viewExtent);

    // The selected part of an image shown in the view (top left at 0,0): the
    // pixels inside the frame, at the frame's size; parts outside the image are black.
    QImage selectedPart(const QImage& viewImage) const;

private:
    QSize view_;
    QSize frame_;
    QPoint centre_;
    bool dragging_ = false;
    QPoint pressPos_, pressCentre_;
};

// How a picture (a camera frame or a chosen file) is shown in a panel of the
// given size: scaled to fit keeping its proportions, centred, on black.
QImage fitIntoPanel(const QImage& picture, QSize panel);

}  // namespace xm::children
