#include "management/recoverysheet.h"

#include <QBuffer>
#include <algorithm>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <qrencode.h>

#include "common/safefile.h"
#include "db/dbkey.h"

namespace xm {

QStringList recoverySheetNotes() {
    return {
        QStringLiteral("这是本园数据库的密钥。数据库文件和每一个备份文件都用它加密，没有它谁也打不开这些文件，包括本园自己。"),
        QStringLiteral("什么时候需要它：在新电脑上（或重装系统、重装软件之后）还原备份时，软件会请您输入这份恢复单上的密钥；"
                       "可以照着上面的大字输入，不分大小写，短横线可输可不输。"),
        QStringLiteral("放在哪里：请把恢复单锁在安全的地方（例如园长办公室的保险柜），不要和备份U盘放在一起，"
                       "不要拍照，不要发到手机、邮箱或网上。"),
        QStringLiteral("更换密钥后会打印新的恢复单。请保留旧的恢复单，直到更换之前做的备份都不再需要时再销毁。"),
    };
}

QString recoverySheetPlainKeyNote() {
    return QStringLiteral("横线只为便于阅读；其他 SQLCipher 工具使用时请去掉横线：");
}

QImage qrCodeImage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    const int quiet = 4;
    const int size = code->width + 2 * quiet;
    QImage img(size, size, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) img.setPixel(x + quiet, y + quiet, 1);
    QRcode_free(code);
    return img;
}

namespace {

QFont sheetFont(double points, bool bold = false, bool mono = false) {
    QFont f;
    if (mono)
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC"),
                       QStringLiteral("Noto Sans CJK SC")});
    else
        f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

bool paintRecoverySheet(QPagedPaintDevice& device, const RecoverySheet& sheet, QString* error) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = QStringLiteral("无法开始打印恢复单");
        return false;
    }
    // Geometry in millimetres, fonts in points.
    const double dpmm = device.logicalDpiX() / 25.4;
    auto mm = [dpmm](double v) { return v * dpmm; };
    const QRectF page(mm(20), mm(20), mm(170), mm(257));
    p.setPen(QPen(Qt::black, mm(0.4)));

    double y = page.top();
    auto text = [&](const QString& t, const QFont& f, double heightMm, int flags = Qt::AlignLeft | Qt::TextWordWrap) {
        p.setFont(f);
        // As tall as the wrapped text needs (a rectangle too short would clip it).
        const QRectF needed = p.boundingRect(QRectF(page.left(), y, page.width(), page.height()), flags, t);
        const QRectF r(page.left(), y, page.width(), std::max(mm(heightMm), needed.height()));
        p.drawText(r, flags, t);
        y += r.height() + mm(2);
    };

    text(QStringLiteral("数据库密钥恢复单"), sheetFont(22, true), 14, Qt::AlignHCenter | Qt::AlignVCenter);
    text(QStringLiteral("幼儿园：%1").arg(sheet.kindergarten.isEmpty() ? QStringLiteral("（未填写）") : sheet.kindergarten),
         sheetFont(13), 8);
    text(QStringLiteral("日期：%1").arg(sheet.date.toString(QStringLiteral("yyyy-MM-dd"))), sheetFont(13), 8);
    y += mm(4);
    text(QStringLiteral("数据库密钥："), sheetFont(13, true), 8);
    const QString shown = groupedDatabaseKey(sheet.key);
    // As large as fits the line.
    double size = 26;
    p.setFont(sheetFont(size, true, true));
    while (size > 10 && p.fontMetrics().horizontalAdvance(shown) > page.width() - mm(8)) {
        size -= 1;
        p.setFont(sheetFont(size, true, true));
    }
    const QRectF box(page.left(), y, page.width(), mm(18));
    p.drawRect(box);
    p.drawText(box, Qt::AlignCenter, shown);
    y += mm(24);
    if (shown != sheet.key) {
        // The dashes are for the eye only; a tool other than this program
        // takes the key exactly as stored.
        text(recoverySheetPlainKeyNote(), sheetFont(11.5), 6);
        text(sheet.key, sheetFont(13, true, true), 8, Qt::AlignHCenter);
        y += mm(2);
    }

    const QImage qr = qrCodeImage(shown);
    if (!qr.isNull()) {
        const double side = mm(60);
        const QRectF target(page.left() + (page.width() - side) / 2, y, side, side);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, qr.convertToFormat(QImage::Format_RGB32));
        y += side + mm(2);
        text(QStringLiteral("（二维码内容即上面的密钥）"), sheetFont(10), 6, Qt::AlignHCenter);
    }
    y += mm(4);
    for (const QString& note : recoverySheetNotes()) text(QStringLiteral("· ") + note, sheetFont(11.5), 6);
    if (!p.end()) {
        if (error) *error = QStringLiteral("恢复单打印出错");
        return false;
    }
    return true;
}

QByteArray recoverySheetPdf(const RecoverySheet& sheet) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("欣苗"));
        writer.setTitle(QStringLiteral("数据库密钥恢复单"));
        QString why;
        if (!paintRecoverySheet(writer, sheet, &why)) throw FileError(why);
    }
    return buffer.data();
}

void writeRecoverySheetPdf(const RecoverySheet& sheet, const QString& file) {
    writeFileSafely(file, recoverySheetPdf(sheet));
}

}  // namespace xm
