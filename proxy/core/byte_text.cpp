/*
 * Converts between QString and one-byte Windows-1252 text, and lower-cases such bytes for header
 * matching. kHighTable is the single mapping for the 0x80..0x9F range: EncodeChar searches it and
 * FromByteText indexes it, so the two directions use the same pairs.
 */
#include "core/byte_text.h"

#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F; zero where the code page leaves a byte unused
// (those bytes map to the C1 control of the same value, as most decoders do).
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Latin-1 code points keep their own byte, and others are looked up in the table, where a zero
// entry means the byte stands for the C1 control of its own value. Anything left, such as one half
// of a surrogate pair, becomes '?'.
char EncodeChar(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == u || (kHighTable[i] == 0 && u == 0x80 + i))
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

// Writes one byte per UTF-16 code unit, so a character outside the BMP becomes two '?' bytes.
QByteArray ToByteText(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    const QChar* src = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = EncodeChar(src[i].unicode());
    return out;
}

QString FromByteText(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t u = b;
        if (b >= 0x80 && b < 0xA0 && kHighTable[b - 0x80] != 0)
            u = kHighTable[b - 0x80];
        dst[i] = QChar(u);
    }
    return out;
}

// Only capitals move: ASCII A..Z and 0xC0..0xDE lie 32 below their lower case, except 0xD7.
char LowerByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return static_cast<char>(b + 32);
    if (b == 0x8A || b == 0x8C || b == 0x8E)
        return static_cast<char>(b + 16);  // Š Œ Ž
    if (b == 0x9F)
        return static_cast<char>(0xFF);  // Ÿ
    return c;
}

QByteArray LowerBytes(const QByteArray& bytes) {
    QByteArray out = bytes;
    char* p = out.data();
    for (qsizetype i = 0; i < out.size(); ++i)
        p[i] = LowerByte(p[i]);
    return out;
}

// Only `text` is lowered, so `lower` must already be lower-case; a `lower` holding a capital never
// matches.
bool EqualsLower(QByteArrayView text, QByteArrayView lower) {
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (LowerByte(text[i]) != lower[i])
            return false;
    return true;
}
