#pragma once
// The wait indicator: a borderless, semi-transparent strip over the owner
// window with a message followed by a row of dots that grows every 300 ms.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace xm {

class Tfrm_wait : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_wait(QWidget* owner = nullptr);
    // Message and the dot count limit (6, or 3 on the statistics screens).
    void setMessage(const QString& text, int limit);
    QString labelText() const;
    // One step of the animation (the timer calls it every 300 ms).
    void tick();
    // Centres the strip over its owner (or the screen).
    void placeOverOwner();

private:
    QPointer<QWidget> owner_;
    QLabel* label_;
    QTimer timer_;
    QString message_;
    int limit_ = 6;
    int dots_ = 0;
};

// Shows a wait indicator for the lifetime of the object and closes it in every
// case (also when the work throws). An indicator left from before is closed
// first. pump() lets the user interface process pending events so the
// indicator animates during a long loop; called often, it does so at most
// every 40 ms, so a loop over many rows does not spend its time there.
class WaitIndicator {
public:
    WaitIndicator(QWidget* owner, const QString& message, int limit = 6);
    ~WaitIndicator();
    WaitIndicator(const WaitIndicator&) = delete;
    WaitIndicator& operator=(const WaitIndicator&) = delete;
    void pump();
    Tfrm_wait* widget() const { return w_.data(); }
    // The indicator currently shown, if any.
    static Tfrm_wait* current();

private:
    QPointer<Tfrm_wait> w_;
    QElapsedTimer sincePump_;
};

}  // namespace xm
