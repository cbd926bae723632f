#pragma once
// Scrambling of the stored mail account: AES (ECB, zero fill) of the text in
// the Chinese legacy code page, Base64 with a line break after every 76
// characters, written as upper-case hexadecimal character codes.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace xm {

class IniFile;

// Raised when a stored value cannot be unscrambled.
class ScrambleError : public std::runtime_error {
public:
    explicit ScrambleError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The passphrase: setting crypt/passphrase, default "kpdnvrsu".
QString scramblePassphrase(const IniFile& ini);

// keybits is 128 (always used), 192 or 256.
QString Elah(const QString& value, const QString& passphrase, int keybits = 128);
// Throws ScrambleError for a pair that is not hexadecimal or a cipher text
// whose size is not a multiple of 16 ("密文流与加密时的流,大小不对").
QString Dlah(const QString& value, const QString& passphrase, int keybits = 128);

// Each byte of the text in the legacy code page as two upper-case hex digits.
QString StrToHex(const QString& text);
// The reverse; throws ScrambleError for an odd length or a pair that is not hex.
QString HexToStr(const QString& hex);

// The same on raw bytes.
QString bytesToHex(const QByteArray& bytes);
QByteArray hexToBytes(const QString& hex);

// The legacy code page of stored texts (GB18030, a superset of GBK).
QByteArray toLegacy(const QString& text);
QString fromLegacy(const QByteArray& bytes);

}  // namespace xm
