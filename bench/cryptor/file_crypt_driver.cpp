// Bench-only stand-in for `cryptor --file SOURCE TARGET --key-file F` while the
// command-line program is not built: the same core call, nothing else.
//   file_crypt_driver SOURCE TARGET KEYFILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/file_crypto.h"
#include "core/operation_status.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET KEYFILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    cryptor::OperationContext context;
    const cryptor::Outcome outcome = cryptor::CryptFile(argv[1], argv[2], key, "", context);
    if (!outcome.ok()) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("%s\n", outcome.output.c_str());
    return 0;
}
