#include "core/file_crypto.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cipher.h"
#include "core/cipher_keying.h"
#include "core/file_paths.h"
#include "core/file_reading.h"
#include "core/following_decoder.h"
#include "core/huffman.h"
#include "core/he3_block_layout.h"
#include "core/operation_status.h"
#include "core/safe_file_writer.h"
#include "core/text_bytes.h"

namespace cryptor {

// Every encrypted file ever written starts with these bytes; readers skip
// exactly this many bytes before the cipher stream, so the text is frozen.
const std::string_view FileVersion = "Corvane Crypto File 1\n";

namespace {

constexpr const char* kEncryptedExtension = ".exe";

std::function<bool(const std::string&)> g_confirmReplace;

// Ends the flow's failure path with the error number and a readable cause.
std::string Failure(int16_t number, std::string detail, const std::string& source) {
    ErrorNumber = number;
    ErrorDetail = std::move(detail);
    return source;
}

// Clears the progress bar however the flow ends.
class ClearBarOnExit {
public:
    ClearBarOnExit() = default;
    ClearBarOnExit(const ClearBarOnExit&) = delete;
    ClearBarOnExit& operator=(const ClearBarOnExit&) = delete;
    ~ClearBarOnExit() { DrawProgress(0); }
};

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Why `target` cannot name an output file, or empty when it can. An empty
// target would otherwise write a bare ".exe" into whatever the current folder is.
std::string TargetProblem(const std::string& target) {
    if (target.empty()) return "no target file name was given";
    if (PathFileName(target).empty()) return "the target " + target + " names a folder, not a file";
    const std::string folder = PathFolder(target);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "cannot use the folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot use the folder " + folder + ": not a folder";
    return {};
}

// Writes the pieces to `output` through a temporary file, then deletes the
// source in the in-place mode. Returns an empty text on success, else why not.
struct Piece {
    const void* data;
    size_t size;
};
std::string WriteOutput(const std::string& output, const std::string& source, bool inPlace, mode_t mode,
                        std::initializer_list<Piece> pieces) {
    BusyPointer busy;
    SafeFileWriter writer;
    if (!writer.Create(output, mode)) return writer.Error();
    for (const Piece& p : pieces)
        if (!writer.Write(p.data, p.size)) return writer.Error();
    const auto mayReplace = [&] {
        // The in-place source is going anyway; anything else needs a yes.
        if (inPlace && SameFile(output, source)) return true;
        return g_confirmReplace ? g_confirmReplace(output) : false;
    };
    if (!writer.Commit(mayReplace)) return writer.Error();
    if (inPlace && FileExists(source) && !SameFile(output, source)) {
        if (::unlink(source.c_str()) != 0)
            return "the output " + output + " was written, but the source could not be deleted: " +
                   std::strerror(errno);
    }
    return {};
}

}  // namespace

void SetReplaceConfirmation(std::function<bool(const std::string& path)> confirm) {
    g_confirmReplace = std::move(confirm);
}

int ClassifyFile(const std::string& source) {
    // Unreadable or short heads simply do not match.
    if (ReadFileHead(source, FileVersion.size()) == FileVersion) return 1;
    if (source.size() >= 4) {
        std::string tail = source.substr(source.size() - 4);
        for (char& c : tail)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (tail == ".EXE") return 2;
    }
    return 0;
}

std::string EncryptFile(const std::string& source, const std::string& target, const std::string& key,
                        const std::string& pcc) {
    ErrorNumber = 0;
    ErrorDetail.clear();
    CancelRequested = 0;
    ClearBarOnExit clearBar;
    if (std::string problem = TargetProblem(target); !problem.empty()) return Failure(12, problem, source);
    const std::string output = PathWithoutExtension(target) + kEncryptedExtension;
    try {
        std::vector<uint8_t> data;
        std::string error;
        mode_t mode = 0600;
        {
            BusyPointer busy;
            if (!ReadWholeFile(source, data, error, &mode)) return Failure(12, error, source);
        }
        LastProgress = 0;
        HuffmanEncode(data);
        if (CancelRequested == -1) return Failure(11, {}, source);

        const std::string prefix = MakeRandomPrefix();
        const auto n = prefix.size();
        uint8_t check[2] = {static_cast<uint8_t>(prefix[n - 2]), static_cast<uint8_t>(prefix[n - 1])};
        std::string header = prefix + ToByteText(PathExtension(source));
        header.push_back('\0');

        KeyCipherWithTexts(key, pcc);
        for (char& c : header) c = static_cast<char>(EncryptByte(static_cast<uint8_t>(c)));
        EncryptBuffer(data.data(), data.size());
        if (CancelRequested == -1) return Failure(11, {}, source);
        check[0] = EncryptByte(check[0]);
        check[1] = EncryptByte(check[1]);

        const bool inPlace = source == target;
        std::string problem = WriteOutput(output, source, inPlace, mode,
                                          {{FileVersion.data(), FileVersion.size()},
                                           {header.data(), header.size()},
                                           {data.data(), data.size()},
                                           {check, sizeof check}});
        if (!problem.empty()) return Failure(12, problem, source);
    } catch (const std::bad_alloc&) {
        return Failure(12, "not enough memory to encrypt " + source, source);
    } catch (const std::exception& e) {
        return Failure(12, e.what(), source);
    }
    return output;
}

std::string DecryptFile(const std::string& source, const std::string& target, const std::string& key,
                        const std::string& pcc) {
    ErrorNumber = 0;
    ErrorDetail.clear();
    CancelRequested = 0;
    ClearBarOnExit clearBar;
    if (std::string problem = TargetProblem(target); !problem.empty()) return Failure(22, problem, source);
    try {
        std::vector<uint8_t> data;
        std::string error;
        mode_t mode = 0600;
        {
            BusyPointer busy;
            if (!ReadWholeFile(source, data, error, &mode)) return Failure(22, error, source);
        }
        const size_t v = FileVersion.size();
        if (data.size() <= v) return Failure(22, "the file ends before its encrypted part", source);
        const size_t last = data.size() - 1;

        KeyCipherWithTexts(key, pcc);
        // The prefix: its first byte is its length, its last two the check pair.
        const size_t n = DecryptByte(data[v]);
        if (v + n > last) return Failure(23, {}, source);
        uint8_t expected[2] = {0, 0};
        for (size_t i = 2; i <= n; ++i) {
            const uint8_t b = DecryptByte(data[v + i - 1]);
            if (i == n - 1) expected[0] = b;
            if (i == n) expected[1] = b;
        }
        // The extension runs to its 0; a wrong key rarely keeps it from ending.
        std::string extension;
        size_t pos = v + n;
        for (;;) {
            if (pos > last) return Failure(22, "the stored file name extension has no end", source);
            const uint8_t b = DecryptByte(data[pos++]);
            if (b == 0) break;
            extension.push_back(static_cast<char>(b));
        }
        const size_t g = pos;
        if (data.size() - g < 2)
            return Failure(22, "the file is too short for its compressed data and check bytes", source);
        const size_t payloadSize = data.size() - g - 2;

        LastProgress = 0;
        // A second core decodes what the cipher pass has uncovered so far.
        std::optional<FollowingDecoder> follower;
        try {
            follower.emplace(data.data() + g, payloadSize);
        } catch (const std::system_error&) {
            // No thread to be had: everything is decoded after the pass instead.
        }
        DecryptBuffer(data.data() + g, payloadSize, [&](size_t n) {
            if (follower) follower->Publish(n);
        });
        if (CancelRequested == -1) return Failure(21, {}, source);
        const uint8_t check1 = DecryptByte(data[last - 1]);
        const uint8_t check2 = DecryptByte(data[last]);
        if (check1 != expected[0] || check2 != expected[1]) return Failure(23, {}, source);
        if (follower) {
            // The decoder's tail: the window stays live and Cancel still works.
            for (;;) {
                const bool finished = follower->WaitFinished(std::chrono::milliseconds(20));
                if (PollProgress(45 + 50 * follower->Fraction())) return Failure(21, {}, source);
                if (finished) break;
            }
        }

        // The check pair passed, so the name part comes from someone holding
        // the key; still, it must never lead the output into another folder.
        std::string suffix = FromByteText(extension);
        if (suffix.find('/') != std::string::npos)
            return Failure(22, "the stored file name extension is not a valid name", source);
        if (!suffix.empty()) suffix = "." + suffix;

        const auto damaged = [&](const HuffmanError& e) {
            return Failure(22, std::string("the compressed data is damaged (") + e.what() + ")", source);
        };
        FollowedDecode decoded;
        decoded.taken = false;
        if (follower) {
            try {
                decoded = follower->TakeResult();
            } catch (const HuffmanError& e) {
                return damaged(e);
            }
        }
        if (decoded.taken && !decoded.stopped) {
            if (!decoded.checksumMatches) ErrorNumber = 5;
            data.swap(decoded.bytes);
        } else {
            // Stored blocks and odd ones: decoded here, after the cipher pass.
            std::memmove(data.data(), data.data() + g, payloadSize);
            data.resize(payloadSize);
            // A coded block claiming no bytes is never written by the encoder, and
            // decoding would hand the block itself back as the file's content.
            if (data.size() >= he3::kCountOffset && data[2] != he3::kKindStored && data[5] == 0 &&
                data[6] == 0 && data[7] == 0 && data[8] == 0)
                return Failure(22, "the compressed data is damaged (it claims to hold no bytes)", source);
            try {
                HuffmanDecode(data);
            } catch (const HuffmanError& e) {
                return damaged(e);
            }
            if (CancelRequested == -1) return Failure(21, {}, source);
        }
        if (ErrorNumber != 0) return source;  // 5: the checksum failed, nothing is written

        const std::string output = PathWithoutExtension(target) + suffix;
        const bool inPlace = source == target;
        std::string problem = WriteOutput(output, source, inPlace, mode, {{data.data(), data.size()}});
        if (!problem.empty()) return Failure(22, problem, source);
        return output;
    } catch (const std::bad_alloc&) {
        return Failure(22, "not enough memory to decrypt " + source, source);
    } catch (const std::exception& e) {
        return Failure(22, e.what(), source);
    }
}

std::string CryptFile(const std::string& source, const std::string& target, const std::string& key,
                      const std::string& pcc) {
    ErrorNumber = 0;
    ErrorMessage.clear();
    ErrorDetail.clear();
    std::string result = source;
    struct stat st {};
    if (!KeyAcceptable(key)) {
        ErrorNumber = 3;
    } else if (!FileExists(source) || ::stat(source.c_str(), &st) != 0) {
        ErrorNumber = 4;
    } else if (st.st_size == 0) {
        ErrorNumber = 6;
    } else {
        switch (ClassifyFile(source)) {
            case 0: result = EncryptFile(source, target, key, pcc); break;
            case 1: result = DecryptFile(source, target, key, pcc); break;
            default: ErrorNumber = 20; break;
        }
    }
    ErrorText();
    return ErrorNumber != 0 ? source : result;
}

}  // namespace cryptor
