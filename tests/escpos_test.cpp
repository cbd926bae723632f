// Receipts straight to an ESC/POS roll printer: the bytes a fake printer on
// 127.0.0.1 receives (initialisation, raster bands whose picture matches the
// PDF of the same receipt, the cut), the cash drawer after cash payments only,
// and printers that cannot be reached, stop taking data or drop the connection.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "common/clock.h"
#include "common/config.h"
#include "fees/receipt.h"
#include "fees/receiptescpos.h"
#include "report/escpos.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Converts yuan to Money through whole cents, rounding to the nearest cent, so 1050 becomes 105000
// cents.
QVariant yuan(double y) { return QVariant::fromValue(Money::fromCents(qRound64(y * 100))); }

// Child 张小明 paid March 2025 in cash: 保育费 600 and 伙食费 300 in group 1,
// 校车费 150 in group 3.
void addPayment(Database& db, const QString& lsh = "20250300001") {
    db.exec("insert into yeda (xh,xm,bj,nj,a2) values ('20240001','张小明','大一班','大班',21)");
    // printwz sets each item's print group: items 01 and 02 share group 1 and 03 is alone in group
    // 3, so a print split by groups yields two pieces.
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('01','保育费','月',?,'1')", {yuan(600)});
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('02','伙食费','月',?,'1')", {yuan(300)});
    db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values ('03','校车费','月',?,'3')", {yuan(150)});
    // The header's jfje and ssje are both 1050, which is 600 + 300 + 150, with no reduction (jmje
    // 0); it carries the same lsh as the three detail rows below.
    db.exec("insert into jfjl (xh,jfy,jfm,lsh,jfje,ssje,jmje,jfsj,jffs,jsf,djlb) values "
            "('20240001','2025','3',?,?,?,0,'2025-03-02 09:00:00','现金','否','1')",
            {lsh, yuan(1050), yuan(1050)});
    // One detail row per item, under the same lsh as the header, so the lines add up to the
    // header's 1050.
    const struct { const char* name; double amount; const char* code; } lines[] = {
        {"保育费", 600, "01"}, {"伙食费", 300, "02"}, {"校车费", 150, "03"}};
    for (const auto& l : lines)
        db.exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values (?,?,?,?,'20240001','2025','3')",
                {lsh, QString::fromUtf8(l.name), yuan(l.amount), QString::fromUtf8(l.code)});
}

// A printer on 127.0.0.1 that keeps what it receives. It can also stop
// reading (a printer out of paper with a full buffer) or drop the connection
// after some bytes.
class FakePrinter {
public:
    // Keep reads everything, NeverRead accepts but never reads, and DropAfter closes once
    // dropAfter_ bytes have been kept.
    enum class Mode { Keep, NeverRead, DropAfter };
    // Each printer binds its own loopback port, so several can exist at once, as in the failure
    // test.
    explicit FakePrinter(Mode mode = Mode::Keep, int dropAfter = 0) : mode_(mode), dropAfter_(dropAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Set on the listening socket before listen, so the accepted connection starts with the
        // small buffer and the sender's writes stall soon.
        if (mode_ == Mode::NeverRead) {
            // A printer's input buffer is small.
            const int small = 2048;
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        // Left zeroed, sin_port is 0 and bind lets the system pick a free port; getsockname then
        // reads back which one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 4);
        // listen has already run, so a client may connect as soon as the constructor returns, even
        // before serve reaches accept.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePrinter() {
        // stop_ is set first so the NeverRead sleep loop ends; shutting the listener down makes a
        // blocked accept fail, so serve returns and join cannot hang.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    int connections() const { return connections_; }
    // Waits until a connection has ended (or two seconds).
    QByteArray received() {
        // Polls every 10 ms, 200 times, so it gives up after about two seconds. finished_ is never
        // reset, so after the first connection ends later calls return at once.
        for (int i = 0; i < 200 && !finished_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> g(m_);
        return data_;
    }

private:
    // Serves one connection at a time on the thread started by the constructor; data from every
    // connection goes into the same data_.
    void serve() {
        while (!stop_) {
            const int c = ::accept(listener_, nullptr, nullptr);
            // accept fails once the destructor has shut the listener down, which ends the thread.
            if (c < 0) return;
            ++connections_;
            // Holds the first connection open without reading until the printer is destroyed and
            // accepts no other; finished_ stays false, so received() waits the full two seconds.
            if (mode_ == Mode::NeverRead) {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(c);
                return;
            }
            char buf[4096];
            for (;;) {
                // The count is taken over data_ as a whole, so with dropAfter_ 3000 the first
                // connection stops after exactly 3000 bytes and any later one is closed unread.
                const int want = mode_ == Mode::DropAfter ? qMin<int>(sizeof buf, dropAfter_ - data_.size())
                                                          : int(sizeof buf);
                if (want <= 0) break;
                const ssize_t n = ::recv(c, buf, want, 0);
                if (n <= 0) break;
                std::lock_guard<std::mutex> g(m_);
                // The lock matches the one in received(), which copies data_ from the test's
                // thread.
                data_.append(buf, n);
            }
            ::close(c);
            // Marks that some connection has ended, whether the peer closed, recv failed or the
            // DropAfter limit was reached.
            finished_ = true;
        }
    }
    Mode mode_;
    int dropAfter_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    // Atomic because the test thread and serve() both touch them without the mutex.
    std::atomic<bool> stop_{false}, finished_{false};
    std::atomic<int> connections_{0};
    std::mutex m_;
    QByteArray data_;
};

// What a printer makes of the bytes.
struct Decoded {
    bool startsWithInit = false;
    bool endsWithCut = false;
    // cuts counts every cut command; pulses counts every drawer command the decoder recognises.
    int cuts = 0, pulses = 0;
    QVector<QImage> pictures;  // one per cut
    // Empty when every byte was understood; otherwise names the first problem, and decoding stops
    // there.
    QString fault;
};

// Walks the bytes command by command and stacks the raster bands between cuts into one picture per
// cut. A command whose bytes would run past the end fails its size check and is reported as an
// unknown byte.
Decoded decode(const QByteArray& b) {
    Decoded d;
    d.startsWithInit = b.startsWith(QByteArray("\x1b\x40", 2));
    QImage current;
    // Reads bytes as unsigned so values of 0x80 and above compare correctly against the command
    // bytes.
    auto u = [&](int i) { return static_cast<unsigned char>(b[i]); };
    int i = 0;
    while (i < b.size()) {
        if (u(i) == 0x1b && i + 1 < b.size() && u(i + 1) == 0x40) {
            i += 2;
        } else if (u(i) == 0x1b && i + 2 < b.size() && u(i + 1) == 0x64) {
            i += 3;
        } else if (u(i) == 0x1b && i + 4 < b.size() && u(i + 1) == 0x70) {
            ++d.pulses;
            i += 5;
        } else if (u(i) == 0x1d && i + 2 < b.size() && u(i + 1) == 0x56) {
            ++d.cuts;
            d.pictures << current;
            current = QImage();
            // A cut whose third byte is 65 or 66 carries one more byte, so it takes four bytes;
            // any other cut takes three.
            i += (u(i + 2) == 65 || u(i + 2) == 66) ? 4 : 3;
            // Rewritten at every cut, so it ends true only when the last cut is also the last
            // command.
            d.endsWithCut = i >= b.size();
        } else if (u(i) == 0x1d && i + 7 < b.size() && u(i + 1) == 0x76 && u(i + 2) == 0x30) {
            // Both sizes are little-endian 16-bit values, for example bytes 2 and 0 give two bytes
            // per row, that is 16 dots. Byte i+3 is not read.
            const int bytesPerRow = u(i + 4) | (u(i + 5) << 8);
            const int rows = u(i + 6) | (u(i + 7) << 8);
            i += 8;
            // A band that claims more data than is left is a fault, not a short picture.
            if (i + bytesPerRow * rows > b.size()) {
                d.fault = QStringLiteral("band past the end");
                return d;
            }
            QImage band(bytesPerRow * 8, rows, QImage::Format_Grayscale8);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < bytesPerRow * 8; ++x)
                    band.scanLine(y)[x] = (u(i + y * bytesPerRow + x / 8) & (0x80 >> (x % 8))) ? 0 : 255;
            i += bytesPerRow * rows;
            // Later bands are appended below the earlier ones at the width of the first band, so a
            // receipt sent as several bands decodes to one tall picture.
            if (current.isNull()) {
                current = band;
            } else {
                QImage joined(current.width(), current.height() + rows, QImage::Format_Grayscale8);
                for (int y = 0; y < current.height(); ++y)
                    memcpy(joined.scanLine(y), current.constScanLine(y), current.width());
                for (int y = 0; y < rows; ++y)
                    memcpy(joined.scanLine(current.height() + y), band.constScanLine(y), band.width());
                current = joined;
            }
        } else {
            // Any byte that does not open a known command stops decoding with its value in hex and
            // its position.
            d.fault = QStringLiteral("unknown byte 0x%1 at %2").arg(u(i), 0, 16).arg(i);
            return d;
        }
    }
    return d;
}

// The share of pixels darker than mid-grey: 0.0 for a blank picture, 1.0 for a fully black one.
double inkShare(const QImage& grey) {
    qint64 black = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) black += grey.constScanLine(y)[x] < 128;
    return double(black) / (qint64(grey.width()) * grey.height());
}

// Mean difference (0…1) of two greyscale pictures after scaling both down to
// a quarter of the width, which evens out how the two renderers place edges.
double difference(const QImage& a, const QImage& b) {
    // Both pictures are scaled to a quarter of a's width and height, so they are compared at the
    // same size even if b differs.
    const int w = a.width() / 4, h = a.height() / 4;
    const QImage sa = a.convertToFormat(QImage::Format_Grayscale8).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb = b.convertToFormat(QImage::Format_Grayscale8).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sum += std::abs(int(sa.constScanLine(y)[x]) - int(sb.constScanLine(y)[x]));
    // Normalised by the largest possible difference, so all-black against all-white gives 1.0 and
    // identical pictures give 0.
    return double(sum) / (255.0 * w * h);
}

// Each test gets a fresh program folder with the payment already recorded, a fixed clock, and an
// ESC/POS network printer configured until a test points it elsewhere.
class EscPos : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        auto& ini = app().settings();
        ini.writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        // A fixed clock keeps the printing time on every receipt the same.
        prog.session().clock.fix(QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7)));
        addPayment(prog.db());
        usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, QStringLiteral("127.0.0.1:9"));
        setPaper(1, 1);
    }
    void usePrinter(cfg::ReceiptPrinterKind kind, const QString& address) {
        cfg::setReceiptPrinterKind(app().settings(), kind);
        cfg::setEscposAddress(app().settings(), address);
    }
    // print_w selects the paper format (the 58 mm test uses 0) and print_zs how many print groups
    // are split into separate pieces.
    void setPaper(int paper, int groups) {
        auto& ini = app().settings();
        ini.writeBool("print", "print_fx", true);
        ini.writeInteger("print", "print_w", paper);
        ini.writeInteger("print", "print_zs", groups);
    }
    // The failure test uses this to show that a failed print leaves the one recorded payment in
    // place.
    int payments() { return prog.db().scalar("select count(*) from jfjl").toInt(); }
    test::TempProgram prog;
};

}  // namespace

// Sends the receipt to a fake printer, checks the framing of the bytes, then compares the decoded
// picture with the PDF rendered to exactly the same size.
TEST_F(EscPos, The76mmReceiptArrivesAsRasterBandsMatchingItsPdf) {
    FakePrinter printer;
    usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, printer.address());
    QString err;
    ASSERT_TRUE(printReceiptsEscPos(app(), "20250300001", &err)) << err.toStdString();
    const QByteArray bytes = printer.received();
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.fault.isEmpty()) << d.fault.toStdString();
    EXPECT_TRUE(d.startsWithInit);
    EXPECT_TRUE(d.endsWithCut);
    EXPECT_TRUE(bytes.endsWith(escpos::feedAndCut()));
    ASSERT_EQ(d.pictures.size(), 1);
    const QImage raster = d.pictures[0];
    // The roll width in dots; the picture's height follows from the page's aspect ratio, which the
    // next check allows to be off by one dot.
    EXPECT_EQ(raster.width(), escpos::kDots80);  // the 76 mm receipt on an 80 mm roll

    // The same receipt as the preview and the PDF draw it.
    ReceiptJob job;
    ASSERT_TRUE(prepareReceipts(app(), "20250300001", &job, &err));
    const report::Page page = job.receipts[0].layout()[0];
    EXPECT_NEAR(raster.height(), page.size.height() * escpos::kDots80 / page.size.width(), 1.0);

    const QString pdf = prog.file("r.pdf");
    ASSERT_TRUE(renderReceiptsPdf(app(), "20250300001", pdf, &err)) << err.toStdString();
    const QString png = prog.file("r");
    // pdftoppm renders the PDF in grey at the raster's exact width and height, so the two pictures
    // can be compared pixel by pixel.
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-gray", "-png", "-singlefile", "-scale-to-x",
                                            QString::number(raster.width()), "-scale-to-y",
                                            QString::number(raster.height()), pdf, png}),
              0);
    const QImage fromPdf(png + ".png");
    ASSERT_FALSE(fromPdf.isNull());
    ASSERT_EQ(fromPdf.size(), raster.size());
    EXPECT_GT(inkShare(raster), 0.01) << "the receipt is printed, not blank";
    EXPECT_LT(difference(raster, fromPdf), 0.05);
    // A picture that is not the receipt differs clearly, so the bound means something.
    EXPECT_GT(difference(raster, fromPdf.mirrored(true, false)), 0.05);
}

TEST_F(EscPos, The58mmRollIs384DotsAndEveryPrintGroupIsCutApart) {
    setPaper(0, 3);
    QByteArray bytes;
    QString err;
    // Renders into bytes with no printer at all, using the roll width the settings give.
    ASSERT_TRUE(renderReceiptsEscPos(app(), "20250300001", receiptRollDots(app().settings()), &bytes, &err));
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.fault.isEmpty()) << d.fault.toStdString();
    ASSERT_EQ(d.pictures.size(), 2);  // groups 1 and 3 have lines
    EXPECT_EQ(d.cuts, 2);
    for (const QImage& p : d.pictures) {
        EXPECT_EQ(p.width(), escpos::kDots58);
        EXPECT_GT(inkShare(p), 0.01);
    }
    // The roll chosen in the settings wins over the paper format.
    cfg::setEscposRoll(app().settings(), 80);
    // Setting the roll to 80 changes the dots the settings give, although the paper format is
    // still 0.
    EXPECT_EQ(receiptRollDots(app().settings()), escpos::kDots80);
}

TEST_F(EscPos, TheDrawerOpensAfterCashOnlyWhenTicked) {
    FakePrinter printer;
    usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, printer.address());
    QString err;
    // Starts true, so each false below shows the call itself cleared it.
    bool pulsed = true;
    // Not ticked: nothing is sent.
    ASSERT_TRUE(openCashDrawerAfterPayment(app().settings(), "现金", &err, &pulsed));
    EXPECT_FALSE(pulsed);
    cfg::setCashDrawer(app().settings(), true);
    // A card payment leaves the drawer shut.
    ASSERT_TRUE(openCashDrawerAfterPayment(app().settings(), "刷卡", &err, &pulsed));
    EXPECT_FALSE(pulsed);
    // Neither the unticked setting nor the card payment made any connection to the printer.
    EXPECT_EQ(printer.connections(), 0);
    // A cash payment opens it.
    ASSERT_TRUE(openCashDrawerAfterPayment(app().settings(), "现金", &err, &pulsed)) << err.toStdString();
    EXPECT_TRUE(pulsed);
    const QByteArray bytes = printer.received();
    // The drawer command goes out alone after initialisation, with no raster and no cut.
    EXPECT_EQ(bytes, escpos::initialise() + escpos::drawerPulse());
    EXPECT_EQ(decode(bytes).pulses, 1);
    // With the system printer there is no drawer to pulse.
    usePrinter(cfg::ReceiptPrinterKind::System, QString());
    ASSERT_TRUE(openCashDrawerAfterPayment(app().settings(), "现金", &err, &pulsed));
    EXPECT_FALSE(pulsed);
}

// Each failure (refused connection, a printer that stops reading, a dropped connection, a missing
// device file) must return false within the 1500 ms timeout with a Chinese message, and none of
// them removes the recorded payment.
TEST_F(EscPos, APrinterThatFailsGivesAMessageWithinTheTimeoutAndThePaymentStays) {
    QString err;
    {
        // Nobody listens: refused at once.
        usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, QStringLiteral("127.0.0.1:1"));
        EXPECT_FALSE(printReceiptsEscPos(app(), "20250300001", &err, 1500));
        EXPECT_TRUE(err.startsWith("无法连接小票打印机 127.0.0.1:1，")) << err.toStdString();
        // Said in Chinese, the system's own words after it in brackets.
        EXPECT_FALSE(err.contains('\n')) << err.toStdString();
        EXPECT_TRUE(err.endsWith("）")) << err.toStdString();
    }
    {
        // Takes the connection, then no more data (out of paper, buffer full).
        FakePrinter stuck(FakePrinter::Mode::NeverRead);
        usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, stuck.address());
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(printReceiptsEscPos(app(), "20250300001", &err, 1500));
        // The bound is far above the 1500 ms timeout; it only checks the call returns instead of
        // blocking on the full socket.
        EXPECT_LT(t.elapsed(), 15000) << "a stuck printer never hangs the screen";
        EXPECT_TRUE(err.contains("没有接收数据")) << err.toStdString();
    }
    {
        // Drops the connection in the middle of the receipt.
        FakePrinter dropping(FakePrinter::Mode::DropAfter, 3000);
        usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, dropping.address());
        EXPECT_FALSE(printReceiptsEscPos(app(), "20250300001", &err, 1500));
        EXPECT_TRUE(err.contains("连接中断")) << err.toStdString();
        // The fake printer drops the connection after exactly 3000 bytes, and the sender saw that
        // as an interrupted connection.
        EXPECT_EQ(dropping.received().size(), 3000);
    }
    {
        // A device file that is not there.
        usePrinter(cfg::ReceiptPrinterKind::EscPosDevice, prog.file("no-such-dir/lp0"));
        EXPECT_FALSE(printReceiptsEscPos(app(), "20250300001", &err, 1500));
        EXPECT_TRUE(err.contains("无法打开小票打印机设备")) << err.toStdString();
    }
    // Still the single payment from SetUp after all four failures.
    EXPECT_EQ(payments(), 1);
    // Printing again once the printer is back works.
    FakePrinter back;
    usePrinter(cfg::ReceiptPrinterKind::EscPosNetwork, back.address());
    EXPECT_TRUE(printReceiptsEscPos(app(), "20250300001", &err)) << err.toStdString();
    EXPECT_TRUE(decode(back.received()).endsWithCut);
}

// Prints to an ordinary file standing in for a device, then has the command line write the same
// receipt to a file, and compares the two pictures.
TEST_F(EscPos, ADeviceFileReceivesTheSameBytesAsTheCommandLineWrites) {
    const QString device = prog.file("lp0");
    // Creates the file empty so the device path exists before printing.
    QFile(device).open(QIODevice::WriteOnly);
    usePrinter(cfg::ReceiptPrinterKind::EscPosDevice, device);
    cfg::setEscposRoll(app().settings(), 58);
    QString err;
    ASSERT_TRUE(printReceiptsEscPos(app(), "20250300001", &err)) << err.toStdString();
    QFile sent(device);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QByteArray bytes = sent.readAll();
    const Decoded d = decode(bytes);
    ASSERT_EQ(d.pictures.size(), 1);
    EXPECT_EQ(d.pictures[0].width(), escpos::kDots58);

    // The program is closed before the command line runs on the same folder.
    prog.close();
    const QString out = prog.file("receipt.bin");
    QString cliErr;
    ASSERT_EQ(test::runCli({"--home", prog.path(), "receipt", "20250300001", "--escpos", out}, nullptr, &cliErr), 0)
        << cliErr.toStdString();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The same receipt; only the printing time on it may differ.
    const Decoded fromCli = decode(written.readAll());
    ASSERT_EQ(fromCli.pictures.size(), 1);
    EXPECT_TRUE(fromCli.startsWithInit);
    EXPECT_TRUE(fromCli.endsWithCut);
    EXPECT_EQ(fromCli.pictures[0].size(), d.pictures[0].size());
    // The bound is tighter than the PDF comparison, since both pictures come from the same raster
    // path; only the printed time may differ.
    EXPECT_LT(difference(fromCli.pictures[0], d.pictures[0]), 0.01);
    // A serial number with no payment gives exit code 1; leaving out --escpos gives 2.
    EXPECT_EQ(test::runCli({"--home", prog.path(), "receipt", "20250399999", "--escpos", out}), 1);
    EXPECT_EQ(test::runCli({"--home", prog.path(), "receipt", "20250300001"}), 2);
}

TEST(EscPosAddress, HostAndPortAreReadWith9100AsTheDefault) {
    // Surrounding spaces are trimmed, brackets around an IPv6 host are stripped, and a port must
    // lie between 1 and 65535; a host containing a space is refused.
    const struct { const char* text; bool ok; const char* host; int port; } cases[] = {
        {"192.168.1.100", true, "192.168.1.100", 9100},
        {" printer.local:9101 ", true, "printer.local", 9101},
        {"[::1]:9100", true, "::1", 9100},
        {"[::1]", true, "::1", 9100},
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:abc", false, "", 0},
        {"", false, "", 0},
        {"a b:9100", false, "", 0},
    };
    for (const auto& c : cases) {
        QString host;
        quint16 port = 0;
        EXPECT_EQ(escpos::parseNetworkAddress(QString::fromUtf8(c.text), &host, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(EscPosRaster, BandsCarryTheDotsRowByRowWithNothingPastTheWidth) {
    // 10 dots wide means two bytes per row, so the last six bits of each row are padding.
    QImage mono(10, 300, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(1);  // all black
    // Colour index 1 is black in the table above, so fill(1) sets every dot.
    const QByteArray r = escpos::raster(mono);
    // Three bands (128 + 128 + 44 rows) of two bytes per row.
    EXPECT_EQ(r.size(), 3 * 8 + 300 * 2);
    // Decoding the complete receipt must give back exactly 300 rows, with the padding dots white.
    const Decoded d = decode(escpos::encodeReceipts({mono}));
    ASSERT_EQ(d.pictures.size(), 1);
    EXPECT_EQ(d.pictures[0].height(), 300);
    // Dots 10..15 of each row are padding and print nothing.
    EXPECT_EQ(d.pictures[0].constScanLine(0)[9], 0);
    EXPECT_EQ(d.pictures[0].constScanLine(0)[10], 255);
}
