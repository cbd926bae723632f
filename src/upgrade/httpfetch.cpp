#include "upgrade/httpfetch.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <unistd.h>

namespace xm {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    QByteArray* memory = nullptr;
    QFile* file = nullptr;
    qint64 written = 0;
    qint64 maxBytes = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    const FetchOptions* options = nullptr;
    bool cancelled = false;
};

size_t writeCallback(char* data, size_t size, size_t nmemb, void* user) {
    auto* s = static_cast<Sink*>(user);
    const qint64 n = static_cast<qint64>(size * nmemb);
    if (s->written + n > s->maxBytes) {
        s->tooLarge = true;
        return 0;
    }
    if (s->memory) {
        s->memory->append(data, n);
    } else if (s->file) {
        if (s->file->write(data, n) != n) {
            s->writeFailed = true;
            return 0;
        }
    }
    s->written += n;
    return static_cast<size_t>(n);
}

int progressCallback(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* s = static_cast<Sink*>(user);
    if (s->options->progress && !s->options->progress(static_cast<qint64>(dlnow), static_cast<qint64>(dltotal))) {
        s->cancelled = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

FetchResult perform(const QString& url, Sink& sink, const FetchOptions& options) {
    FetchResult r;
    if (!url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        r.error = QStringLiteral("升级服务器地址无效：") + url;
        return r;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = QStringLiteral("cannot start the download client");
        return r;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray u = url.toUtf8();
    const QByteArray ca = options.caFile.toLocal8Bit();
    sink.options = &options;
    sink.maxBytes = options.maxBytes;
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const long ct = options.connectTimeoutSeconds > 0 ? options.connectTimeoutSeconds : 15;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ct);
    // A transfer that stalls (under 1 byte/s for a minute) is given up.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "xinmiao-upgrade/1");

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    r.status = status;
    r.connected = status > 0;
    r.cancelled = sink.cancelled;
    if (rc == CURLE_OK) {
        r.ok = true;
        return r;
    }
    if (sink.cancelled)
        r.error = QStringLiteral("下载已取消");
    else if (sink.tooLarge)
        r.error = QStringLiteral("文件过大");
    else if (sink.writeFailed)
        r.error = QStringLiteral("写入文件失败");
    else if (rc == CURLE_HTTP_RETURNED_ERROR)
        r.error = QStringLiteral("服务器回答 HTTP %1").arg(status);
    else {
        r.error = QString::fromUtf8(errbuf).trimmed();
        if (r.error.isEmpty()) r.error = QString::fromUtf8(curl_easy_strerror(rc));
    }
    return r;
}

}  // namespace

FetchResult httpGet(const QString& url, QByteArray* body, const FetchOptions& options) {
    body->clear();
    Sink sink;
    sink.memory = body;
    FetchResult r = perform(url, sink, options);
    if (!r.ok) body->clear();
    return r;
}

FetchResult httpDownload(const QString& url, const QString& fileName, const FetchOptions& options) {
    QFile f(fileName);
    FetchResult r;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        r.error = QStringLiteral("无法写入文件 ") + fileName + QStringLiteral("：") + f.errorString();
        return r;
    }
    Sink sink;
    sink.file = &f;
    r = perform(url, sink, options);
    if (r.ok && ::fsync(f.handle()) != 0) {
        r.ok = false;
        r.error = QStringLiteral("写入文件失败");
    }
    f.close();
    if (r.ok && f.error() != QFileDevice::NoError) {
        r.ok = false;
        r.error = QStringLiteral("写入文件失败");
    }
    if (!r.ok) QFile::remove(fileName);
    return r;
}

QString joinUrl(const QString& base, const QString& rel) {
    QStringList parts;
    for (const QString& p : QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(p));
    QString b = base;
    if (!b.endsWith(QLatin1Char('/'))) b += QLatin1Char('/');
    return b + parts.join(QLatin1Char('/'));
}

}  // namespace xm
