#pragma once
// HTTPS downloads for the online upgrade (libcurl). The server's certificate
// is always verified; only https addresses are fetched.
#include <QByteArray>
#include <QString>
#include <functional>

namespace xm {

struct FetchOptions {
    // A PEM file of the certificates to trust; empty = the system's store.
    QString caFile;
    int connectTimeoutSeconds = 15;
    // Longest answer accepted, in bytes.
    qint64 maxBytes = qint64(512) * 1024 * 1024;
    // Called while data arrives (bytes received, bytes expected or 0 when
    // unknown); returning false cancels the transfer.
    std::function<bool(qint64 done, qint64 total)> progress;
};

struct FetchResult {
    bool ok = false;
    bool connected = false;  // the server answered (with any status)
    bool cancelled = false;
    long status = 0;         // HTTP status
    QString error;           // why !ok
};

// Fetches url into memory.
FetchResult httpGet(const QString& url, QByteArray* body, const FetchOptions& options);
// Fetches url into the file fileName (created or truncated). Every write is
// checked and the file is synced before success is reported; after a failure
// the file is removed.
FetchResult httpDownload(const QString& url, const QString& fileName, const FetchOptions& options);

// url resolved against base (base ends with '/'); each path element of rel is
// percent-encoded.
QString joinUrl(const QString& base, const QString& rel);

}  // namespace xm
