#pragma once
// The physical address as the meter shows it: each byte in upper-case hex
// without a leading zero ("5", "AB"), a zero byte as "00", bytes joined by
// "-". So 00 0C 29 05 AB 10 reads "00-C-29-5-AB-10".
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

QString FormatAdapterAddress(const std::vector<std::uint8_t>& bytes);

// The kernel's "aa:bb:cc" form, cut to addressLength bytes. Text that is not
// such an address gives no bytes, so a damaged value shows an empty address
// rather than a wrong one.
std::vector<std::uint8_t> ParseHardwareAddress(std::string_view text, std::size_t addressLength);
