// The photo capture frame: sizes, centring, dragging limited to the view,
// and the selected part of the snapshot.
#include <gtest/gtest.h>

#include "children/photoframe.h"

using namespace xm::children;

namespace {

PhotoFrame frameOf(const char* size) {
    PhotoFrame f;
    for (const PhotoSize& s : photoSizes())
        if (s.text == QLatin1String(size)) f.setFrameSize(QSize(s.width, s.height));
    return f;
}

TEST(PhotoFrameGeometry, SizesAreHeightByWidth) {
    QStringList texts;
    for (const PhotoSize& s : photoSizes()) texts << s.text;
    EXPECT_EQ(texts, QStringList({"160*120", "176*144", "300*225", "640*480", "800*600"}));
    EXPECT_EQ(photoSizes()[defaultPhotoSizeIndex()].text, "300*225");
    PhotoFrame f;  // the preselected size, centred on the 398 x 341 view
    EXPECT_EQ(f.frameSize(), QSize(225, 300));
    EXPECT_EQ(f.centre(), QPoint(199, 170));
    EXPECT_EQ(frameOf("160*120").frameSize(), QSize(120, 160));
    EXPECT_EQ(frameOf("160*120").rect(), QRect(199 - 60, 170 - 80, 120, 160));
}

TEST(PhotoFrameGeometry, DragStopsAtTheViewEdges) {
    struct Case {
        const char* size;
        QPoint press, to;
        QPoint centre;
    };
    const Case cases[] = {
        {"300*225", {199, 170}, {1000, 170}, {398 - 113, 170}},  // right edge at the view's right edge
        {"300*225", {199, 170}, {-500, 170}, {112, 170}},        // left edge at 0
        {"300*225", {199, 170}, {199, 1000}, {199, 341 - 150}},  // bottom
        {"300*225", {199, 170}, {199, -1000}, {199, 150}},       // top
        {"300*225", {199, 170}, {209, 175}, {209, 175}},         // inside: follows freely
        {"160*120", {150, 120}, {130, 130}, {179, 180}},         // follows the movement since the press
        {"640*480", {199, 170}, {150, 170}, {240, 320}},         // new centre 150 <= 240: 240
        {"640*480", {199, 170}, {250, 170}, {158, 320}},         // otherwise min(250, 398 - 240) = 158
    };
    for (const Case& c : cases) {
        PhotoFrame f = frameOf(c.size);
        ASSERT_TRUE(f.press(c.press)) << c.size;
        f.move(c.to);
        EXPECT_EQ(f.centre(), c.centre) << c.size << " to " << c.to.x() << "," << c.to.y();
        f.release();
        f.move(QPoint(0, 0));  // no drag after the release
        EXPECT_EQ(f.centre(), c.centre);
    }
    PhotoFrame r = frameOf("300*225");
    r.press(QPoint(199, 170));
    r.move(QPoint(2000, 170));
    EXPECT_EQ(r.rect().right() + 1, 398);
}

TEST(PhotoFrameGeometry, PressingOutsideTheFrameDoesNotDrag) {
    PhotoFrame f = frameOf("160*120");
    EXPECT_FALSE(f.press(QPoint(5, 5)));
    f.move(QPoint(100, 100));
    EXPECT_EQ(f.centre(), QPoint(199, 170));
    EXPECT_FALSE(f.dragging());
}

TEST(PhotoFrameGeometry, LimitAxisRule) {
    EXPECT_EQ(PhotoFrame::limitAxis(240, 480, 398), 240);
    EXPECT_EQ(PhotoFrame::limitAxis(241, 480, 398), 158);
    EXPECT_EQ(PhotoFrame::limitAxis(100, 120, 398), 100);
    EXPECT_EQ(PhotoFrame::limitAxis(60, 120, 398), 60);
    EXPECT_EQ(PhotoFrame::limitAxis(400, 120, 398), 338);
}

TEST(PhotoFrameGeometry, SelectedPartIsTheFramedPixelsAtTheFrameSize) {
    QImage view(398, 341, QImage::Format_RGB32);
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) view.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100));
    PhotoFrame f = frameOf("160*120");
    const QImage part = f.selectedPart(view);
    EXPECT_EQ(part.size(), QSize(120, 160));
    const QRect r = f.rect();
    EXPECT_EQ(part.pixel(0, 0), view.pixel(r.topLeft()));
    EXPECT_EQ(part.pixel(119, 159), view.pixel(r.bottomRight()));
    // A frame larger than the view: kept at its size, the part outside black.
    PhotoFrame big = frameOf("800*600");
    const QImage bigPart = big.selectedPart(view);
    EXPECT_EQ(bigPart.size(), QSize(600, 800));
    const QPoint origin = -big.rect().topLeft();
    EXPECT_EQ(bigPart.pixel(origin), view.pixel(0, 0));
    EXPECT_EQ(bigPart.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(PhotoFrameGeometry, PicturesFitThePanelKeepingTheirShape) {
    QImage wide(800, 200, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const QImage shown = fitIntoPanel(wide, QSize(400, 322));
    EXPECT_EQ(shown.size(), QSize(400, 322));
    EXPECT_EQ(shown.pixel(200, 161), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(200, 5), qRgb(0, 0, 0));  // black above the 100-pixel high band
}

}  // namespace
