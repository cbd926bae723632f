#pragma once
// Whether the fee screen's children list (and the child shown) still shows
// what the file holds: a change announced through the session (children,
// payments, fee items, settings), a change of the settings file, or a write
// by another program (the file's data version) makes it stale. An announced
// change while the screen is shown reads it again at once (after the event
// that announced it); changes the screen makes itself it shows itself.
#include <QObject>
#include <QScopedValueRollback>
#include <functional>

#include "db/database.h"

class QWidget;

namespace xm {

class Session;

class ListFreshness : public QObject {
public:
    // refresh runs when a change is announced while screen is visible.
    ListFreshness(Session& session, QWidget* screen, std::function<void()> refresh);

    // The list was just read: it is fresh.
    void remember();
    // Read at least once, nothing announced since, the settings unchanged and
    // the file unchanged (the last is one cheap look-up).
    bool upToDate() const;
    bool listed() const { return listed_; }
    // While the returned guard lives, announcements are the screen's own.
    [[nodiscard]] QScopedValueRollback<bool> ownChange() { return QScopedValueRollback<bool>(own_, true); }

private:
    void announced();

    Session& session_;
    QWidget* screen_;
    std::function<void()> refresh_;
    bool listed_ = false;
    bool stale_ = false;
    bool own_ = false;
    bool queued_ = false;
    Database::ContentStamp stamp_;  // the data the list and the chosen child were read from
    quint64 settings_ = 0;          // and the settings (their revision)
};

}  // namespace xm
