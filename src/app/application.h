#pragma once
// The program's QApplication: a failure inside any slot or event handler
// (a database error, a settings file that cannot be written) reaches the
// user as a message through the Messenger instead of ending the program.
#include <QApplication>

#include "common/messages.h"

namespace xm {

class XmApplication : public QApplication {
    Q_OBJECT
public:
    XmApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The messenger failures are told through (the program session's; not
    // owned). Without one they go to standard error.
    void tellFailuresThrough(Messenger* messenger) { messenger_ = messenger; }

private:
    Messenger* messenger_ = nullptr;
};

// The message shown for a failure that reached the event loop.
void reportUnhandledFailure(Messenger& messenger, const QString& text);

}  // namespace xm
