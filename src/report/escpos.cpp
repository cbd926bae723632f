#include "report/escpos.h"

#include <QFile>
#include <QPainter>
#include <QtMath>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace xm::escpos {

namespace {

// Darker than this (0 black … 255 white) prints, for text and lines.
constexpr int kInkThreshold = 160;

void setDot(QImage& mono, int x, int y) {
    mono.scanLine(y)[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
}

// Floyd–Steinberg error diffusion of a greyscale picture into mono at
// (left, top) (dots only added, never removed), so photographs and the logo
// keep their tones.
void ditherInto(const QImage& grey, QImage& mono, int left, int top) {
    const int w = grey.width(), h = grey.height();
    std::vector<int> cur(w + 2, 0), next(w + 2, 0);
    for (int y = 0; y < h && top + y < mono.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const int value = line[x] + cur[x + 1];
            const int out = value < 128 ? 0 : 255;
            if (out == 0 && left + x < mono.width()) setDot(mono, left + x, top + y);
            const int err = value - out;
            cur[x + 2] += err * 7 / 16;
            next[x] += err * 3 / 16;
            next[x + 1] += err * 5 / 16;
            next[x + 2] += err / 16;
        }
        std::swap(cur, next);
    }
}

// Paints the page's items into a white picture covering the dots of area.
QImage paintLayer(const report::Page& page, const QRect& area, double k, QImage::Format format) {
    QImage img(area.size(), format);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(-area.topLeft());
    report::paintPage(p, page, k);
    p.end();
    return img;
}

void appendU16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}

QString sysText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

using Steady = std::chrono::steady_clock;

// Waits for events on fd; 0 on timeout, -1 on error (errno set).
int waitFor(int fd, short events, int timeoutMs, short* revents = nullptr) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (revents) *revents = p.revents;
        return r;
    }
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

QString stalledMessage(const QString& who, int timeoutMs) {
    return QStringLiteral("小票打印机 %1 在 %2 秒内没有接收数据，小票没有打印完整。请检查打印机（缺纸、开盖、电源）后重新打印。")
        .arg(who)
        .arg(qMax(1, timeoutMs / 1000));
}

QString droppedMessage(const QString& who, int err) {
    return QStringLiteral("与小票打印机 %1 的连接中断，小票没有打印完整。请检查打印机后重新打印。（%2）").arg(who, sysText(err));
}

// Writes everything to a non-blocking descriptor; false with *err (0 = stalled).
bool writeAll(int fd, const QByteArray& bytes, bool socket, int timeoutMs, int* err) {
    qsizetype off = 0;
    while (off < bytes.size()) {
        const int r = waitFor(fd, POLLOUT, timeoutMs);
        if (r == 0) {
            *err = 0;
            return false;
        }
        if (r < 0) {
            *err = errno;
            return false;
        }
        const size_t chunk = static_cast<size_t>(bytes.size() - off);
        const ssize_t n = socket ? ::send(fd, bytes.constData() + off, chunk, MSG_NOSIGNAL)
                                 : ::write(fd, bytes.constData() + off, chunk);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            *err = errno;
            return false;
        }
        off += n;
    }
    return true;
}

bool sendNetwork(const QString& address, const QByteArray& bytes, QString* error, int timeoutMs) {
    QString host;
    quint16 port = 9100;
    if (!parseNetworkAddress(address, &host, &port)) {
        *error = QStringLiteral("小票打印机地址“%1”不正确，应为 主机:端口（例如 192.168.1.100:9100）。").arg(address);
        return false;
    }
    const QString who = QStringLiteral("%1:%2").arg(host).arg(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray portText = QByteArray::number(port);
    const int gai = ::getaddrinfo(host.toUtf8().constData(), portText.constData(), &hints, &list);
    if (gai != 0 || !list) {
        *error = QStringLiteral("找不到小票打印机 %1，请检查打印机的地址设置。（%2）").arg(who, QString::fromLocal8Bit(gai_strerror(gai)));
        return false;
    }
    Fd sock;
    int lastErr = 0;
    bool timedOut = false;
    for (addrinfo* ai = list; ai && sock.fd < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        // A small send buffer keeps the printer's own pace: a printer that stops
        // taking data is noticed instead of the bytes vanishing into the kernel.
        const int sndbuf = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            const int w = waitFor(fd, POLLOUT, timeoutMs);
            if (w == 0) {
                timedOut = true;
                ::close(fd);
                continue;
            }
            int soErr = 0;
            socklen_t len = sizeof soErr;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            r = soErr == 0 ? 0 : -1;
            errno = soErr;
        }
        if (r < 0) {
            lastErr = errno;
            ::close(fd);
            continue;
        }
        sock.fd = fd;
    }
    ::freeaddrinfo(list);
    if (sock.fd < 0) {
        if (timedOut && lastErr == 0)
            *error = QStringLiteral("连接小票打印机 %1 超时，请检查打印机的电源、网线和地址设置。").arg(who);
        else
            *error = QStringLiteral("无法连接小票打印机 %1，请检查打印机的电源、网线和地址设置。（%2）").arg(who, sysText(lastErr));
        return false;
    }
    int err = 0;
    if (!writeAll(sock.fd, bytes, true, timeoutMs, &err)) {
        *error = err == 0 ? stalledMessage(who, timeoutMs) : droppedMessage(who, err);
        return false;
    }
    // Everything is written once the printer has acknowledged every byte.
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int soErr = 0;
        socklen_t len = sizeof soErr;
        ::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        if (soErr != 0) {
            *error = droppedMessage(who, soErr);
            return false;
        }
        int pending = 0;
        if (::ioctl(sock.fd, SIOCOUTQ, &pending) < 0 || pending == 0) break;
        if (Steady::now() >= deadline) {
            *error = stalledMessage(who, timeoutMs);
            return false;
        }
        ::usleep(5000);
    }
    // The end of the data; a printer that dropped the connection meanwhile
    // answers with a reset.
    ::shutdown(sock.fd, SHUT_WR);
    short revents = 0;
    if (waitFor(sock.fd, POLLIN, qMin(timeoutMs, 500), &revents) > 0) {
        char buf[256];
        const ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = droppedMessage(who, errno);
            return false;
        }
    }
    return true;
}

bool sendDevice(const QString& path, const QByteArray& bytes, QString* error, int timeoutMs) {
    Fd dev;
    dev.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (dev.fd < 0) {
        *error = QStringLiteral("无法打开小票打印机设备 %1，请检查打印机的电源和数据线。（%2）").arg(path, sysText(errno));
        return false;
    }
    int err = 0;
    if (!writeAll(dev.fd, bytes, false, timeoutMs, &err)) {
        *error = err == 0 ? stalledMessage(path, timeoutMs) : droppedMessage(path, err);
        return false;
    }
    if (::close(dev.fd) != 0) {
        const int e = errno;
        dev.fd = -1;
        *error = droppedMessage(path, e);
        return false;
    }
    dev.fd = -1;
    return true;
}

}  // namespace

QImage renderPage(const report::Page& page, int dots) {
    const double k = dots / page.size.width();
    const int height = qMax(1, qCeil(page.size.height() * k));
    report::Page ink = page, pictures = page;
    ink.items.removeIf([](const report::PlacedItem& i) { return i.kind == report::Object::Kind::Picture; });
    pictures.items.removeIf([](const report::PlacedItem& i) { return i.kind != report::Object::Kind::Picture; });

    QImage mono(dots, height, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    const QRect all(0, 0, dots, height);
    const QImage inkLayer = paintLayer(ink, all, k, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(inkLayer.constScanLine(y));
        uchar* out = mono.scanLine(y);
        for (int x = 0; x < dots; ++x)
            if (qGray(line[x]) < kInkThreshold) out[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
    }
    // Pictures are dithered over their own area only.
    QRectF pictureArea;
    for (const report::PlacedItem& i : pictures.items) pictureArea |= i.rect;
    const QRect area = QRectF(pictureArea.topLeft() * k, pictureArea.size() * k).toAlignedRect().intersected(all);
    if (!area.isEmpty())
        ditherInto(paintLayer(pictures, area, k, QImage::Format_Grayscale8), mono, area.left(), area.top());
    return mono;
}

QByteArray initialise() { return QByteArray("\x1b\x40", 2); }

QByteArray raster(const QImage& picture, int bandRows) {
    const QImage mono = picture.format() == QImage::Format_Mono ? picture : picture.convertToFormat(QImage::Format_Mono);
    const int bytesPerRow = (mono.width() + 7) / 8;
    // Which colour index prints: the darker one.
    const bool oneIsBlack = mono.colorCount() < 2 || qGray(mono.color(1)) < qGray(mono.color(0));
    QByteArray out;
    out.reserve(mono.height() * (bytesPerRow + 1));
    for (int top = 0; top < mono.height(); top += bandRows) {
        const int rows = qMin(bandRows, mono.height() - top);
        out.append("\x1d\x76\x30\x00", 4);
        appendU16(out, bytesPerRow);
        appendU16(out, rows);
        for (int y = top; y < top + rows; ++y) {
            const char* line = reinterpret_cast<const char*>(mono.constScanLine(y));
            if (oneIsBlack) {
                out.append(line, bytesPerRow);
            } else {
                for (int i = 0; i < bytesPerRow; ++i) out.append(static_cast<char>(~line[i]));
            }
            // Bits past the picture's width print nothing.
            if (const int spare = bytesPerRow * 8 - mono.width())
                out[out.size() - 1] = static_cast<char>(out[out.size() - 1] & (0xff << spare));
        }
    }
    return out;
}

QByteArray feedAndCut() { return QByteArray("\x1b\x64\x04\x1d\x56\x01", 6); }

QByteArray drawerPulse() { return QByteArray("\x1b\x70\x00\x19\xfa", 5); }

QByteArray encodeReceipts(const QVector<QImage>& pictures) {
    QByteArray out = initialise();
    for (const QImage& p : pictures) {
        out += raster(p);
        out += feedAndCut();
    }
    return out;
}

QByteArray encodeReports(const QVector<const report::Report*>& reports, int dots) {
    QVector<QImage> pictures;
    for (const report::Report* r : reports)
        for (const report::Page& page : r->layout()) pictures << renderPage(page, dots);
    return encodeReceipts(pictures);
}

bool parseNetworkAddress(const QString& text, QString* host, quint16* port) {
    const QString t = text.trimmed();
    QString h = t, p;
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        h = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return false;
            p = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        h = t.section(QLatin1Char(':'), 0, 0);
        p = t.section(QLatin1Char(':'), 1);
    }
    if (h.isEmpty() || h.contains(QLatin1Char(' '))) return false;
    quint16 n = 9100;
    if (!p.isEmpty()) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v == 0 || v > 65535) return false;
        n = static_cast<quint16>(v);
    }
    *host = h;
    *port = n;
    return true;
}

bool send(const Destination& to, const QByteArray& bytes, QString* error, int timeoutMs) {
    QString dummy;
    if (!error) error = &dummy;
    if (to.address.trimmed().isEmpty()) {
        *error = QStringLiteral("没有设置小票打印机的地址，请在系统设置的打印设置中填写。");
        return false;
    }
    return to.kind == Destination::Kind::Network ? sendNetwork(to.address, bytes, error, timeoutMs)
                                                 : sendDevice(to.address.trimmed(), bytes, error, timeoutMs);
}

}  // namespace xm::escpos
