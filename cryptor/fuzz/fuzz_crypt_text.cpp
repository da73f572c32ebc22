// Fuzzes the text flow's decrypting side with any bytes and any key.
//
// Input: [key length][PCC length][mode][key][PCC][rest]. The modes:
//   0  rest is the body between the marker lines of an armoured message,
//   1  rest is the whole text as pasted (any classification),
//   2  rest is the deciphered block itself: it is enciphered here under the
//      key and armoured, so the framing checks and the HE3 decoder see
//      exactly these bytes,
//   3  rest is a plain text: encrypted, then decrypted, and must come back.
// Whatever the input, CryptText must return either a result with error number
// 0 or its input unchanged with one of the flow's error numbers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base64.h"
#include "core/cipher.h"
#include "core/operation_status.h"
#include "core/text_bytes.h"
#include "core/text_crypto.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

bool IsFlowError(int n) {
    return n == 1 || n == 3 || n == 5 || n == 10 || n == 30 || n == 33;
}

bool IsValidUtf8(const std::string& s) {
    for (char32_t c : cryptor::Utf8Characters(s))
        if (c >= 0x110000)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const size_t keyLen = data[0] % 40;
    const size_t pccLen = data[1] % 30;
    const int mode = data[2] % 4;
    data += 3;
    size -= 3;
    if (size < keyLen + pccLen)
        return 0;
    const std::string key(reinterpret_cast<const char*>(data), keyLen);
    const std::string pcc(reinterpret_cast<const char*>(data + keyLen), pccLen);
    const std::string rest(reinterpret_cast<const char*>(data + keyLen + pccLen),
                           size - keyLen - pccLen);

    const std::string head(cryptor::ARMOUR_HEAD);
    const std::string tail(cryptor::ARMOUR_TAIL);
    std::string text;
    switch (mode) {
        case 0:
            text = head + "\r\n" + rest + tail;
            break;
        case 1:
            text = rest;
            break;
        case 2: {
            if (!cryptor::KeyAcceptable(key))
                return 0;
            std::string block = rest;
            const std::string keyBytes = cryptor::ToByteText(key);
            cryptor::Cipher cipher;
            cipher.CipherInit(keyBytes, cryptor::ToByteText(pcc));
            cipher.EncryptBuffer(reinterpret_cast<uint8_t*>(block.data()), block.size());
            text = head + "\r\n" + cryptor::Base64Encode(block, 60) + tail;
            break;
        }
        default:
            text = rest;
            break;
    }

    cryptor::OperationContext context;
    const cryptor::Outcome outcome = cryptor::CryptText(text, key, pcc, context);
    const std::string& out = outcome.output;
    const int err = outcome.number;
    if (err != 0) {
        Check(IsFlowError(err));
        Check(out == text);
        Check(!outcome.message.empty());
        return 0;
    }
    Check(outcome.message.empty());

    if (mode == 3 && cryptor::ClassifyText(cryptor::TrimBlanks(text)) == cryptor::kPlainText) {
        const cryptor::Outcome again = cryptor::CryptText(out, key, pcc, context);
        const std::string& back = again.output;
        Check(again.number == 0);
        if (IsValidUtf8(text))
            Check(back == cryptor::TrimBlanks(text));
    }
    return 0;
}
