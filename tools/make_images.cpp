// Draws the pictures shipped in resources/image/: the banner, the logo, the
// splitter glyphs and the icons of the main window. Run it again after a change
// and commit the pictures it writes:
//
//   g++ -std=c++20 -fPIC tools/make_images.cpp -o /tmp/make_images \
//       $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/make_images resources/image
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QString kFont = QStringLiteral("Noto Sans CJK SC");
QString g_dir;

bool save(const QImage& img, const QString& name, const char* format = nullptr, int quality = -1) {
    const QString f = QDir(g_dir).filePath(name);
    if (!img.save(f, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f));
        return false;
    }
    return true;
}

QImage canvas(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Banner: a calm blue band with a few soft shapes on the right.
void banner() {
    QImage img = canvas(1600, 112, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 1600, 112);
    g.setColorAt(0, QColor(0x17, 0x4f, 0x91));
    g.setColorAt(0.55, QColor(0x22, 0x6f, 0xbf));
    g.setColorAt(1, QColor(0x2f, 0x8f, 0xd8));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    const struct { int x, y, r, a; } circles[] = {
        {1420, -40, 150, 22}, {1250, 120, 110, 16}, {1540, 90, 80, 18}, {980, -70, 120, 10}, {760, 140, 90, 8}};
    for (const auto& c : circles) {
        p.setBrush(QColor(255, 255, 255, c.a));
        p.drawEllipse(QPoint(c.x, c.y), c.r, c.r);
    }
    // A thin light line along the bottom edge.
    p.fillRect(QRect(0, 110, 1600, 2), QColor(255, 255, 255, 60));
    p.end();
    save(img.convertToFormat(QImage::Format_RGB32), QStringLiteral("top.jpg"), "JPG", 92);
}

// Logo: a green sprout on a rounded light tile.
void logo() {
    QImage img = canvas(128, 128, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 128);
    bg.setColorAt(0, QColor(0x5c, 0xbf, 0x6a));
    bg.setColorAt(1, QColor(0x2e, 0x8b, 0x4a));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 26, 26);
    // Stem.
    QPen stem(Qt::white, 7, Qt::SolidLine, Qt::RoundCap);
    p.setPen(stem);
    QPainterPath s;
    s.moveTo(64, 104);
    s.cubicTo(64, 86, 62, 74, 64, 58);
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    // Two leaves.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath left;
    left.moveTo(62, 64);
    left.cubicTo(40, 66, 24, 52, 22, 30);
    left.cubicTo(44, 30, 60, 42, 62, 64);
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(66, 56);
    right.cubicTo(70, 34, 86, 20, 108, 22);
    right.cubicTo(106, 44, 90, 58, 66, 56);
    p.drawPath(right);
    p.end();
    save(img.convertToFormat(QImage::Format_RGB32), QStringLiteral("logo.jpg"), "JPG", 95);
}

// Splitter glyphs: a small arrow pointing left (hide) or right (show).
void glyph(bool leftArrow) {
    QImage img = canvas(8, 40, QColor(0xe4, 0xeb, 0xf3));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x5d, 0x73));
    QPolygonF tri;
    if (leftArrow)
        tri << QPointF(6.5, 14) << QPointF(1.5, 20) << QPointF(6.5, 26);
    else
        tri << QPointF(1.5, 14) << QPointF(6.5, 20) << QPointF(1.5, 26);
    p.drawPolygon(tri);
    p.end();
    save(img.convertToFormat(QImage::Format_RGB32), leftArrow ? QStringLiteral("left.bmp") : QStringLiteral("right.bmp"),
         "BMP");
}

// Navigation icons: a coloured round badge with one character.
void badge(const QString& name, const QString& ch, QColor color) {
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, color.lighter(118));
    g.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 16, 16);
    QFont f(kFont);
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 64, 62), Qt::AlignCenter, ch);
    p.end();
    save(img, name);
}

// Top button icons: white line drawings.
QPainter* linePainter(QImage& img) {
    auto* p = new QPainter(&img);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    return p;
}

void topIcons() {
    {  // lock
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawRoundedRect(QRectF(8, 18, 24, 17), 3, 3);
        p->drawArc(QRectF(12, 6, 16, 22), 0, 180 * 16);
        p->drawLine(QPointF(12, 17), QPointF(12, 18));
        p->drawLine(QPointF(28, 17), QPointF(28, 18));
        p->drawPoint(QPointF(20, 26.5));
        delete p;
        save(img, QStringLiteral("top_lock.png"));
    }
    {  // key
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawEllipse(QRectF(5, 9, 14, 14));
        p->drawLine(QPointF(19, 16), QPointF(35, 16));
        p->drawLine(QPointF(30, 16), QPointF(30, 23));
        p->drawLine(QPointF(35, 16), QPointF(35, 22));
        delete p;
        save(img, QStringLiteral("top_key.png"));
    }
    {  // users
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawEllipse(QRectF(9, 6, 11, 11));
        p->drawArc(QRectF(4, 20, 21, 22), 20 * 16, 140 * 16);
        p->drawEllipse(QRectF(23, 9, 9, 9));
        p->drawArc(QRectF(21, 21, 16, 18), 25 * 16, 120 * 16);
        delete p;
        save(img, QStringLiteral("top_users.png"));
    }
    {  // database
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawEllipse(QRectF(8, 5, 24, 9));
        p->drawLine(QPointF(8, 9.5), QPointF(8, 30.5));
        p->drawLine(QPointF(32, 9.5), QPointF(32, 30.5));
        p->drawArc(QRectF(8, 15, 24, 9), 180 * 16, 180 * 16);
        p->drawArc(QRectF(8, 26, 24, 9), 180 * 16, 180 * 16);
        delete p;
        save(img, QStringLiteral("top_data.png"));
    }
    {  // attendance: calendar with a tick
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawRoundedRect(QRectF(6, 9, 28, 25), 3, 3);
        p->drawLine(QPointF(6, 16), QPointF(34, 16));
        p->drawLine(QPointF(13, 5), QPointF(13, 11));
        p->drawLine(QPointF(27, 5), QPointF(27, 11));
        p->drawPolyline(QPolygonF() << QPointF(13, 25) << QPointF(18, 29) << QPointF(27, 21));
        delete p;
        save(img, QStringLiteral("top_kq.png"));
    }
    {  // about
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawEllipse(QRectF(5, 5, 30, 30));
        p->drawLine(QPointF(20, 18), QPointF(20, 28));
        p->drawPoint(QPointF(20, 12.5));
        delete p;
        save(img, QStringLiteral("top_about.png"));
    }
    {  // help: an open book
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        QPainterPath left, right;
        left.moveTo(20, 11);
        left.cubicTo(15, 7, 9, 7, 5, 9);
        left.lineTo(5, 31);
        left.cubicTo(9, 29, 15, 29, 20, 33);
        right.moveTo(20, 11);
        right.cubicTo(25, 7, 31, 7, 35, 9);
        right.lineTo(35, 31);
        right.cubicTo(31, 29, 25, 29, 20, 33);
        p->drawPath(left);
        p->drawPath(right);
        p->drawLine(QPointF(20, 11), QPointF(20, 33));
        delete p;
        save(img, QStringLiteral("top_help.png"));
    }
    {  // exit: power symbol
        QImage img = canvas(40, 40);
        QPainter* p = linePainter(img);
        p->drawArc(QRectF(7, 8, 26, 26), 55 * 16, -290 * 16);
        p->drawLine(QPointF(20, 5), QPointF(20, 19));
        delete p;
        save(img, QStringLiteral("top_exit.png"));
    }
}

// Chevrons of the login dialog's "设置" button.
void chevron(bool up) {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2d, 0x7d, 0xd2), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (up)
        p.drawPolyline(QPolygonF() << QPointF(8, 20) << QPointF(16, 12) << QPointF(24, 20));
    else
        p.drawPolyline(QPolygonF() << QPointF(8, 12) << QPointF(16, 20) << QPointF(24, 12));
    p.end();
    save(img, up ? QStringLiteral("btn_up.png") : QStringLiteral("btn_down.png"));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/image");
    QDir().mkpath(g_dir);
    banner();
    logo();
    glyph(true);
    glyph(false);
    badge(QStringLiteral("nav_sfgl.png"), QStringLiteral("收"), QColor(0x2d, 0x7d, 0xd2));
    badge(QStringLiteral("nav_yegl.png"), QStringLiteral("幼"), QColor(0xe0, 0x7a, 0x2f));
    badge(QStringLiteral("nav_srtx.png"), QStringLiteral("生"), QColor(0xd9, 0x4f, 0x70));
    badge(QStringLiteral("nav_wpgl.png"), QStringLiteral("物"), QColor(0x8a, 0x5c, 0xc7));
    badge(QStringLiteral("nav_qyxx.png"), QStringLiteral("园"), QColor(0x2e, 0x9e, 0x6a));
    badge(QStringLiteral("nav_zhtj.png"), QStringLiteral("统"), QColor(0x1f, 0x9c, 0xb0));
    badge(QStringLiteral("nav_clgl.png"), QStringLiteral("车"), QColor(0x5b, 0x6b, 0x7f));
    badge(QStringLiteral("nav_xtgl.png"), QStringLiteral("设"), QColor(0x44, 0x55, 0x6b));
    topIcons();
    chevron(true);
    chevron(false);
    return 0;
}
