#pragma once
// Outgoing mail over SMTP (libcurl): login with user name and password,
// STARTTLS whenever the server offers it. Used by the mailbox test of the
// settings, the receipt e-mail and the arrears reminders.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace xm {

struct SmtpAccount {
    QString host;
    int port = 25;
    QString user;      // also the sender address
    QString password;
    int timeoutSeconds = 30;
    // A PEM file of the certificates to trust for TLS; empty = the system's
    // certificate store. The server's certificate is always verified.
    QString caFile;
};

struct MailMessage {
    QString from;      // address
    QString fromName;  // optional display name
    QString to;        // address
    QString subject;
    QString body;      // plain text, sent base64 in charset
    QByteArray charset = "GB18030";
    QDateTime date;  // of the Date header; the computer's time when not set
};

// Where a failed mail session stopped.
enum class SmtpFailure {
    None,     // no failure
    Connect,  // no connection (bad host or port, refused, timed out, TLS failed)
    Login,    // connected, the server refused the user name or password
    Send,     // logged in, the message was not accepted
};

// Why a mail session failed, as the user is told.
enum class SmtpCause {
    None,
    Unreachable,  // the mail server cannot be reached (no server set, bad host or port, refused, timed out)
    LoginDenied,  // the account and password do not match
    Certificate,  // the server's certificate cannot be verified
    Other,
};

struct SmtpResult {
    bool ok = false;
    SmtpFailure failure = SmtpFailure::None;
    SmtpCause cause = SmtpCause::None;
    QString error;     // libcurl's or the server's words when !ok
    QStringList log;   // the dialogue (passwords never appear)
};

// The failure in Chinese, one line ("无法连接邮件服务器。" ...); empty for success.
QString smtpFailureHeadline(const SmtpResult& r);
// The line above with the technical reason (libcurl's or the server's words)
// beneath, for a message box.
QString smtpFailureText(const SmtpResult& r);

// Builds the MIME text of a message (headers, encoded subject, base64 body).
QByteArray buildMime(const MailMessage& m);
// Sends one message. Never throws.
SmtpResult sendMail(const SmtpAccount& account, const MailMessage& message);
// Connects and logs in without sending (the mailbox test).
SmtpResult testLogin(const SmtpAccount& account);

}  // namespace xm
