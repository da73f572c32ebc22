#include "core/text_crypto.h"

#include <cstdint>
#include <exception>
#include <new>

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

std::string EncryptText(std::string_view trimmed, const std::string& key, const std::string& pcc) {
    std::string result;
    {
        BusyPointer busy;
        CancelRequested = 0;

        const std::string data = HuffmanEncodeString(ToByteText(trimmed));
        if (CancelRequested == -1) {
            ErrorNumber = 11;
        } else {
            // The prefix first: making it re-keys the stream with throw-away
            // keys, and the user's key must be the last one set.
            const std::string prefix = MakeRandomPrefix();
            KeyCipherWithTexts(key, pcc);

            const size_t n = prefix.size();
            std::string block;
            block.reserve(n + data.size() + 2);
            block += prefix;
            block += data;
            block += prefix[n - 2];
            block += prefix[n - 1];
            EncryptBuffer(Bytes(block), block.size());

            if (CancelRequested == -1) {
                ErrorNumber = 11;
            } else {
                result.reserve(ARMOUR_HEAD.size() + 2 + block.size() * 4 / 3 + block.size() / 22 +
                               ARMOUR_TAIL.size() + 8);
                result += ARMOUR_HEAD;
                result += kCrLf;  // the empty second line
                result += Base64Encode(block, kBase64LineLength);
                result += ARMOUR_TAIL;
            }
        }
    }
    DrawProgress(0);
    return result;
}

std::string DecryptText(std::string_view trimmed, const std::string& key, const std::string& pcc) {
    std::string result;
    LastProgress = 0;
    {
        BusyPointer busy;
        CancelRequested = 0;

        // Everything between the empty second line and the tail marker; the
        // Base64 decoder skips line breaks, indentation and anything else
        // outside its alphabet, so re-wrapped bodies decode as well.
        const size_t bodyStart = ARMOUR_HEAD.size() + kCrLf.size();
        const std::string_view body =
            trimmed.substr(bodyStart, trimmed.size() - bodyStart - ARMOUR_TAIL.size());
        std::string block = Base64Decode(body);

        KeyCipherWithTexts(key, pcc);
        DecryptBuffer(Bytes(block), block.size());

        if (CancelRequested == -1) {
            ErrorNumber = 21;
        } else {
            const size_t size = block.size();
            const size_t n = size == 0 ? 0 : static_cast<uint8_t>(block[0]);
            // The first byte gives the prefix length; the two bytes after the
            // payload must repeat the prefix's last two. Anything else is a
            // wrong key or PCC, or a damaged message.
            const bool framed = size >= 2 && n >= 2 && n <= size - 2 &&
                                block[size - 1] == block[n - 1] && block[size - 2] == block[n - 2];
            if (!framed) {
                ErrorNumber = 33;
            } else {
                const std::string_view data = std::string_view(block).substr(n, size - n - 2);
                std::string plain;
                try {
                    plain = HuffmanDecodeString(data);
                } catch (const HuffmanError& e) {
                    // The check pair matched, but the content does not decode.
                    ErrorNumber = 33;
                    ErrorDetail = e.what();
                } catch (const std::bad_alloc&) {
                    ErrorNumber = 33;
                    ErrorDetail = "The decoded text does not fit in memory";
                }
                if (CancelRequested == -1) {
                    ErrorNumber = 21;
                } else if (ErrorNumber == 0) {
                    result = FromByteText(plain);
                }
                SecureWipe(plain);
            }
        }
        SecureWipe(block);
    }
    DrawProgress(0);
    if (ErrorNumber != 0)
        result.clear();
    return result;
}

std::string CryptText(const std::string& text, const std::string& key, const std::string& pcc) {
    ErrorNumber = 0;
    ErrorMessage.clear();
    ErrorDetail.clear();

    std::string result;
    const std::string s = TrimBlanks(text);
    if (s.empty()) {
        ErrorNumber = 1;
    } else if (!KeyAcceptable(key)) {
        // The key exactly as typed: no trimming. An empty key ends here too.
        ErrorNumber = 3;
    } else {
        switch (ClassifyText(s)) {
            case kPlainText:
                result = EncryptText(s, key, pcc);
                break;
            case kArmouredMessage:
                result = DecryptText(s, key, pcc);
                break;
            case kUnknownVersion:
                ErrorNumber = 10;
                break;
            case kIncompleteArmour:
                ErrorNumber = 30;
                break;
        }
    }
    ErrorText();
    return ErrorNumber != 0 ? text : result;
}

}  // namespace cryptor
