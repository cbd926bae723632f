#include "app/application.h"

#include <exception>

#include "common/messages.h"
#include "common/safefile.h"
#include "db/database.h"
#include "services/session.h"

namespace xm {

XmApplication::XmApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void XmApplication::reportFailuresTo(Session* session) { session_ = session; }

Messenger& XmApplication::failureMessenger() const { return session_ ? session_->messenger() : stderrMessenger(); }

void reportUnhandledFailure(Messenger& messenger, const QString& text) {
    // A failure while the message itself is shown must not end the program either.
    try {
        showMessage(messenger, text, QStringLiteral("错误"), MsgIcon::Error);
    } catch (...) {
    }
}

bool XmApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError& e) {
        reportUnhandledFailure(failureMessenger(), QStringLiteral("操作没有完成：%1").arg(e.message()));
    } catch (const FileError& e) {
        reportUnhandledFailure(failureMessenger(), QStringLiteral("操作没有完成：%1").arg(e.message()));
    } catch (const std::exception& e) {
        reportUnhandledFailure(failureMessenger(), QStringLiteral("操作没有完成：%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        reportUnhandledFailure(failureMessenger(), QStringLiteral("操作没有完成：发生了未知错误。"));
    }
    return false;
}

}  // namespace xm
