#pragma once
// Keeps the open lists of several seats on one server up to date: what this
// seat announces through the session's change signals is passed on to the
// other seats (the server's LISTEN/NOTIFY), and what they announce is
// announced again on this seat's session, so that its open screens refresh
// as they do after a change made here. On the file there are no other seats
// and nothing is set up.
#include <QString>

namespace xm {

class Session;

// The server channel the seats announce their changes on.
inline QString seatNewsChannel() { return QStringLiteral("xinmiao_changes"); }

// Starts passing the session's change announcements to and from the other
// seats (for as long as the session lives). Call it once the session's
// database is open; calling it again does nothing.
void shareChangesWithOtherSeats(Session& session);

// Reads the announcements that have arrived from other seats and emits them
// on the session now (the program does it as soon as they arrive; tests call
// it to wait for none). Returns how many there were.
int takeOtherSeatsNews(Session& session);

}  // namespace xm
