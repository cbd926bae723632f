#include "upgrade/versioncheck.h"

#include "upgrade/version.h"

namespace xm {

VersionCheck::VersionCheck(std::function<UpdateService()> service, QString currentVersion, QObject* parent)
    : QObject(parent), service_(std::move(service)), current_(std::move(currentVersion)) {
    connect(&timer_, &QTimer::timeout, this, &VersionCheck::tick);
}

VersionCheck::~VersionCheck() {
    timer_.stop();
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

void VersionCheck::start(int intervalMs) {
    ticks_ = 0;
    timer_.start(intervalMs);
}

void VersionCheck::stop() { timer_.stop(); }

void VersionCheck::tick() {
    ++ticks_;
    if (ticks_ >= kMaxTicks) timer_.stop();
    if (worker_) return;
    UpdateService s;
    try {
        s = service_();
    } catch (...) {
        return;
    }
    worker_ = QThread::create([this, s] {
        VersionProbe p;
        try {
            p = probeVersion(s, [this] { return cancel_.load(); });
        } catch (...) {
        }
        QMetaObject::invokeMethod(this, [this, p] { done(p); }, Qt::QueuedConnection);
    });
    worker_->start();
}

void VersionCheck::done(const VersionProbe& p) {
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    if (p.connected) timer_.stop();
    emit attempted(p.connected);
    if (p.connected && p.read && isNewerDecimal(p.vernumber, current_)) emit newerVersion(p.vernumber);
}

}  // namespace xm
