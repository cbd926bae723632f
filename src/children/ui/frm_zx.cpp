/*
 * Runs the photo dialog. A camera's frames, or a picture loaded from a file, fill the live panel.
 * 拍照 copies the live content, or the chosen picture, into the snapshot view. The size list sets
 * the frame that is dragged over the snapshot, and each mouse move re-cuts the framed part into
 * the preview. 完成 hands the last cut part over as photo(). The capture session, camera and sink
 * exist only between openDevice and closeCamera, and closeCamera runs on every way the dialog
 * closes.
 */
#include "children/ui/frm_zx.h"

#include <QCamera>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include "common/messages.h"
#include "services/session.h"

namespace xm {

SnapshotView::SnapshotView(QWidget* parent) : QWidget(parent) {
    // Mouse tracking makes mouseMoveEvent fire even with no button held, so mouseMoved is emitted
    // on every movement over the view.
    setFixedSize(children::kSnapshotViewWidth, children::kSnapshotViewHeight);
    setMouseTracking(true);
}

// Paints the background first, so before the first snapshot the view is blank and shows no frame.
void SnapshotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (image.isNull()) return;
    p.drawImage(QPoint(0, 0), image);
    QPen pen(Qt::blue);
    pen.setWidth(2);
    // Miter joins keep the frame's corners square instead of rounded.
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.rect());
}

void SnapshotView::mousePressEvent(QMouseEvent* e) {
    // Presses before the first snapshot are ignored, so the frame cannot be grabbed over an empty
    // view.
    if (!image.isNull()) frame.press(e->position().toPoint());
}

void SnapshotView::mouseMoveEvent(QMouseEvent* e) {
    if (frame.dragging()) {
        frame.move(e->position().toPoint());
        update();
    }
    // Emitted even when not dragging, so the owner's refreshSelection runs on every move.
    emit mouseMoved();
}

void SnapshotView::mouseReleaseEvent(QMouseEvent*) { frame.release(); }

Tfrm_zx::Tfrm_zx(Session& session, QWidget* parent) : QDialog(parent), owner_(session) {
    setWindowTitle(QStringLiteral("照相"));
    livePanel = new QLabel(this);
    livePanel->setFixedSize(kLiveWidth, kLiveHeight);
    livePanel->setAlignment(Qt::AlignCenter);
    livePanel->setStyleSheet(QStringLiteral("background:black;color:white"));
    view = new SnapshotView(this);
    previewBox = new QLabel(this);
    previewBox->setFixedSize(kPreviewWidth, kPreviewHeight);
    previewBox->setFrameShape(QFrame::Box);
    previewBox->setAlignment(Qt::AlignCenter);
    previewBox->setScaledContents(true);  // stretched over the box
    sizeList = new QComboBox(this);
    for (const children::PhotoSize& s : children::photoSizes()) sizeList->addItem(s.text);
    sizeList->setCurrentIndex(children::defaultPhotoSizeIndex());
    btnOpen = new QPushButton(QStringLiteral("打开设备"), this);
    btnPicture = new QPushButton(QStringLiteral("选择图片..."), this);
    btnSnap = new QPushButton(QStringLiteral("拍照"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnDone = new QPushButton(QStringLiteral("完成"), this);
    // With auto-default off, no button becomes the dialog's default, so Enter does not press
    // whichever button has focus.
    for (QPushButton* b : {btnOpen, btnPicture, btnSnap, btnCancel, btnDone}) b->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("预览"), this));
    right->addWidget(previewBox);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("照片尺寸"), this));
    sizeRow->addWidget(sizeList, 1);
    right->addLayout(sizeRow);
    right->addStretch(1);
    // 完成 is laid out above 取消, in a different order from how the buttons were created.
    for (QPushButton* b : {btnOpen, btnPicture, btnSnap, btnDone, btnCancel}) right->addWidget(b);

    auto* left = new QVBoxLayout;
    left->addWidget(livePanel);
    left->addWidget(view);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addLayout(right);
    // For example, the width is 400 + 199 + 50 = 649.
    setFixedSize(kLiveWidth + kPreviewWidth + 50, kLiveHeight + children::kSnapshotViewHeight + 40);

    connect(btnOpen, &QPushButton::clicked, this, [this] { openDevice(); });
    connect(btnPicture, &QPushButton::clicked, this, [this] { choosePicture(); });
    connect(btnSnap, &QPushButton::clicked, this, [this] { takeSnapshot(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { finish(); });
    // reject goes through the overridden done, which also releases the camera.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sizeList, &QComboBox::currentIndexChanged, this, [this] { sizeChanged(); });
    connect(view, &SnapshotView::mouseMoved, this, [this] { refreshSelection(); });
}

Tfrm_zx::~Tfrm_zx() { closeCamera(); }

bool Tfrm_zx::hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

void Tfrm_zx::openDevice() {
    // While a camera is open, a second click does nothing.
    if (camera_) return;
    const QList<QCameraDevice> cams = QMediaDevices::videoInputs();
    if (cams.isEmpty()) {
        showMessage(owner_.messenger(), QStringLiteral("没有找到摄像头。请连接摄像头后再点“打开设备”，或者点“选择图片...”从图片文件中选取照片。"),
                    QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    session_ = new QMediaCaptureSession(this);
    // Always the first video input that was found.
    camera_ = new QCamera(cams.first(), this);
    sink_ = new QVideoSink(this);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) { frameArrived(f); });
    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
        // This runs inside the camera's own signal, which is why closeCamera deletes with
        // deleteLater.
        closeCamera();
        showMessage(owner_.messenger(), QStringLiteral("摄像头无法打开：") + text +
                        QStringLiteral("。可以点“选择图片...”从图片文件中选取照片。"),
                    QStringLiteral("提示"), MsgIcon::Warning);
    });
    // Dropping any earlier file picture makes takeSnapshot use the live camera panel again.
    picture_ = QImage();
    camera_->start();
}

void Tfrm_zx::closeCamera() {
    if (camera_) camera_->stop();
    // Later: this may run inside one of their own signals.
    for (QObject* o : {static_cast<QObject*>(session_), static_cast<QObject*>(camera_), static_cast<QObject*>(sink_)})
        if (o) o->deleteLater();
    // Nulling the pointers lets openDevice start afresh. A second call, such as finish followed by
    // done, finds nothing left to stop.
    session_ = nullptr;
    camera_ = nullptr;
    sink_ = nullptr;
}

void Tfrm_zx::frameArrived(const QVideoFrame& frame) {
    const QImage img = frame.toImage();
    // Frames that do not convert to an image are skipped, so the panel keeps its last picture.
    if (!img.isNull()) setLiveImage(img);
}

void Tfrm_zx::setLiveImage(const QImage& image) {
    // The scaled copy is kept in live_ because takeSnapshot copies from it.
    live_ = children::fitIntoPanel(image, livePanel->size());
    livePanel->setPixmap(QPixmap::fromImage(live_));
}

bool Tfrm_zx::choosePicture() {
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择照片"), QString(),
                                                   QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
    // An empty name means the file dialog was cancelled; nothing changes.
    if (f.isEmpty()) return false;
    return loadPicture(f);
}

bool Tfrm_zx::loadPicture(const QString& file) {
    QImageReader reader(file);
    // Applies the file's orientation metadata, such as EXIF rotation, so photos are not shown
    // sideways.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    // On failure the camera, if open, keeps running and the previous picture stays.
    if (img.isNull()) {
        showMessage(owner_.messenger(), QStringLiteral("无法读取图片文件“%1”：%2").arg(file, reader.errorString()), QStringLiteral("提示"),
                    MsgIcon::Warning);
        return false;
    }
    // The camera is closed first so that no later frame overwrites the picture. The picture is
    // then snapped at once.
    closeCamera();
    picture_ = img;
    setLiveImage(img);
    takeSnapshot();
    return true;
}

void Tfrm_zx::takeSnapshot() {
    const QSize vs(children::kSnapshotViewWidth, children::kSnapshotViewHeight);
    // A chosen picture is scaled straight into the view; a camera picture is
    // what the live panel shows (black when nothing is shown).
    if (!picture_.isNull()) {
        view->image = children::fitIntoPanel(picture_, vs);
    } else {
        QImage panel = live_;
        if (panel.isNull()) {
            panel = QImage(livePanel->size(), QImage::Format_RGB32);
            panel.fill(Qt::black);
        }
        view->image = QImage(vs, QImage::Format_RGB32);
        view->image.fill(Qt::black);
        QPainter p(&view->image);
        // Drawn at the origin without scaling: any part of the panel beyond the view is cut off at
        // the right and bottom, and a smaller panel leaves black margins.
        p.drawImage(QPoint(0, 0), panel);
    }
    // Each new snapshot re-centres the frame and refreshes the preview.
    view->frame.centreOnView();
    view->update();
    refreshSelection();
}

void Tfrm_zx::sizeChanged() {
    const int i = sizeList->currentIndex();
    // The index is -1 while the list is empty; an index outside the size table is ignored.
    if (i < 0 || i >= children::photoSizes().size()) return;
    const children::PhotoSize& s = children::photoSizes()[i];
    view->frame.setFrameSize(QSize(s.width, s.height));
    view->update();
    refreshSelection();
}

void Tfrm_zx::refreshSelection() {
    // Before the first snapshot there is nothing to cut, so the preview keeps its content.
    if (view->image.isNull()) return;
    selected_ = view->frame.selectedPart(view->image);
    previewBox->setPixmap(QPixmap::fromImage(selected_));
}

void Tfrm_zx::finish() {
    result_ = selected_;
    closeCamera();
    // With no selection the dialog is rejected, so photo() stays null.
    if (result_.isNull()) reject();
    else accept();
}

void Tfrm_zx::done(int r) {
    // Every way of closing (accept, reject, Esc) passes through here and releases the camera.
    closeCamera();
    QDialog::done(r);
}

}  // namespace xm
