/*
 * Converts hardware addresses between the kernel's colon-separated hex text, a byte vector and the
 * meter's dash-joined display text; parsing gives up on the whole address at the first malformed
 * part.
 */
#include "adapter_address.h"

#include <charconv>

QString FormatAdapterAddress(const std::vector<std::uint8_t>& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('-');
        // QString::number would print a zero byte as "0", so zero is written out as "00"; 0x05
        // still prints "5".
        if (bytes[i] == 0)
            text += QLatin1String("00");
        else
            text += QString::number(bytes[i], 16).toUpper();
    }
    return text;
}

std::vector<std::uint8_t> ParseHardwareAddress(std::string_view text, std::size_t addressLength) {
    // Trailing newline and blanks from the file are dropped first, or the last byte would fail the
    // separator check.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::vector<std::uint8_t> bytes;
    while (!text.empty() && bytes.size() < addressLength) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        const auto used = static_cast<std::size_t>(end - text.data());
        // Each part must be one or two hex digits: "abc:01" uses three and returns empty.
        if (error != std::errc() || used == 0 || used > 2)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(value));
        text.remove_prefix(used);
        if (!text.empty()) {
            if (text.front() != ':')
                return {};
            text.remove_prefix(1);
        }
    }
    if (bytes.size() != addressLength)
        return {};
    return bytes;
}
