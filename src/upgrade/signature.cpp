#include "upgrade/signature.h"

#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace xm {

namespace {
void sodiumInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    });
}
}  // namespace

QByteArray moduleSignedBytes(const QString& type, const QString& name, const QString& version,
                             const QByteArray& content) {
    QByteArray m = "xinmiao-module\n";
    m += type.toUtf8() + '\n' + name.toUtf8() + '\n' + version.toUtf8() + '\n';
    m += content;
    return m;
}

SignatureVerifier::SignatureVerifier(const QByteArray& publicKey) {
    if (publicKey.size() == crypto_sign_PUBLICKEYBYTES) key_ = publicKey;
}

SignatureVerifier SignatureVerifier::builtIn() { return SignatureVerifier(builtInPublicKey()); }

bool SignatureVerifier::verify(const QByteArray& message, const QByteArray& signature) const {
    if (!isValid() || signature.size() != crypto_sign_BYTES) return false;
    sodiumInit();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key_.constData())) == 0;
}

SigningKey newSigningKey() {
    sodiumInit();
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    return signingKeyFromSeed(seed);
}

SigningKey signingKeyFromSeed(const QByteArray& seed) {
    if (seed.size() != crypto_sign_SEEDBYTES) throw std::runtime_error("a signing key is 32 bytes");
    sodiumInit();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.constData()));
    sodium_memzero(sk, sizeof sk);
    return {seed, QByteArray(reinterpret_cast<const char*>(pk), sizeof pk)};
}

QByteArray signMessage(const SigningKey& key, const QByteArray& message) {
    sodiumInit();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(key.seed.constData()));
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), sk);
    sodium_memzero(sk, sizeof sk);
    return sig;
}

}  // namespace xm
