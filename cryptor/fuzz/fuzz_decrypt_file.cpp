// Decrypting arbitrary files that carry the right version head. The promise
// under test: never a crash or an out-of-bounds access, every failure reported
// by an error number of the decryption, any output written stays in its folder,
// and no temporary file is ever left behind.
//
// The first input byte picks how the rest is used:
//   bit 0 clear: the rest is the file after the version head, as it stands
//                (mostly wrong-key territory: error 23 or 22);
//   bit 0 set:   the rest is the plain stream (prefix, extension, 0, block),
//                enciphered here with the fuzzing key, so that the extension
//                and the compressed block behind a valid check pair are reached;
//   bit 1 set:   (with bit 0) the correct check pair is appended;
//   bit 2 set:   decrypt in place (target = source).

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/cipher.h"
#include "core/file_crypto.h"
#include "core/file_paths.h"
#include "core/operation_status.h"
#include "core/text_bytes.h"

namespace {

const std::string& WorkDir() {
    static const std::string dir = [] {
        const char* shm = "/dev/shm";
        std::string pattern = std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/fuzz-decrypt-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        return pattern;
    }();
    return dir;
}

int EntriesIn(const std::string& dir) {
    int count = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) abort();
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") ++count;
    }
    closedir(d);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cryptor;
    if (size == 0) return 0;
    static const std::string key = "fuzzing key 1";
    static const std::string pcc = "pcc";
    const uint8_t mode = data[0];
    std::string plain(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string file(FileVersion);
    if (mode & 1) {
        if ((mode & 2) && !plain.empty()) {
            const size_t n = static_cast<uint8_t>(plain[0]);
            const auto at = [&](size_t i) { return i < plain.size() ? plain[i] : '\0'; };
            const char c1 = n >= 2 ? at(n - 2) : '\0';
            const char c2 = n >= 1 ? at(n - 1) : '\0';
            plain += c1;
            plain += c2;
        }
        Cipher cipher;
        cipher.CipherInit(ToByteText(key), ToByteText(pcc));
        for (char c : plain) file.push_back(static_cast<char>(cipher.EncryptByte(static_cast<uint8_t>(c))));
    } else {
        file += plain;
    }

    const std::string& dir = WorkDir();
    const std::string source = dir + "/in.exe";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out) abort();
    }
    const std::string target = (mode & 4) ? source : dir + "/out.exe";
    OperationContext context;
    const Outcome outcome = CryptFile(source, target, key, pcc, context);
    const std::string& result = outcome.output;

    if (outcome.number == 0) {
        // Success: the output sits in the work folder under the target's base name.
        if (result.rfind(PathWithoutExtension(target), 0) != 0) abort();
        if (result.find('/', dir.size() + 1) != std::string::npos) abort();
        if (!FileExists(result)) abort();
        std::remove(result.c_str());
    } else if (outcome.number != 5 && outcome.number != 22 && outcome.number != 23) {
        abort();
    } else if (result != source || outcome.message.empty()) {
        abort();
    }
    std::remove(source.c_str());
    if (EntriesIn(dir) != 0) abort();  // nothing half-written left behind
    return 0;
}
