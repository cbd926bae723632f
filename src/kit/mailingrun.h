#pragma once
// The background mailing of a list screen: tries the mail server once (a
// wrong account stops the run before any row is marked), then sends the
// messages one after the other in a thread of its own while the screen stays
// usable, with the screen's progress bar, cancel button and send button.
// Each row's outcome reaches the screen in its own thread; at the end the
// failures (or the failed login) are told through the session's messenger.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "mail/mailrun.h"

class QProgressBar;
class QPushButton;
class QThread;

namespace xm {

class Session;

class MailingRun : public QObject {
    Q_OBJECT
public:
    // failureCaption: the caption of the message listing the failed rows.
    MailingRun(Session& session, QProgressBar* progress, QPushButton* cancel, QPushButton* send,
               QString failureCaption, QObject* parent = nullptr);
    // A run still going is told to stop and waited for.
    ~MailingRun() override;

    bool running() const { return thread_ != nullptr; }

    // Starts sending messages over account (returns at once). rowDone(i,
    // outcome) runs in the screen's thread after message i and returns the
    // line naming the row in the failure list when it failed ("" otherwise).
    using RowDone = std::function<QString(int row, const MailOutcome& outcome)>;
    void start(const SmtpAccount& account, QVector<MailMessage> messages, RowDone rowDone);
    // Stops before the next message.
    void cancel();

signals:
    // The run ended (its messages are shown already).
    void finished();

private:
    void finish();

    Session& session_;
    QPointer<QProgressBar> progress_;
    QPointer<QPushButton> cancelButton_, sendButton_;
    QString failureCaption_;
    QThread* thread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QStringList failures_;
    QString loginError_;
};

}  // namespace xm
