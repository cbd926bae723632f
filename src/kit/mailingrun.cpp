#include "kit/mailingrun.h"

#include <QCoreApplication>
#include <algorithm>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "common/messages.h"
#include "services/session.h"

namespace xm {

MailingRun::MailingRun(Session& session, QProgressBar* progress, QPushButton* cancel, QPushButton* send,
                       QString failureCaption, QObject* parent)
    : QObject(parent),
      session_(session),
      progress_(progress),
      cancelButton_(cancel),
      sendButton_(send),
      failureCaption_(std::move(failureCaption)) {}

MailingRun::~MailingRun() {
    if (thread_) {
        cancel_->store(true);
        thread_->wait();
        delete thread_;
    }
}

void MailingRun::start(const SmtpAccount& account, QVector<MailMessage> messages, RowDone rowDone) {
    if (running()) return;
    failures_.clear();
    loginError_.clear();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    if (progress_) {
        progress_->setRange(0, std::max<int>(1, messages.size()));
        progress_->setValue(0);
        progress_->setVisible(true);
    }
    if (cancelButton_) {
        cancelButton_->setVisible(true);
        cancelButton_->setEnabled(true);
    }
    if (sendButton_) sendButton_->setEnabled(false);

    const auto cancel = cancel_;
    QPointer<MailingRun> self(this);
    thread_ = QThread::create([self, messages = std::move(messages), cancel, account, rowDone = std::move(rowDone)] {
        // The server is tried once first, so a wrong account stops the run
        // before any row is marked.
        const SmtpResult login = testLogin(account);
        if (!login.ok) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, err = smtpFailureText(login)] {
                if (self) self->loginError_ = err.isEmpty() ? QStringLiteral("-") : err;
            }, Qt::QueuedConnection);
            return;
        }
        sendEach(account, messages, [self, rowDone](int i, const MailOutcome& o) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, rowDone, i, o] {
                if (!self) return;
                const QString failure = rowDone ? rowDone(i, o) : QString();
                if (!failure.isEmpty()) self->failures_ << failure;
                if (self->progress_) self->progress_->setValue(i + 1);
            }, Qt::QueuedConnection);
        }, cancel.get());
    });
    connect(thread_, &QThread::finished, this, [this] { finish(); }, Qt::QueuedConnection);
    thread_->start();
}

void MailingRun::cancel() {
    if (!cancel_) return;
    cancel_->store(true);
    if (cancelButton_) cancelButton_->setEnabled(false);
}

void MailingRun::finish() {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (progress_) progress_->setVisible(false);
    if (cancelButton_) cancelButton_->setVisible(false);
    if (sendButton_) sendButton_->setEnabled(true);
    if (!loginError_.isEmpty())
        showMessage(session_.messenger(),
                    QStringLiteral("登录邮件服务器失败！") + (loginError_ == QStringLiteral("-") ? QString() : QLatin1Char('\n') + loginError_),
                    QStringLiteral("错误"), MsgIcon::Error);
    else if (!failures_.isEmpty())
        showMessage(session_.messenger(), failures_.join(QLatin1Char('\n')), failureCaption_, MsgIcon::Error);
    emit finished();
}

}  // namespace xm
