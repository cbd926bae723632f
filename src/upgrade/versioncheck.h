#pragma once
// The start-up version check: every interval (60 s) one attempt to read the
// update description in the background; the first answer of the service
// stops the check, and a version number above the program's own reports
// newerVersion. After seven attempts it stops whatever happened. An
// unreachable service or a nonsensical answer is silent.
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

#include "upgrade/service.h"

namespace xm {

class VersionCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTicks = 7;
    static constexpr int kInterval = 60000;

    // service is asked for the address at every attempt.
    VersionCheck(std::function<UpdateService()> service, QString currentVersion, QObject* parent = nullptr);
    ~VersionCheck() override;

    void start(int intervalMs = kInterval);
    void stop();
    bool isActive() const { return timer_.isActive(); }
    int ticks() const { return ticks_; }
    bool busy() const { return worker_ != nullptr; }

public slots:
    // One tick of the timer: counts it and starts an attempt unless one is
    // still running.
    void tick();

signals:
    void newerVersion(const QString& vernumber);
    // After each attempt: whether the service answered.
    void attempted(bool connected);

private:
    void done(const VersionProbe& p);

    std::function<UpdateService()> service_;
    QString current_;
    QTimer timer_;
    int ticks_ = 0;
    QThread* worker_ = nullptr;
    std::atomic<bool> cancel_{false};
};

}  // namespace xm
