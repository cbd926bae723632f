#pragma once
// Where the program's database lives: section [server] of config/Config.ini.
// backend=file (the default: the encrypted file data/yey.db) or postgresql,
// with host (a name, an address, or a socket folder starting with "/"), port
// (5432), dbname, user, password (scrambled like the mail password) and
// sslmode (verify-full unless the host is a socket folder or 127.0.0.1) and
// sslrootcert (the certificate authority file; empty: libpq's
// ~/.postgresql/root.crt).
#include <QString>

namespace xm {

class IniFile;

struct ServerSettings {
    bool enabled = false;  // backend=postgresql
    QString host;
    int port = 5432;
    QString dbname;
    QString user;
    QString password;  // plain, only in memory
    QString sslmode;
    QString sslrootcert;  // the certificate authority file; empty: libpq's own

    // "postgresql://user@host:port/dbname", never the password.
    QString describe() const;
    // The sslmode used: the one set, else verify-full unless the server is
    // on a local socket or 127.0.0.1 (then disable).
    QString effectiveSslmode() const;
};

// Reads [server]. Throws DbError when backend names an unknown engine or the
// password cannot be unscrambled.
ServerSettings readServerSettings(const IniFile& ini);
// Reads the server named in [server] whatever backend says (enabled tells
// whether backend=postgresql): the server a file installation moves to.
// Throws DbError as readServerSettings does.
ServerSettings readServerTarget(const IniFile& ini);
// Writes [server] (the password scrambled); the file is saved by the caller.
void writeServerSettings(IniFile& ini, const ServerSettings& s);

}  // namespace xm
