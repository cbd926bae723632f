#pragma once
// 照相: takes a child's photo with a camera (or from a picture file when there
// is no camera): live preview, snapshot, a frame of the chosen photo size
// dragged over the snapshot, and the framed part handed to the child record
// editor.
#include <QDialog>
#include <QImage>
#include <QPointer>

#include "children/photoframe.h"

class QCamera;
class QComboBox;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoFrame;
class QVideoSink;

namespace xm {

class Session;

// The snapshot view: shows the snapshot with the frame as a blue rectangle,
// 2 pixels wide; the mouse drags the frame.
class SnapshotView : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotView(QWidget* parent = nullptr);
    children::PhotoFrame frame;
    QImage image;  // the snapshot as the view shows it (view size), null before the first
signals:
    void mouseMoved();  // every movement over the view, dragging or not

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class Tfrm_zx : public QDialog {
    Q_OBJECT
public:
    // Its messages go through the session's messenger.
    explicit Tfrm_zx(Session& session, QWidget* parent = nullptr);
    ~Tfrm_zx() override;

    // Camera present on this computer.
    static bool hasCamera();

    void openDevice();      // 打开设备 (a message when there is no camera)
    bool choosePicture();   // 选择图片...: asks for a picture file
    bool loadPicture(const QString& file);  // shows the picture as the live panel's content and snaps it
    void setLiveImage(const QImage& image); // what the live panel shows (camera frame or picture)
    void takeSnapshot();    // 拍照
    void sizeChanged();     // 照片尺寸 chosen
    void refreshSelection();
    void finish();          // 完成
    // The part handed over by 完成; null when nothing was handed over.
    QImage photo() const { return result_; }
    QImage selected() const { return selected_; }

    QLabel* livePanel;
    SnapshotView* view;
    QLabel* previewBox;
    QComboBox* sizeList;
    QPushButton *btnOpen, *btnPicture, *btnSnap, *btnCancel, *btnDone;

    static constexpr int kLiveWidth = 400;
    static constexpr int kLiveHeight = 322;
    static constexpr int kPreviewWidth = 199;
    static constexpr int kPreviewHeight = 287;

protected:
    void done(int r) override;

private:
    void closeCamera();
    void frameArrived(const QVideoFrame& frame);
    QImage live_;      // the live panel's content at panel size
    QImage picture_;   // a chosen picture at its own size (snapped without the panel's scaling)
    QImage selected_;
    QImage result_;
    QCamera* camera_ = nullptr;
    Session& owner_;
    QMediaCaptureSession* session_ = nullptr;
    QVideoSink* sink_ = nullptr;
};

}  // namespace xm
