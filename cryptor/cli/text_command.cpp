#include "cli/text_command.h"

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
        while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
            input.append(chunk, got);
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "cryptor: cannot read standard input\n");
            return 1;
        }
    }

    std::string output = CryptText(input, key, pcc);
    if (ErrorNumber != 0) {
        std::fprintf(stderr, "%s\n", ErrorMessage.c_str());
        if (!ErrorDetail.empty() && ErrorNumber != 12 && ErrorNumber != 22)
            std::fprintf(stderr, "%s\n", ErrorDetail.c_str());
        SecureWipe(input);
        return 1;
    }
    SecureWipe(input);

    const size_t written = std::fwrite(output.data(), 1, output.size(), stdout);
    const bool ok = written == output.size() && std::fflush(stdout) == 0;
    SecureWipe(output);
    if (!ok) {
        std::fprintf(stderr, "cryptor: cannot write standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace cryptor
