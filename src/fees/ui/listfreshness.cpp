#include "fees/ui/listfreshness.h"

#include <QWidget>

#include "services/session.h"

namespace xm {

ListFreshness::ListFreshness(Session& session, QWidget* screen, std::function<void()> refresh)
    : QObject(screen), session_(session), screen_(screen), refresh_(std::move(refresh)) {
    for (auto signal : {&Session::childrenChanged, &Session::paymentsChanged, &Session::feeItemsChanged,
                        &Session::settingsChanged})
        connect(&session_, signal, this, &ListFreshness::announced);
}

void ListFreshness::remember() {
    listed_ = true;
    stale_ = false;
    settings_ = session_.settings().revision();
    try {
        stamp_ = session_.database().contentStamp();
    } catch (const DbError&) {
        listed_ = false;
    }
}

bool ListFreshness::upToDate() const {
    // Any change of the settings counts: the chosen child's fees follow them.
    if (!listed_ || stale_ || settings_ != session_.settings().revision()) return false;
    // Writes of other programs are announced by no signal: the file tells.
    Database::ContentStamp now;
    try {
        now = session_.database().contentStamp();
    } catch (const DbError&) {
    }
    return now == stamp_;
}

void ListFreshness::announced() {
    if (own_) return;
    stale_ = true;
    if (!screen_->isVisible() || queued_) return;
    // After the event that announced it: the change may still be under way.
    queued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        queued_ = false;
        if (screen_->isVisible() && stale_) refresh_();
    }, Qt::QueuedConnection);
}

}  // namespace xm
