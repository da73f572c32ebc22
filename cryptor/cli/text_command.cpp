/*
 * Runs the text operation on standard input. It reads the input up to a limit, passes it with the
 * key and PCC to CryptText, and writes the result to standard output, returning 0 or 1. The input,
 * the read buffer and the result are each wiped once no longer needed, on every path.
 */
#include "cli/text_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "core/operation_status.h"
#include "core/secure_wipe.h"
#include "core/text_crypto.h"

namespace cryptor {

int RunTextCommand(const std::string& key, const std::string& pcc) {
    std::string input;
    {
        char chunk[1 << 16];
        size_t got;
        // One byte past the limit tells a text that is too long without
        // reading the rest of it into memory.
        while (input.size() <= kMaxTextInput &&
               (got = std::fread(chunk, 1, std::min(sizeof chunk, kMaxTextInput + 1 - input.size()),
                                 stdin)) > 0)
            input.append(chunk, got);
        // The stack buffer still holds the last chunk of input, so it is wiped as well.
        SecureWipe(chunk, sizeof chunk);
        // A zero from fread means either end of input or an error; ferror tells them apart.
        if (std::ferror(stdin)) {
            SecureWipe(input);
            std::fprintf(stderr, "cryptor: cannot read standard input\n");
            return 1;
        }
        if (input.size() > kMaxTextInput) {
            SecureWipe(input);
            std::fprintf(stderr,
                         "cryptor: the input is longer than %zu MiB, the most --text takes; use "
                         "--file for larger data\n",
                         kMaxTextInput >> 20);
            return 1;
        }
    }

    OperationContext context;
    Outcome outcome = CryptText(input, key, pcc, context);
    // The plaintext or armoured input is wiped as soon as the operation no longer needs it.
    SecureWipe(input);
    if (!outcome.ok()) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        if (const std::string why = outcome.Explanation(); !why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
        SecureWipe(outcome.output);
        return 1;
    }

    const size_t written = std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
    // A short write and a failed flush both count as failure, and the result is wiped either way.
    const bool ok = written == outcome.output.size() && std::fflush(stdout) == 0;
    SecureWipe(outcome.output);
    if (!ok) {
        std::fprintf(stderr, "cryptor: cannot write standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace cryptor
