// Draws the program's icon in the sizes of the desktop's icon theme from
// packaging/icons/xinmiao.svg. Run it again after a change of the picture and
// commit the files it writes (packaging/icons/<size>x<size>/xinmiao.png):
//
//   g++ -std=c++20 -fPIC tools/make_icons.cpp -o /tmp/make_icons \
//       $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons packaging/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons ICON_FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QSvgRenderer svg(dir.filePath(QStringLiteral("xinmiao.svg")));
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(dir.filePath(QStringLiteral("xinmiao.svg"))));
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        const QString sub = QStringLiteral("%1x%1").arg(size);
        if (!dir.mkpath(sub) || !img.save(dir.filePath(sub + QStringLiteral("/xinmiao.png")), "PNG")) {
            std::fprintf(stderr, "cannot write %s/xinmiao.png\n", qPrintable(dir.filePath(sub)));
            return 1;
        }
    }
    return 0;
}
