#include "common/passwordhash.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace xm {

namespace {
// 600 000 and more for PBKDF2-HMAC-SHA256, as current guidance asks (older
// versions stored 60 000; such hashes are renewed at the next login).
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kTag = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), pw.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), out.size(),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}
}  // namespace

int passwordIterations() { return kIterations; }

bool passwordNeedsRehash(const QString& stored) {
    if (!isPasswordHash(stored)) return true;
    bool ok = false;
    const int iterations = stored.split(QLatin1Char('$')).at(1).toInt(&ok);
    return !ok || iterations < kIterations;
}

QString hashPassword(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1)
        throw std::runtime_error("no random bytes");
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kTag)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, kIterations).toHex()));
}

bool isPasswordHash(const QString& stored) {
    const QStringList p = stored.split(QLatin1Char('$'));
    return p.size() == 4 && p[0] == kTag;
}

bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList p = stored.split(QLatin1Char('$'));
    if (p.size() != 4 || p[0] != kTag) return false;
    bool ok = false;
    const int iterations = p[1].toInt(&ok);
    if (!ok || iterations <= 0) return false;
    const QByteArray salt = QByteArray::fromHex(p[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(p[3].toLatin1());
    if (expected.size() != kHashBytes) return false;
    const QByteArray got = derive(password, salt, iterations);
    return CRYPTO_memcmp(got.constData(), expected.constData(), kHashBytes) == 0;
}

}  // namespace xm
