#pragma once
// Making the connection to the server, and saying in the office's words why
// it could not be made.
#include <QString>

#include "db/serversettings.h"

typedef struct pg_conn PGconn;

namespace xm {

// Why a connection to the server failed.
enum class ServerFailure {
    Unreachable,      // refused, no route, timed out, no socket
    UnknownHost,      // the name does not resolve
    Password,         // the password refused or missing
    UserRefused,      // the user unknown or not let in from this computer
    Certificate,      // the server's certificate not trusted (or its name differs)
    CaFileMissing,    // the certificate authority file is not there
    DatabaseMissing,  // no database of that name on the server
    Other,
};

// What libpq said about a failed connection, sorted: by the SQLSTATE the
// server sent (28P01, 28000, 3D000), whether a password was wanted, and only
// then by libpq's own words.
ServerFailure classifyServerFailure(const QString& sqlstate, bool neededPassword, const QString& libpqText);

// The text for the user: the reason in Chinese, what to check, and libpq's
// words (made one line) in brackets beneath.
QString serverFailureText(ServerFailure why, const ServerSettings& s, const QString& libpqText);

// Connects with the settings (sslrootcert among them). Throws DbError with
// code DbError::kNoServer | dbcode::CantOpen and serverFailureText.
PGconn* connectServer(const ServerSettings& s);

}  // namespace xm
