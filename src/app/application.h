#pragma once
// The program's QApplication: a failure inside any slot or event handler
// (a database error, a settings file that cannot be written) reaches the
// user as a message through the Messenger instead of ending the program.
#include <QApplication>
#include <QPointer>

#include "common/messages.h"

namespace xm {

class Session;

class XmApplication : public QApplication {
    Q_OBJECT
public:
    XmApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The session whose messenger tells the failures (the program's). Without
    // one, or once it is gone, they go to standard error.
    void reportFailuresTo(Session* session);

private:
    Messenger& failureMessenger() const;
    QPointer<Session> session_;
};

// The message shown for a failure that reached the event loop.
void reportUnhandledFailure(Messenger& messenger, const QString& text);

}  // namespace xm
