#pragma once
// User passwords are kept as salted PBKDF2-HMAC-SHA256 hashes:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include <QString>

namespace xm {

QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& stored);
// True when stored is one of our hashes (and not a password kept in the clear).
bool isPasswordHash(const QString& stored);

}  // namespace xm
