#include "mail/smtp.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>
#include <curl/curl.h>
#include <mutex>

#include "common/clock.h"

namespace xm {

namespace {

// ---------------------------------------------------------------------------
// MIME text

struct EncodedText {
    QByteArray bytes;
    QByteArray charset;
};

// The text in the wanted character set when it holds every character of the
// text; otherwise in UTF-8, which every mail program reads.
EncodedText encodeText(const QString& text, const QByteArray& wanted) {
    if (!wanted.isEmpty()) {
        QStringEncoder enc(wanted.constData());
        if (enc.isValid()) {
            const QByteArray bytes = enc.encode(text);
            QStringDecoder dec(wanted.constData());
            if (!enc.hasError() && dec.isValid() && QString(dec.decode(bytes)) == text && !dec.hasError())
                return {bytes, wanted};
        }
    }
    return {text.toUtf8(), QByteArrayLiteral("UTF-8")};
}

bool isPlainAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

// RFC 2047 encoded words ("=?charset?B?...?="), split on character
// boundaries so that no header line passes 76 characters: the first word
// shares its line with the header name (used characters), the others each
// start a folded line.
QByteArray encodedWords(const QString& text, const QByteArray& wanted, int used) {
    if (isPlainAscii(text) && used + text.size() <= 76) return text.toLatin1();
    const QByteArray cs = encodeText(text, wanted).charset;
    const int overhead = cs.size() + 7;  // =? cs ?B? ... ?=
    auto maxBytesOnLine = [&](int lineStart) { return (std::min(75, 76 - lineStart) - overhead) / 4 * 3; };
    QList<QByteArray> words;
    QString chunk;
    QByteArray chunkBytes;
    int limit = std::max(maxBytesOnLine(used), 3);
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        words << "=?" + cs + "?B?" + chunkBytes.toBase64() + "?=";
        chunk.clear();
        chunkBytes.clear();
        limit = maxBytesOnLine(1);
    };
    for (int i = 0; i < text.size(); ++i) {
        QString ch = text.mid(i, 1);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) ch = text.mid(i++, 2);
        const QByteArray next = encodeText(chunk + ch, cs).bytes;
        if (next.size() > limit && !chunk.isEmpty()) {
            flush();
            chunk = ch;
            chunkBytes = encodeText(ch, cs).bytes;
        } else {
            chunk += ch;
            chunkBytes = next;
        }
    }
    flush();
    return words.join("\r\n ");
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (int i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

// The addresses of a list written with "," or ";" between them, each either
// bare or as "Name <address>".
QStringList addressList(const QString& text) {
    QStringList out;
    static const QRegularExpression sep(QStringLiteral("[,;]"));
    static const QRegularExpression angle(QStringLiteral("<([^<>]*)>"));
    for (const QString& part : text.split(sep, Qt::SkipEmptyParts)) {
        QString a = part.trimmed();
        const auto m = angle.match(a);
        if (m.hasMatch()) a = m.captured(1).trimmed();
        if (!a.isEmpty()) out << a;
    }
    return out;
}

QByteArray domainOf(const QString& address) {
    const int at = address.lastIndexOf(QLatin1Char('@'));
    const QString d = at >= 0 ? address.mid(at + 1).trimmed() : QString();
    return d.isEmpty() || !isPlainAscii(d) ? QByteArrayLiteral("localhost") : d.toLatin1();
}

// ---------------------------------------------------------------------------
// libcurl session

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects libcurl's account of the dialogue. What the client sends while
// logging in (the AUTH command's argument and every answer to a 334
// challenge) is replaced by a placeholder; the message itself and TLS bytes
// are not recorded.
struct Session {
    QStringList log;
    QString lastReply;      // last line received from the server
    bool challenged = false;  // the last reply was a 334 challenge
    bool authSent = false;
    bool mailFromSent = false;
    bool greeted = false;     // the server has said anything at all

    void addLines(const char* prefix, const QByteArray& data) {
        for (QByteArray line : data.split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) continue;
            log << QString::fromLatin1(prefix) + QString::fromUtf8(line);
        }
    }

    void onDebug(curl_infotype type, const QByteArray& data) {
        switch (type) {
        case CURLINFO_TEXT:
            addLines("* ", data);
            break;
        case CURLINFO_HEADER_IN: {
            addLines("< ", data);
            QByteArray line = data.trimmed();
            const int nl = line.lastIndexOf('\n');
            if (nl >= 0) line = line.mid(nl + 1).trimmed();
            lastReply = QString::fromUtf8(line);
            greeted = true;
            challenged = line.startsWith("334");
            break;
        }
        case CURLINFO_HEADER_OUT: {
            const QByteArray line = data.trimmed();
            if (line.toUpper().startsWith("AUTH ")) {
                authSent = true;
                const QList<QByteArray> words = line.split(' ');
                log << QStringLiteral("> AUTH ") + QString::fromLatin1(words.value(1)) +
                           (words.size() > 2 ? QStringLiteral(" ********") : QString());
            } else if (challenged) {
                log << QStringLiteral("> ********");
                challenged = false;
            } else {
                if (line.toUpper().startsWith("MAIL FROM")) mailFromSent = true;
                addLines("> ", data);
            }
            break;
        }
        default:
            break;
        }
    }
};

int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    static_cast<Session*>(user)->onDebug(type, QByteArray(data, static_cast<int>(size)));
    return 0;
}

struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

size_t readCallback(char* buffer, size_t size, size_t nitems, void* user) {
    auto* u = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * nitems);
    const qsizetype n = std::min(room, u->data.size() - u->pos);
    if (n > 0) {
        memcpy(buffer, u->data.constData() + u->pos, static_cast<size_t>(n));
        u->pos += n;
    }
    return static_cast<size_t>(n);
}

QByteArray urlFor(const SmtpAccount& a) {
    QByteArray host = a.host.trimmed().toUtf8();
    if (host.contains(':') && !host.startsWith('[')) host = '[' + host + ']';
    // 465 is the port of mail over TLS from the first byte; every other port
    // starts in the clear and switches with STARTTLS when the server offers it.
    const QByteArray scheme = a.port == 465 ? "smtps://" : "smtp://";
    return scheme + host + ':' + QByteArray::number(a.port);
}

SmtpCause causeOf(CURLcode rc, bool greeted) {
    switch (rc) {
    case CURLE_LOGIN_DENIED: return SmtpCause::LoginDenied;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return SmtpCause::Certificate;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return SmtpCause::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // Silence before the server said hello is a server out of reach.
        return greeted ? SmtpCause::Other : SmtpCause::Unreachable;
    default: return SmtpCause::Other;
    }
}

SmtpResult failWith(SmtpFailure f, const QString& error, SmtpCause cause = SmtpCause::Other) {
    SmtpResult r;
    r.failure = f;
    r.cause = cause;
    r.error = error;
    r.log << QStringLiteral("* ") + error;
    return r;
}

// One session: connect, STARTTLS when offered, log in, and either stop there
// (message == nullptr) or send the message.
SmtpResult runSession(const SmtpAccount& account, const MailMessage* message) {
    if (account.host.trimmed().isEmpty())
        return failWith(SmtpFailure::Connect, QStringLiteral("没有设置邮件服务器。"), SmtpCause::Unreachable);
    if (account.port <= 0 || account.port > 65535)
        return failWith(SmtpFailure::Connect, QStringLiteral("邮件服务器端口号无效：%1").arg(account.port),
                        SmtpCause::Unreachable);

    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return failWith(SmtpFailure::Connect, QStringLiteral("cannot start the mail client"));

    Session session;
    Upload upload;
    curl_slist* rcpt = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {0};

    const QByteArray url = urlFor(account);
    const QByteArray user = account.user.trimmed().toUtf8();
    const QByteArray password = account.password.toUtf8();
    const QByteArray caFile = account.caFile.toLocal8Bit();
    const long timeout = account.timeoutSeconds > 0 ? account.timeoutSeconds : 30;

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout * 4);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &session);

    if (message) {
        const QString from = message->from.trimmed().isEmpty() ? account.user.trimmed() : message->from.trimmed();
        const QByteArray mailFrom = '<' + from.toUtf8() + '>';
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
        for (const QString& to : addressList(message->to))
            rcpt = curl_slist_append(rcpt, ('<' + to.toUtf8() + '>').constData());
        if (!rcpt) {
            curl_easy_cleanup(curl);
            return failWith(SmtpFailure::Send, QStringLiteral("没有收件人地址。"));
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        MailMessage m = *message;
        m.from = from;
        upload.data = buildMime(m);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    } else {
        // Stops once the session is set up: greeting, EHLO, STARTTLS, AUTH.
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);  // says QUIT on a live connection
    curl_slist_free_all(rcpt);

    SmtpResult r;
    r.log = session.log;
    if (rc == CURLE_OK) {
        r.ok = true;
        if (!user.isEmpty() && !session.authSent)
            r.log << QStringLiteral("* the server asked for no login; none was made");
        if (message) r.log << QStringLiteral("* message of %1 bytes accepted").arg(upload.data.size());
    } else {
        QString err = QString::fromUtf8(errbuf).trimmed();
        if (err.isEmpty()) err = QString::fromUtf8(curl_easy_strerror(rc));
        const QString reply = session.lastReply;
        if (!reply.isEmpty() && (reply.startsWith(QLatin1Char('4')) || reply.startsWith(QLatin1Char('5'))) &&
            !err.contains(reply))
            err += QStringLiteral(" (") + reply + QLatin1Char(')');
        r.error = err;
        if (rc == CURLE_LOGIN_DENIED)
            r.failure = SmtpFailure::Login;
        else if (session.mailFromSent)
            r.failure = SmtpFailure::Send;
        else
            r.failure = SmtpFailure::Connect;
        r.cause = causeOf(rc, session.greeted);
        r.log << QStringLiteral("* ") + err;
    }
    // Last guard: the password never stays in the record, not even inside a
    // text libcurl or the server made.
    if (account.password.size() >= 3) {
        const QString pw = account.password;
        const QString b64 = QString::fromLatin1(password.toBase64());
        for (QString& line : r.log) line.replace(pw, QStringLiteral("********")).replace(b64, QStringLiteral("********"));
        r.error.replace(pw, QStringLiteral("********"));
    }
    return r;
}

}  // namespace

QByteArray buildMime(const MailMessage& m) {
    const EncodedText body = encodeText(m.body, m.charset);
    const QStringList tos = addressList(m.to);
    const QString from = m.from.trimmed();

    QByteArray fromHeader = from.toUtf8();
    if (!m.fromName.trimmed().isEmpty())
        fromHeader = encodedWords(m.fromName.trimmed(), m.charset, 6) + "\r\n <" + from.toUtf8() + '>';

    QByteArray out;
    out += "Date: " + (m.date.isValid() ? m.date : QDateTime::currentDateTime()).toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + fromHeader + "\r\n";
    out += "To: " + (tos.isEmpty() ? m.to.trimmed() : tos.join(QStringLiteral(", "))).toUtf8() + "\r\n";
    out += "Subject: " + encodedWords(m.subject, m.charset, 9) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domainOf(from) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=" + body.charset + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    out += base64Lines(body.bytes);
    return out;
}

QString smtpFailureHeadline(const SmtpResult& r) {
    if (r.ok) return {};
    switch (r.cause) {
    case SmtpCause::Unreachable: return QStringLiteral("无法连接邮件服务器，请检查服务器地址、端口和网络。");
    case SmtpCause::LoginDenied: return QStringLiteral("邮箱帐号和密码不匹配，邮件服务器拒绝登录。");
    case SmtpCause::Certificate: return QStringLiteral("无法验证邮件服务器的证书，为安全起见邮件没有发送。");
    case SmtpCause::None:
    case SmtpCause::Other: break;
    }
    return r.failure == SmtpFailure::Send ? QStringLiteral("邮件服务器没有接收这封邮件。")
                                          : QStringLiteral("与邮件服务器通信失败。");
}

QString smtpFailureText(const SmtpResult& r) {
    if (r.ok) return {};
    const QString head = smtpFailureHeadline(r);
    if (r.error.trimmed().isEmpty()) return head;
    return head + QStringLiteral("\n（原因：") + r.error.trimmed() + QStringLiteral("）");
}

SmtpResult sendMail(const SmtpAccount& account, const MailMessage& message) {
    try {
        return runSession(account, &message);
    } catch (const std::exception& e) {
        return failWith(SmtpFailure::Send, QString::fromUtf8(e.what()));
    } catch (...) {
        return failWith(SmtpFailure::Send, QStringLiteral("unknown failure"));
    }
}

SmtpResult testLogin(const SmtpAccount& account) {
    try {
        return runSession(account, nullptr);
    } catch (const std::exception& e) {
        return failWith(SmtpFailure::Connect, QString::fromUtf8(e.what()));
    } catch (...) {
        return failWith(SmtpFailure::Connect, QStringLiteral("unknown failure"));
    }
}

}  // namespace xm
