#include "common/scramble.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <memory>
#include <openssl/evp.h>

#include "common/config.h"
#include "common/inifile.h"

namespace xm {

namespace {

// Removes leading and trailing blanks and control characters (code <= 32),
// which also removes the zero fill of the last block.
QString trimControl(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// A zeroed key of keybits/8 bytes holding the first n bytes of the
// passphrase's UTF-16LE form, n = min(key size, passphrase length in characters).
QByteArray makeKey(const QString& passphrase, int keybits) {
    const int size = keybits == 256 ? 32 : keybits == 192 ? 24 : 16;
    QByteArray key(size, '\0');
    QByteArray utf16;
    for (QChar c : passphrase) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    const int n = std::min<qsizetype>(size, passphrase.size());
    for (int i = 0; i < n && i < utf16.size(); ++i) key[i] = utf16[i];
    return key;
}

const EVP_CIPHER* cipherFor(int keybits) {
    return keybits == 256 ? EVP_aes_256_ecb() : keybits == 192 ? EVP_aes_192_ecb() : EVP_aes_128_ecb();
}

QByteArray aesEcb(const QByteArray& data, const QByteArray& key, int keybits, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipherFor(keybits), nullptr,
                                  reinterpret_cast<const unsigned char*>(key.constData()), nullptr, encrypt ? 1 : 0) != 1)
        throw ScrambleError(QStringLiteral("AES initialisation failed"));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    QByteArray out(data.size() + 16, '\0');
    int len = 0, fin = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) != 1)
        throw ScrambleError(QStringLiteral("AES failed"));
    out.resize(len + fin);
    return out;
}

}  // namespace

QByteArray toLegacy(const QString& text) {
    QStringEncoder enc("GB18030");
    return enc(text);
}

QString fromLegacy(const QByteArray& bytes) {
    QStringDecoder dec("GB18030");
    return dec(bytes);
}

QString scramblePassphrase(const IniFile& ini) { return cfg::cryptPassphrase(ini); }

QString bytesToHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

QByteArray hexToBytes(const QString& hex) {
    if (hex.size() % 2 != 0) throw ScrambleError(QStringLiteral("十六进制文本的长度不是偶数"));
    QByteArray out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        bool ok = false;
        const QString pair = hex.mid(i, 2);
        const uint v = pair.toUInt(&ok, 16);
        if (!ok || !pair[0].isLetterOrNumber() || !pair[1].isLetterOrNumber())
            throw ScrambleError(QStringLiteral("'%1' 不是有效的十六进制数").arg(pair));
        out.append(char(v));
    }
    return out;
}

QString StrToHex(const QString& text) { return bytesToHex(toLegacy(text)); }

QString HexToStr(const QString& hex) { return fromLegacy(hexToBytes(hex)); }

QString Elah(const QString& value, const QString& passphrase, int keybits) {
    QByteArray plain = toLegacy(trimControl(value));
    if (plain.isEmpty()) return {};
    if (plain.size() % 16) plain.append(QByteArray(16 - plain.size() % 16, '\0'));
    const QByteArray cipher = aesEcb(plain, makeKey(passphrase, keybits), keybits, true);
    const QByteArray b64 = cipher.toBase64();
    QByteArray lines;
    lines.reserve(b64.size() + b64.size() / 38 + 2);
    for (qsizetype i = 0; i < b64.size(); ++i) {
        lines.append(b64[i]);
        if ((i + 1) % 76 == 0) lines.append("\r\n");
    }
    return bytesToHex(lines);
}

QString Dlah(const QString& value, const QString& passphrase, int keybits) {
    QByteArray b64 = hexToBytes(value.trimmed());
    b64.replace("\r", "").replace("\n", "");
    const QByteArray cipher = QByteArray::fromBase64(b64);
    if (cipher.size() % 16 != 0) throw ScrambleError(QStringLiteral("密文流与加密时的流,大小不对"));
    if (cipher.isEmpty()) return {};
    const QByteArray plain = aesEcb(cipher, makeKey(passphrase, keybits), keybits, false);
    return trimControl(fromLegacy(plain));
}

}  // namespace xm
