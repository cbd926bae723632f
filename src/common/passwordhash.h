#pragma once
// User passwords are kept as salted PBKDF2-HMAC-SHA256 hashes:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include <QString>

namespace xm {

// The iteration count of new hashes (older hashes keep theirs and are still accepted).
int passwordIterations();

QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& stored);
// True when stored is one of our hashes (and not a password kept in the clear).
bool isPasswordHash(const QString& stored);
// True when stored is kept as typed or hashed with fewer iterations than new
// hashes get: it is hashed anew at the next successful login.
bool passwordNeedsRehash(const QString& stored);

}  // namespace xm
