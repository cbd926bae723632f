/*
 * Tests the Elah and Dlah pair, where Elah turns text, a passphrase and a key size into
 * even-length upper-case hex of a Base64 cipher text and Dlah turns that hex back into the text.
 * Known answers pin the exact stored form, and round trips cover other texts, key sizes and
 * passphrases. Further tests check the CR LF line break inside long Base64, the trimming of
 * blanks, the ScrambleError messages for damaged input, the legacy code page hex helpers, and the
 * passphrase read from an IniFile.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "common/scramble.h"
#include "support/printing.h"

using namespace xm;

namespace {
// scramblePassphrase returns this value when the ini file holds no passphrase setting.
const QString kPass = QStringLiteral("kpdnvrsu");
}

// Vectors computed outside the program with
//   openssl enc -aes-128-ecb -nopad -K 6b00700064006e000000000000000000
// (key: "kpdn" as UTF-16LE, zero filled), base64, CRLF after 76 characters, hex.
TEST(Scramble, KnownAnswers) {
    struct Case { const char* plain; const char* stored; };
    const Case cases[] = {
        {"abc", "57416A364D79646C744373424B734D7A4E68765363513D3D"},
        // GBK bytes D5C5C8FD 403136332E636F6D
        {"张三@163.com", "3367464F35494C5969486234763637543633734961413D3D"},
        // 60 bytes -> 64 cipher bytes -> 88 Base64 characters, line break after the 76th
        {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij",
         "33424D4362574941367047522B377470554C71744F74537877417A4370374D354A7249496D4630496B4464685033"
         "4B4D4C55706B73706564346965703663594633482F5647766E377557516A0D0A565A33366B48777150673D3D"},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        // Each case is checked both ways, so a change that keeps round trips working but alters
        // the stored form still fails here.
        EXPECT_EQ(Elah(plain, kPass, 128), QLatin1String(c.stored)) << c.plain;
        EXPECT_EQ(Dlah(QLatin1String(c.stored), kPass, 128), plain) << c.plain;
    }
}

TEST(Scramble, StoredFormIsEvenUpperCaseHexAndRoundTrips) {
    const QStringList values = {"abc", "a", "0123456789abcdef", "王小明的邮箱@qq.com", "堃喆𠀀",
                                QString(60, QLatin1Char('x')), QString(200, QChar(0x4E2D)), "pass word!"};
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]*$"));
    for (const QString& v : values) {
        // With no key size given, the default must still round trip every value, including
        // four-byte characters and 200 wide characters.
        const QString s = Elah(v, kPass);
        EXPECT_TRUE(hex.match(s).hasMatch()) << qPrintable(s);
        // Each byte of the stored form becomes two hex digits, so the length is always even.
        EXPECT_EQ(s.size() % 2, 0);
        EXPECT_EQ(Dlah(s, kPass), v) << qPrintable(v);
    }
}

TEST(Scramble, SixtyBytesGiveALineBreakAfterThe76thCharacter) {
    const QString s = Elah(QString(60, QLatin1Char('m')), kPass);
    // 60 bytes pad to 64 cipher bytes, which give 88 Base64 characters, plus 2 for CR LF, making
    // 90 characters and 180 hex digits.
    ASSERT_EQ(s.size(), (88 + 2) * 2);
    // The break follows the 76th Base64 character, so it starts at hex offset 152.
    EXPECT_EQ(s.mid(76 * 2, 4), QStringLiteral("0D0A"));
    EXPECT_EQ(s.count(QStringLiteral("0D0A")), 1);
    // 16 bytes -> 24 characters, no break
    EXPECT_FALSE(Elah(QString(16, QLatin1Char('m')), kPass).contains(QStringLiteral("0D0A")));
}

TEST(Scramble, TrimsBlanksAndControlCharactersAndKeepsEmptyEmpty) {
    // Leading and trailing blanks and control characters are dropped before encrypting, and text
    // that is blank only gives an empty stored value.
    EXPECT_EQ(Elah(QStringLiteral("  abc\t\r\n"), kPass), Elah(QStringLiteral("abc"), kPass));
    EXPECT_EQ(Elah(QString(), kPass), QString());
    EXPECT_EQ(Elah(QStringLiteral("   "), kPass), QString());
    EXPECT_EQ(Dlah(QString(), kPass), QString());
}

TEST(Scramble, OtherKeySizesAndPassphrasesRoundTrip) {
    for (int bits : {128, 192, 256}) {
        const QString s = Elah(QStringLiteral("邮箱密码123"), QStringLiteral("a longer passphrase"), bits);
        EXPECT_EQ(Dlah(s, QStringLiteral("a longer passphrase"), bits), QStringLiteral("邮箱密码123")) << bits;
    }
    // The passphrase changes the stored form of the same text.
    EXPECT_NE(Elah(QStringLiteral("abc"), QStringLiteral("other")), Elah(QStringLiteral("abc"), kPass));
}

TEST(Scramble, DamagedValuesFail) {
    struct Case { QString stored; QString message; };
    const Case cases[] = {
        // 15 bytes of Base64 "AAAAAAAAAAAAAAAAAAAA": not a multiple of 16
        {StrToHex(QString::fromLatin1(QByteArray(15, 'x').toBase64())), QStringLiteral("密文流与加密时的流,大小不对")},
        {StrToHex(QStringLiteral("QUJD")), QStringLiteral("密文流与加密时的流,大小不对")},
        {QStringLiteral("ZZ41"), QStringLiteral("'ZZ' 不是有效的十六进制数")},
        {QStringLiteral("4 41"), QStringLiteral("'4 ' 不是有效的十六进制数")},
        {QStringLiteral("414"), QStringLiteral("十六进制文本的长度不是偶数")},
    };
    for (const Case& c : cases) {
        try {
            Dlah(c.stored, kPass);
            // ADD_FAILURE does not leave the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << qPrintable(c.stored);
        } catch (const ScrambleError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Scramble, HexHelpers) {
    EXPECT_EQ(StrToHex(QStringLiteral("A\r\n")), QStringLiteral("410D0A"));
    EXPECT_EQ(StrToHex(QStringLiteral("张")), QStringLiteral("D5C5"));  // legacy code page
    // Lower-case hex digits are accepted on the way back.
    EXPECT_EQ(HexToStr(QStringLiteral("410d0a")), QStringLiteral("A\r\n"));
    EXPECT_EQ(HexToStr(QStringLiteral("D5C5C8FD")), QStringLiteral("张三"));
}

TEST(Scramble, PassphraseIsASetting) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    // The empty temporary directory holds no ini file, so the default applies until a passphrase
    // is written under crypt.
    EXPECT_EQ(scramblePassphrase(ini), kPass);
    ini.writeString(QStringLiteral("crypt"), QStringLiteral("passphrase"), QStringLiteral("another"));
    EXPECT_EQ(scramblePassphrase(ini), QStringLiteral("another"));
}
