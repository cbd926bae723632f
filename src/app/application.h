#pragma once
// The program's QApplication: a failure inside any slot or event handler
// (a database error, a settings file that cannot be written) reaches the
// user as a message through the Messenger instead of ending the program.
#include <QApplication>

namespace xm {

class XmApplication : public QApplication {
    Q_OBJECT
public:
    XmApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The message shown for a failure that reached the event loop.
void reportUnhandledFailure(const QString& text);

}  // namespace xm
