#include "db/pgconnect.h"

#include <poll.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <libpq-fe.h>

#include "db/database.h"

namespace xm {

namespace {

// How long a seat waits for the server before it counts as unreachable.
constexpr int kConnectSeconds = 10;

bool mentions(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

// The SQLSTATE in a message libpq made with PQERRORS_VERBOSE ("FATAL:  28P01:
// password authentication failed ..."): five letters and digits, one digit
// at least, before a colon.
QString sqlstateIn(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\b([0-9A-Z]{5}):\\s"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QString code = it.next().captured(1);
        if (code.contains(QRegularExpression(QStringLiteral("[0-9]")))) return code;
    }
    return {};
}

// libpq's message as one line, without the verbose parts (the SQLSTATE, the
// server's source location).
QString plainText(QString text) {
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("LOCATION:"))) continue;
        kept << line;
    }
    text = kept.join(QLatin1Char(' '));
    static const QRegularExpression state(QStringLiteral("(:\\s+)(?=[A-Z]{0,4}[0-9])[0-9A-Z]{5}:\\s+"));
    text.replace(state, QStringLiteral("\\1"));
    return text.simplified();
}

bool verifiesCertificate(const ServerSettings& s) {
    const QString mode = s.effectiveSslmode();
    return mode == QLatin1String("verify-ca") || mode == QLatin1String("verify-full");
}

[[noreturn]] void fail(ServerFailure why, const ServerSettings& s, const QString& libpqText) {
    throw DbError(serverFailureText(why, s, libpqText), DbError::kNoServer | dbcode::CantOpen);
}

}  // namespace

ServerFailure classifyServerFailure(const QString& sqlstate, bool neededPassword, const QString& text) {
    if (sqlstate == QLatin1String("28P01") || neededPassword) return ServerFailure::Password;
    if (sqlstate == QLatin1String("28000")) return ServerFailure::UserRefused;
    if (sqlstate == QLatin1String("3D000")) return ServerFailure::DatabaseMissing;
    // libpq's own words, in English as libpq writes them without a translation.
    if (mentions(text, {"root certificate file", "root.crt"}) && mentions(text, {"does not exist", "could not read", "no such file"}))
        return ServerFailure::CaFileMissing;
    if (mentions(text, {"certificate verify failed", "does not match host name", "server certificate for",
                        "self-signed certificate", "self signed certificate", "unable to get local issuer certificate"}))
        return ServerFailure::Certificate;
    if (mentions(text, {"could not translate host name", "Name or service not known", "Temporary failure in name resolution"}))
        return ServerFailure::UnknownHost;
    if (mentions(text, {"password authentication failed", "no password supplied"})) return ServerFailure::Password;
    if (mentions(text, {"does not exist"}) && mentions(text, {"database"})) return ServerFailure::DatabaseMissing;
    if (mentions(text, {"Connection refused", "timeout expired", "timed out", "No route to host", "Network is unreachable",
                        "No such file or directory", "could not connect", "server closed the connection"}))
        return ServerFailure::Unreachable;
    return ServerFailure::Other;
}

QString serverFailureText(ServerFailure why, const ServerSettings& s, const QString& libpqText) {
    QString text;
    switch (why) {
    case ServerFailure::Unreachable:
        text = QStringLiteral("连不上数据库服务器 %1：服务器没有应答。请检查服务器电脑是否已开机、数据库服务是否已启动、"
                              "网线或无线网络是否连通，以及服务器地址和端口号是否正确")
                   .arg(s.describe());
        break;
    case ServerFailure::UnknownHost:
        text = QStringLiteral("连不上数据库服务器 %1：找不到名为“%2”的服务器。请检查服务器地址是否写错、网络是否连通")
                   .arg(s.describe(), s.host);
        break;
    case ServerFailure::Password:
        text = QStringLiteral("数据库服务器 %1 不接受用户“%2”的密码。请在“数据库连接”中重新输入密码").arg(s.describe(), s.user);
        break;
    case ServerFailure::UserRefused:
        text = QStringLiteral("数据库服务器 %1 不让用户“%2”登录（没有这个用户，或不允许它从这台电脑连接）。"
                              "请检查用户名，或请管理员在服务器上开通")
                   .arg(s.describe(), s.user);
        break;
    case ServerFailure::Certificate:
        text = QStringLiteral("数据库服务器 %1 的证书不可信：它不是由设置的证书颁发机构签发的，或证书上的名称与服务器地址不同。"
                              "请检查“数据库连接”中的证书颁发机构文件和服务器地址")
                   .arg(s.describe());
        break;
    case ServerFailure::CaFileMissing:
        text = QStringLiteral("找不到验证数据库服务器证书用的证书颁发机构文件%1。请在“数据库连接”中选择服务器证书的颁发机构文件")
                   .arg(s.sslrootcert.isEmpty() ? QString() : QStringLiteral("“%1”").arg(s.sslrootcert));
        break;
    case ServerFailure::DatabaseMissing:
        text = QStringLiteral("数据库服务器 %1 上没有名为“%2”的数据库。请检查数据库名称，或请管理员先在服务器上建立它")
                   .arg(s.describe(), s.dbname);
        break;
    case ServerFailure::Other: text = QStringLiteral("连不上数据库服务器 %1").arg(s.describe()); break;
    }
    const QString technical = plainText(libpqText);
    if (!technical.isEmpty()) text += QStringLiteral("（") + technical + QStringLiteral("）");
    return text;
}

PGconn* connectServer(const ServerSettings& s) {
    // A certificate authority file named but not there is told as such,
    // before libpq says it in its own words.
    const QString ca = s.sslrootcert.trimmed();
    if (!ca.isEmpty() && ca != QLatin1String("system") && verifiesCertificate(s) && !QFileInfo(ca).isFile())
        fail(ServerFailure::CaFileMissing, s, QString());
    const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), dbname = s.dbname.toUtf8(),
                     user = s.user.toUtf8(), password = s.password.toUtf8(), sslmode = s.effectiveSslmode().toUtf8(),
                     rootcert = ca.toUtf8(), timeout = QByteArray::number(kConnectSeconds);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "connect_timeout", "application_name",
                          "client_encoding", ca.isEmpty() ? nullptr : "sslrootcert", nullptr};
    const char* values[] = {host.constData(), port.constData(), dbname.constData(), user.constData(),
                            password.isEmpty() ? nullptr : password.constData(), sslmode.constData(), timeout.constData(),
                            "xinmiao", "UTF8", ca.isEmpty() ? nullptr : rootcert.constData(), nullptr};
    PGconn* conn = PQconnectStartParams(keys, values, 0);
    if (!conn) throw DbError(QStringLiteral("内存不足，无法连接数据库服务器"), dbcode::NoMem);
    // The server's refusal then carries its SQLSTATE.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    bool timedOut = false;
    if (PQstatus(conn) != CONNECTION_BAD) {
        const QDeadlineTimer deadline(kConnectSeconds * 1000);
        PostgresPollingStatusType st = PGRES_POLLING_WRITING;
        while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
            pollfd p{PQsocket(conn), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            if (p.fd < 0) break;
            const int left = int(deadline.remainingTime());
            if (left <= 0) {
                timedOut = true;
                break;
            }
            const int rc = ::poll(&p, 1, left);
            if (rc < 0 && errno == EINTR) continue;
            if (rc == 0) {
                timedOut = true;
                break;
            }
            st = PQconnectPoll(conn);
        }
    }
    if (timedOut || PQstatus(conn) != CONNECTION_OK) {
        const QString text = timedOut ? QStringLiteral("timeout expired") : QString::fromUtf8(PQerrorMessage(conn));
        const bool neededPassword = !timedOut && PQconnectionNeedsPassword(conn);
        PQfinish(conn);
        fail(timedOut ? ServerFailure::Unreachable : classifyServerFailure(sqlstateIn(text), neededPassword, text), s, text);
    }
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return conn;
}

}  // namespace xm
