#include "services/seatnews.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "services/session.h"

namespace xm {

namespace {

// The payloads of the four announcements.
const char* const kChildren = "children";
const char* const kPayments = "payments";
const char* const kFeeItems = "feeitems";
const char* const kSettings = "settings";

// Lives as a child of the session: relays its signals to the server and the
// server's announcements back to the session.
class SeatNews : public QObject {
public:
    explicit SeatNews(Session& s) : QObject(&s), s_(s) {
        setObjectName(QStringLiteral("xm_seatnews"));
        s_.database().listen(seatNewsChannel());
        connect(&s_, &Session::childrenChanged, this, [this] { pass(kChildren); });
        connect(&s_, &Session::paymentsChanged, this, [this] { pass(kPayments); });
        connect(&s_, &Session::feeItemsChanged, this, [this] { pass(kFeeItems); });
        connect(&s_, &Session::settingsChanged, this, [this] { pass(kSettings); });
        watchSocket();
        // The server's words can arrive while a statement of this seat is
        // running, when the connection reads them without the socket telling
        // anyone; a slow look now and then picks those up too.
        auto* timer = new QTimer(this);
        timer->setInterval(2000);
        connect(timer, &QTimer::timeout, this, [this] { take(); });
        timer->start();
    }

    int take() {
        if (!s_.db || !s_.db->isOpen()) return 0;
        QStringList news;
        try {
            // A connection opened anew (after a restore, say) listens again;
            // one that listens already sends nothing.
            s_.database().listen(seatNewsChannel());
            news = s_.database().notifications();
        } catch (const std::exception&) {
            return 0;
        }
        watchSocket();  // a connection made anew has another socket
        pending_ += news;
        // Announced in the middle of this seat's own work (a nested event loop
        // while a transaction is open), the screens would read half-done
        // data: the news wait for the next look.
        if (s_.database().transactionDepth() > 0) return 0;
        news.swap(pending_);
        pending_.clear();
        relaying_ = true;
        for (const QString& n : news) {
            if (n == QLatin1String(kChildren)) emit s_.childrenChanged();
            else if (n == QLatin1String(kPayments)) emit s_.paymentsChanged();
            else if (n == QLatin1String(kFeeItems)) emit s_.feeItemsChanged();
            else if (n == QLatin1String(kSettings)) emit s_.settingsChanged();
        }
        relaying_ = false;
        return int(news.size());
    }

private:
    void pass(const char* what) {
        if (relaying_ || !s_.db || !s_.db->isOpen()) return;  // another seat's news is not sent back
        try {
            s_.database().notify(seatNewsChannel(), QLatin1String(what));
        } catch (const std::exception&) {
            // The other seats refresh at their next own change; nothing here depends on it.
        }
    }

    void watchSocket() {
        const int socket = s_.database().notificationSocket();
        if (socket == socket_) return;
        delete notifier_;
        notifier_ = nullptr;
        socket_ = socket;
        if (socket < 0) return;
        notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { take(); });
    }

    Session& s_;
    QPointer<QSocketNotifier> notifier_;
    int socket_ = -1;
    bool relaying_ = false;
    QStringList pending_;  // arrived while this seat was inside a transaction
};

SeatNews* newsOf(Session& s) {
    return static_cast<SeatNews*>(s.findChild<QObject*>(QStringLiteral("xm_seatnews"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void shareChangesWithOtherSeats(Session& session) {
    if (!session.db || !session.db->isServer() || newsOf(session)) return;
    new SeatNews(session);
}

int takeOtherSeatsNews(Session& session) {
    SeatNews* n = newsOf(session);
    return n ? n->take() : 0;
}

}  // namespace xm
