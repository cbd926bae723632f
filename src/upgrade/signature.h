#pragma once
// Ed25519 signatures of upgrade files (libsodium). Nothing downloaded is
// installed unless its signature checks out against the maker's public key.
#include <QByteArray>
#include <QString>

namespace xm {

// The bytes a module's signature covers: its type, its name on the service,
// its version and its content, so that a signed file cannot be served under
// another name, type or version.
QByteArray moduleSignedBytes(const QString& type, const QString& name, const QString& version,
                             const QByteArray& content);

class SignatureVerifier {
public:
    // publicKey: the 32 raw bytes of an Ed25519 public key. A key of any other
    // size makes a verifier that accepts nothing.
    explicit SignatureVerifier(const QByteArray& publicKey);
    // The verifier of the maker's key built into the program.
    static SignatureVerifier builtIn();

    bool isValid() const { return key_.size() == 32; }
    QByteArray publicKey() const { return key_; }
    // True only for a 64-byte signature of message made with the key's secret part.
    bool verify(const QByteArray& message, const QByteArray& signature) const;

private:
    QByteArray key_;
};

// The maker's public key as built into the program (32 raw bytes).
QByteArray builtInPublicKey();

// Signing, for the release tool and the tests. A secret key is the 32-byte
// seed; a key file holds it as 64 hexadecimal digits.
struct SigningKey {
    QByteArray seed;       // 32 bytes
    QByteArray publicKey;  // 32 bytes
};
SigningKey newSigningKey();
// Throws std::runtime_error for a seed that is not 32 bytes.
SigningKey signingKeyFromSeed(const QByteArray& seed);
QByteArray signMessage(const SigningKey& key, const QByteArray& message);

}  // namespace xm
