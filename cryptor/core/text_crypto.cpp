#include "core/text_crypto.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/cipher.h"
#include "core/huffman.h"
#include "core/operation_status.h"
#include "core/cipher_keying.h"
#include "core/secure_wipe.h"
#include "core/text_bytes.h"

namespace cryptor {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int16_t kBase64LineLength = 60;
// Head, tail, the empty second line's CR LF, and at least one more character.
constexpr size_t kShortestMessage = 31 + 24 + 2 + 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint8_t* Bytes(std::string& s) {
    return reinterpret_cast<uint8_t*>(s.data());
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

int ClassifyText(std::string_view s) {
    const bool head =
        s.size() >= ARMOUR_HEAD.size() && s.substr(0, ARMOUR_HEAD.size()) == ARMOUR_HEAD;
    const bool tail =
        s.size() >= ARMOUR_TAIL.size() && s.substr(s.size() - ARMOUR_TAIL.size()) == ARMOUR_TAIL;
    if (head != tail)
        return kIncompleteArmour;
    // A short text counts in characters, as the user sees it; the markers
    // themselves are ASCII, so their positions are the same in bytes.
    if (CharacterCount(s) < kShortestMessage)
        return kPlainText;
    if (!head)
        return kPlainText;
    if (s.substr(ARMOUR_HEAD.size(), kCrLf.size()) != kCrLf)
        return kUnknownVersion;
    return kArmouredMessage;
}

std::string EncryptText(std::string_view trimmed, const std::string& key, const std::string& pcc,
                        OperationContext& context, Outcome& outcome) {
    std::string result;
    {
        BusyPointer busy(context);
        context.cancel.Reset();

        std::vector<uint8_t> data;
        {
            const std::string bytes = ToByteText(trimmed);
            data.assign(bytes.begin(), bytes.end());
        }
        if (!HuffmanEncode(data, &context)) {
            outcome.Set(11);
        } else {
            // The prefix comes from a cipher of its own; this one carries the
            // user's key only.
            const std::string prefix = MakeRandomPrefix(context.entropy);
            Cipher cipher;
            KeyCipherWithTexts(cipher, key, pcc);

            const size_t n = prefix.size();
            std::string block;
            block.reserve(n + data.size() + 2);
            block += prefix;
            block.append(data.begin(), data.end());
            block += prefix[n - 2];
            block += prefix[n - 1];
            if (!cipher.EncryptBuffer(Bytes(block), block.size(), &context)) {
                outcome.Set(11);
            } else {
                result.reserve(ARMOUR_HEAD.size() + 2 + block.size() * 4 / 3 + block.size() / 22 +
                               ARMOUR_TAIL.size() + 8);
                result += ARMOUR_HEAD;
                result += kCrLf;  // the empty second line
                result += Base64Encode(block, kBase64LineLength);
                result += ARMOUR_TAIL;
            }
        }
        SecureWipe(data.data(), data.size());
    }
    context.Draw(0);
    return result;
}

std::string DecryptText(std::string_view trimmed, const std::string& key, const std::string& pcc,
                        OperationContext& context, Outcome& outcome) {
    std::string result;
    context.lastPercent = 0;
    {
        BusyPointer busy(context);
        context.cancel.Reset();

        // Everything between the empty second line and the tail marker; the
        // Base64 decoder skips line breaks, indentation and anything else
        // outside its alphabet, so re-wrapped bodies decode as well.
        const size_t bodyStart = ARMOUR_HEAD.size() + kCrLf.size();
        const std::string_view body =
            trimmed.substr(bodyStart, trimmed.size() - bodyStart - ARMOUR_TAIL.size());
        std::string block = Base64Decode(body);

        Cipher cipher;
        KeyCipherWithTexts(cipher, key, pcc);
        if (!cipher.DecryptBuffer(Bytes(block), block.size(), &context)) {
            outcome.Set(21);
        } else {
            const size_t size = block.size();
            const size_t n = size == 0 ? 0 : static_cast<uint8_t>(block[0]);
            // The first byte gives the prefix length; the two bytes after the
            // payload must repeat the prefix's last two. Anything else is a
            // wrong key or PCC, or a damaged message.
            const bool framed = size >= 2 && n >= 2 && n <= size - 2 &&
                                block[size - 1] == block[n - 1] && block[size - 2] == block[n - 2];
            if (!framed) {
                outcome.Set(33);
            } else {
                std::vector<uint8_t> data(block.begin() + static_cast<std::ptrdiff_t>(n),
                                          block.end() - 2);
                He3DecodeResult decoded;
                try {
                    decoded = HuffmanDecode(data, &context);
                } catch (const HuffmanError& e) {
                    // The check pair matched, but the content does not decode.
                    outcome.Set(33, e.what());
                } catch (const std::bad_alloc&) {
                    outcome.Set(33, "The decoded text does not fit in memory");
                }
                if (outcome.ok()) {
                    if (decoded.cancelled) {
                        outcome.Set(21);
                    } else if (!decoded.checksumMatches) {
                        outcome.Set(5);
                    } else {
                        result = FromByteText(
                            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
                    }
                }
                SecureWipe(data.data(), data.size());
            }
        }
        SecureWipe(block);
    }
    context.Draw(0);
    if (!outcome.ok())
        result.clear();
    return result;
}

Outcome CryptText(const std::string& text, const std::string& key, const std::string& pcc,
                  OperationContext& context) {
    Outcome outcome;
    std::string result;
    std::string s = TrimBlanks(text);
    // A message whose CR LF line ends became LF on the way (a mail pipe, a
    // Unix editor) is still the message: its markers get their CR back.
    if (s.size() > ARMOUR_HEAD.size() && s.find('\r') == std::string::npos &&
        s.compare(0, ARMOUR_HEAD.size() - 2, ARMOUR_HEAD.substr(0, ARMOUR_HEAD.size() - 2)) == 0 &&
        s[ARMOUR_HEAD.size() - 2] == '\n') {
        std::string restored;
        restored.reserve(s.size() + s.size() / 32);
        for (char c : s) {
            if (c == '\n') restored += '\r';
            restored += c;
        }
        s.swap(restored);
    }
    if (s.empty()) {
        outcome.Set(1);
    } else if (!KeyAcceptable(key)) {
        // The key exactly as typed: no trimming. An empty key ends here too.
        outcome.Set(3);
    } else {
        switch (ClassifyText(s)) {
            case kPlainText:
                result = EncryptText(s, key, pcc, context, outcome);
                break;
            case kArmouredMessage:
                result = DecryptText(s, key, pcc, context, outcome);
                break;
            case kUnknownVersion:
                outcome.Set(10);
                break;
            case kIncompleteArmour:
                outcome.Set(30);
                break;
        }
    }
    outcome.output = outcome.ok() ? std::move(result) : text;
    if (outcome.ok()) outcome.outputSize = outcome.output.size();
    return outcome;
}

}  // namespace cryptor
