#pragma once
// Thermal roll printers that speak ESC/POS, without a printer driver: a laid-
// out report page is painted by the same routine as the preview and the PDF,
// turned into a 1-bit picture at the printer's dot width (text and lines by a
// threshold, so they stay crisp; pictures such as the logo dithered), and sent
// as raster bands (GS v 0), each receipt followed by a feed and a partial cut.
// The bytes go to a network printer (host:port, 9100 by default) or to a
// local device file (/dev/usb/lp0) with a timeout, never blocking for good.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

#include "report/report.h"

namespace xm::escpos {

// Printable dots across the roll at 203 dpi.
constexpr int kDots58 = 384;  // 58 mm roll
constexpr int kDots80 = 576;  // 80 mm roll (the 76 mm receipt prints on it)
// Rows of one raster band: small enough for the input buffer of cheap printers.
constexpr int kBandRows = 128;

// The page as a 1-bit picture exactly `dots` wide (QImage::Format_Mono, index
// 1 = black), as tall as the page at the same scale.
QImage renderPage(const report::Page& page, int dots);

// ESC @: resets the printer.
QByteArray initialise();
// GS v 0 bands of a Format_Mono picture (index 1 printed).
QByteArray raster(const QImage& mono, int bandRows = kBandRows);
// ESC d 4 then GS V 1: feeds the receipt past the cutter and cuts partially.
QByteArray feedAndCut();
// ESC p 0: the drawer kick pulse on connector pin 2.
QByteArray drawerPulse();
// Initialisation, then each picture's bands followed by a feed and a cut.
QByteArray encodeReceipts(const QVector<QImage>& pictures);
// Every page of the reports laid out, `dots` wide, as receipts (encodeReceipts).
QByteArray encodeReports(const QVector<const report::Report*>& reports, int dots);

// Where the bytes go.
struct Destination {
    enum class Kind { Network, Device } kind = Kind::Network;
    QString address;  // "host", "host:port", "[v6]:port" or a device path
};

// Splits "host:port" (port 9100 when absent); false when the text is no address.
bool parseNetworkAddress(const QString& text, QString* host, quint16* port);

// Sends bytes to the printer. Each step (connecting, every write, the
// printer's close) waits at most timeoutMs; a printer that cannot be reached,
// stops taking data or drops the connection gives false and a Chinese message
// with the technical reason in *error.
bool send(const Destination& to, const QByteArray& bytes, QString* error, int timeoutMs = 5000);

}  // namespace xm::escpos
