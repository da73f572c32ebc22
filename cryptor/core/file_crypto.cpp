#include "core/file_crypto.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/cipher.h"
#include "core/cipher_keying.h"
#include "core/file_paths.h"
#include "core/file_pipeline.h"
#include "core/file_reading.h"
#include "core/he3_block_layout.h"
#include "core/he3_stream.h"
#include "core/huffman.h"
#include "core/secure_wipe.h"
#include "core/text_bytes.h"

namespace cryptor {

// Every encrypted file ever written starts with these bytes; readers skip
// exactly this many bytes before the cipher stream, so the text is frozen.
const std::string_view FileVersion = "Corvane Crypto File 1\n";

namespace {

constexpr const char* kEncryptedExtension = ".exe";
// Source bytes read at a time, and the most a piece between stages holds.
constexpr size_t kPieceSize = size_t{1} << 20;
// A stored extension longer than this cannot be part of a file name; the
// reader stops keeping it (it still looks for its end).
constexpr size_t kMaxExtension = NAME_MAX;

// Clears the progress bar however the flow ends.
class ClearBarOnExit {
public:
    explicit ClearBarOnExit(OperationContext& context) : context_(context) {}
    ClearBarOnExit(const ClearBarOnExit&) = delete;
    ClearBarOnExit& operator=(const ClearBarOnExit&) = delete;
    ~ClearBarOnExit() { context_.Draw(0); }

private:
    OperationContext& context_;
};

Outcome Failure(int16_t number, std::string detail, const std::string& source) {
    Outcome o;
    o.Set(number, std::move(detail));
    o.output = source;
    return o;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Why `target` cannot name an output file, or empty when it can. An empty
// target would otherwise write a bare ".exe" into whatever the current folder is.
std::string TargetProblem(const std::string& target) {
    if (target.empty()) return "no target file name was given";
    struct stat st {};
    if (PathFileName(target).empty() || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return "the target " + target + " names a folder, not a file";
    const std::string folder = PathFolder(target);
    if (::stat(folder.c_str(), &st) != 0)
        return "cannot use the folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot use the folder " + folder + ": not a folder";
    return {};
}

// In place, the source is deleted once the output is written: through a
// symbolic link that would delete the link and leave the real file, perhaps
// in another folder, as it was.
std::string InPlaceLinkProblem(const std::string& source, bool inPlace) {
    struct stat st {};
    if (!inPlace || ::lstat(source.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::string real = source;
    if (char* resolved = ::realpath(source.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    return source + " is a symbolic link to " + real +
           "; give the real file, or a target of its own, to work on it";
}

// The source, open for the whole operation, so that both passes read the
// same file whatever happens to its name meanwhile.
class SourceFile {
public:
    ~SourceFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Opens without waiting (a FIFO would block) and takes regular files only.
    bool Open(const std::string& path, std::string& error) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0 || ::fstat(fd_, &st_) != 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st_.st_mode)) {
            error = path + " is not a regular file";
            return false;
        }
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }

    const struct stat& Stat() const { return st_; }
    uint64_t Size() const { return static_cast<uint64_t>(st_.st_size); }

    // Up to `size` bytes at `offset`; fewer only at the file's end. Throws on failure.
    size_t ReadAt(uint8_t* data, size_t size, uint64_t offset) const {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(errno));
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

private:
    std::string path_;
    int fd_ = -1;
    struct stat st_ {};
};

// Commits the output (asking before replacing another file) and, in place,
// deletes the source. Returns an empty text on success, else why not.
std::string CommitOutput(SafeFileWriter& writer, const std::string& output, const std::string& source,
                         bool inPlace, OperationContext& context) {
    BusyPointer busy(context);
    const auto mayReplace = [&] {
        // The in-place source is going anyway; anything else needs a yes.
        if (inPlace && SameFile(output, source)) return true;
        return context.confirmReplace ? context.confirmReplace(output) : false;
    };
    if (!writer.Commit(mayReplace)) return writer.Error();
    if (inPlace && FileExists(source) && !SameFile(output, source)) {
        if (::unlink(source.c_str()) != 0)
            return "the output " + output + " was written, but the source could not be deleted: " +
                   std::strerror(errno);
    }
    return {};
}

std::unique_ptr<SafeFileWriter> NewWriter(const WriterFactory& makeWriter) {
    return makeWriter ? makeWriter() : std::make_unique<SafeFileWriter>();
}

// A poll point of a streamed pass: `done` of `total` bytes through `band`.
bool PollBand(OperationContext& context, ProgressBand band, uint64_t done, uint64_t total) {
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    return context.Poll(band.At(fraction), done, total);
}

// The first pass of encryption: the byte counts HE3 needs before its data.
// Returns false when cancelled.
bool CountSource(const SourceFile& src, He3Counts& counts, OperationContext& context) {
    std::vector<uint8_t> piece(kPieceSize);
    const uint64_t size = src.Size();
    uint64_t offset = 0;
    for (;;) {
        if (PollBand(context, bands::kFileCounting, offset, size)) return false;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - offset));
        const size_t n = want == 0 ? 0 : src.ReadAt(piece.data(), want, offset);
        if (n == 0) break;
        counts.Add(piece.data(), n);
        offset += n;
        // Only the length seen when the flow began is encrypted.
        if (offset >= size) break;
    }
    SecureWipe(piece.data(), piece.size());
    return true;
}

}  // namespace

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

Outcome EncryptFile(const std::string& source, const std::string& target, const std::string& key,
                    const std::string& pcc, OperationContext& context, const WriterFactory& makeWriter) {
    context.cancel.Reset();
    context.lastPercent = 0;
    ClearBarOnExit clearBar(context);
    const bool inPlace = source == target;
    if (std::string problem = TargetProblem(target); !problem.empty()) return Failure(12, problem, source);
    if (std::string problem = InPlaceLinkProblem(source, inPlace); !problem.empty())
        return Failure(12, problem, source);
    const std::string output = PathWithoutExtension(target) + kEncryptedExtension;
    try {
        SourceFile src;
        std::string error;
        if (!src.Open(source, error)) return Failure(12, error, source);
        const uint64_t size = src.Size();

        He3Counts counts = He3Counts::Uncounted(size);
        if (size < he3::kMaxCodedInput) {
            counts = He3Counts{};
            if (!CountSource(src, counts, context)) return Failure(11, {}, source);
        }
        He3StreamEncoder encoder(counts);
        const uint64_t length = counts.length;

        const std::string prefix = MakeRandomPrefix(context.entropy);
        const auto n = prefix.size();
        uint8_t check[2] = {static_cast<uint8_t>(prefix[n - 2]), static_cast<uint8_t>(prefix[n - 1])};
        std::string header = prefix + ToByteText(PathExtension(source));
        header.push_back('\0');

        Cipher cipher;
        KeyCipherWithTexts(cipher, key, pcc);
        for (char& c : header) c = static_cast<char>(cipher.EncryptByte(static_cast<uint8_t>(c)));

        std::unique_ptr<SafeFileWriter> writer = NewWriter(makeWriter);
        const struct stat& st = src.Stat();
        if (!writer->Create(output, st.st_mode & 0777)) return Failure(12, writer->Error(), source);
        writer->SetOwner(st.st_uid, st.st_gid);
        if (!writer->Write(FileVersion.data(), FileVersion.size()) ||
            !writer->Write(header.data(), header.size()))
            return Failure(12, writer->Error(), source);

        // Stage 1 reads and codes, in pieces whose codes fit in kPieceSize.
        bool headSent = false, finished = false;
        std::vector<uint8_t> input;
        size_t inputPos = 0;
        uint64_t offset = 0;
        const size_t codePiece = encoder.InputFor(kPieceSize);
        uint64_t written = 0;  // source bytes behind what the last stage took
        PipelineStages stages;
        stages.produce = [&](Chunk& chunk) {
            chunk.bytes.clear();
            if (!headSent) {
                headSent = true;
                chunk.bytes = encoder.Head();
                return true;
            }
            if (inputPos == input.size()) {
                if (offset == length) {
                    if (finished) return false;
                    finished = true;
                    uint8_t extra;
                    if (src.ReadAt(&extra, 1, offset) != 0)
                        throw std::runtime_error("the file grew while it was being encrypted");
                    encoder.Finish(chunk.bytes);
                    chunk.sourceDone = offset;
                    return true;
                }
                input.resize(static_cast<size_t>(std::min<uint64_t>(kPieceSize, length - offset)));
                const size_t got = src.ReadAt(input.data(), input.size(), offset);
                if (got == 0) throw std::runtime_error("the file shrank while it was being encrypted");
                input.resize(got);
                inputPos = 0;
                offset += got;
            }
            const size_t take = std::min(input.size() - inputPos, codePiece);
            chunk.bytes.reserve(kPieceSize + 16);
            encoder.Code(input.data() + inputPos, take, chunk.bytes);
            inputPos += take;
            chunk.sourceDone = offset - (input.size() - inputPos);
            return true;
        };
        stages.transform = [&](Chunk& chunk) { cipher.EncryptBuffer(chunk.bytes.data(), chunk.bytes.size()); };
        stages.consume = [&](Chunk& chunk) {
            if (!writer->Write(chunk.bytes.data(), chunk.bytes.size()))
                throw std::runtime_error(writer->Error());
            written = chunk.sourceDone;
        };
        stages.poll = [&] { return PollBand(context, bands::kFileEncrypting, written, length); };
        switch (RunPipeline(stages, error)) {
            case PipelineResult::kCancelled: return Failure(11, {}, source);
            case PipelineResult::kFailed: return Failure(12, error, source);
            case PipelineResult::kDone: break;
        }
        SecureWipe(input.data(), input.size());

        check[0] = cipher.EncryptByte(check[0]);
        check[1] = cipher.EncryptByte(check[1]);
        if (!writer->Write(check, sizeof check)) return Failure(12, writer->Error(), source);
        // The last chance to cancel: once the output is in place it stays.
        if (PollBand(context, bands::kFileEncrypting, length, length)) return Failure(11, {}, source);
        if (std::string problem = CommitOutput(*writer, output, source, inPlace, context); !problem.empty())
            return Failure(12, problem, source);
        Outcome done;
        done.output = output;
        done.outputSize = writer->Written();
        done.cancelTooLate = context.Cancelled();
        return done;
    } catch (const std::bad_alloc&) {
        return Failure(12, "not enough memory to encrypt " + source, source);
    } catch (const std::exception& e) {
        return Failure(12, e.what(), source);
    }
}

namespace {

// Where the deciphered stream of an encrypted file stands, and what it said.
// Fed piece by piece in order; it reads the prefix and the name part, hands
// the compressed data to the decoder (whose bytes go to the output as they
// come) and keeps the check pair. Verdicts that depend on the check pair wait
// for it, as on one thread.
class DecipheredStream {
public:
    DecipheredStream(uint64_t streamSize, const std::string& target, uint64_t sizeOfFile,
                     SafeFileWriter& writer, mode_t mode, const struct stat& sourceStat)
        : size_(streamSize), target_(target), fileSize_(sizeOfFile), writer_(writer), mode_(mode),
          sourceStat_(sourceStat) {}

    // An early verdict that ends the reading (error number and detail).
    struct Verdict {
        int16_t number;
        std::string detail;
    };

    void Take(const uint8_t* p, size_t size) {
        // The stream's last two bytes are the check pair whatever the rest
        // says: kept here so that a name part without an end (what a wrong key
        // usually makes of it) can still be told from a damaged file.
        if (size >= 2) {
            tail_[0] = p[size - 2];
            tail_[1] = p[size - 1];
        } else if (size == 1) {
            tail_[0] = tail_[1];
            tail_[1] = p[0];
        }
        for (size_t i = 0; i < size;) {
            switch (phase_) {
                case Phase::kPrefix: {
                    const uint8_t b = p[i++];
                    if (pos_ == 0) {
                        n_ = b;
                        // The prefix must fit before the file's last byte.
                        if (FileVersion.size() + n_ > fileSize_ - 1) throw Verdict{23, {}};
                        if (n_ == 0) {
                            // No prefix at all: the name part starts at this very
                            // byte, which the reader deciphers a second time (the
                            // caller hands that second result in next).
                            phase_ = Phase::kExtension;
                            break;
                        }
                    }
                    if (n_ >= 3 && pos_ == n_ - 2) expected_[0] = b;
                    if (n_ >= 2 && pos_ == n_ - 1) expected_[1] = b;
                    ++pos_;
                    if (pos_ >= n_) phase_ = Phase::kExtension;
                    break;
                }
                case Phase::kExtension: {
                    const uint8_t b = p[i++];
                    ++pos_;
                    if (b == 0) {
                        StartPayload();
                        break;
                    }
                    if (extension_.size() < kMaxExtension) extension_.push_back(static_cast<char>(b));
                    else extensionTooLong_ = true;
                    break;
                }
                case Phase::kPayload: {
                    const size_t take =
                        static_cast<size_t>(std::min<uint64_t>(size - i, payloadEnd_ - pos_));
                    FeedDecoder(p + i, take);
                    i += take;
                    pos_ += take;
                    if (pos_ == payloadEnd_) {
                        FinishDecoder();
                        phase_ = Phase::kCheck;
                    }
                    break;
                }
                case Phase::kCheck:
                    check_[pos_ - payloadEnd_] = p[i++];
                    ++pos_;
                    break;
            }
        }
    }

    // After the whole stream: the verdict in the order of the format's checks.
    Outcome Judge(const std::string& source) {
        // The check pair decides first: with the wrong key nothing else in
        // the stream means anything.
        if (phase_ == Phase::kPrefix || phase_ == Phase::kExtension) {
            if (pos_ >= 2 && (tail_[0] != expected_[0] || tail_[1] != expected_[1])) return Failure(23, {}, source);
            return Failure(22, "the stored file name extension has no end", source);
        }
        if (check_[0] != expected_[0] || check_[1] != expected_[1]) return Failure(23, {}, source);
        if (!nameProblem_.empty()) return Failure(22, nameProblem_, source);
        if (claimsNoBytes_)
            return Failure(22, "the compressed data is damaged (it claims to hold no bytes)", source);
        if (!decodeError_.empty())
            return Failure(22, "the compressed data is damaged (" + decodeError_ + ")", source);
        if (!checksumMatches_) return Failure(5, {}, source);
        Outcome ok;
        ok.output = output_;
        return ok;
    }

    uint64_t position() const { return pos_; }
    const std::string& output() const { return output_; }

private:
    enum class Phase { kPrefix, kExtension, kPayload, kCheck };

    void StartPayload() {
        if (size_ - pos_ < 2)
            throw Verdict{22, "the file is too short for its compressed data and check bytes"};
        payloadEnd_ = size_ - 2;
        phase_ = Phase::kPayload;
        // The name part comes from whoever holds the key, once the check pair
        // passes; still, it must never lead the output into another folder
        // or put control characters into a file name.
        std::string suffix = FromByteText(extension_);
        const bool control = std::any_of(suffix.begin(), suffix.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
        if (extensionTooLong_ || control || suffix.find('/') != std::string::npos) {
            nameProblem_ = "the stored file name extension is not a valid name";
            return;
        }
        if (!suffix.empty()) suffix = "." + suffix;
        output_ = PathWithoutExtension(target_) + suffix;
        if (!writer_.Create(output_, mode_)) throw std::runtime_error(writer_.Error());
        writer_.SetOwner(sourceStat_.st_uid, sourceStat_.st_gid);
        decoder_ = std::make_unique<He3StreamDecoder>(payloadEnd_ - pos_, [this](const uint8_t* d, size_t n) {
            if (!writer_.Write(d, n)) throw std::runtime_error(writer_.Error());
        });
    }

    // A damaged block stops the decoding but not the reading: the check pair
    // at the end says whether the key was wrong instead.
    void FeedDecoder(const uint8_t* p, size_t size) {
        if (!decoder_) return;
        try {
            decoder_->Feed(p, size);
        } catch (const HuffmanError& e) {
            decodeError_ = e.what();
            decoder_.reset();
        }
    }

    void FinishDecoder() {
        if (!decoder_) return;
        try {
            decoder_->Finish();
            claimsNoBytes_ = decoder_->ClaimsNoBytes();
            checksumMatches_ = decoder_->ChecksumMatches();
        } catch (const HuffmanError& e) {
            decodeError_ = e.what();
        }
        decoder_.reset();
    }

    const uint64_t size_;
    const std::string target_;
    const uint64_t fileSize_;
    SafeFileWriter& writer_;
    const mode_t mode_;
    const struct stat sourceStat_;
    Phase phase_ = Phase::kPrefix;
    uint64_t pos_ = 0;
    unsigned n_ = 0;
    uint8_t expected_[2] = {0, 0};
    uint8_t check_[2] = {0, 0};
    uint8_t tail_[2] = {0, 0};  // the last two bytes taken
    std::string extension_;
    bool extensionTooLong_ = false;
    uint64_t payloadEnd_ = 0;
    std::string nameProblem_;
    std::string output_;
    std::unique_ptr<He3StreamDecoder> decoder_;
    std::string decodeError_;
    bool claimsNoBytes_ = false;
    bool checksumMatches_ = true;
};

}  // namespace

Outcome DecryptFile(const std::string& source, const std::string& target, const std::string& key,
                    const std::string& pcc, OperationContext& context, const WriterFactory& makeWriter) {
    context.cancel.Reset();
    context.lastPercent = 0;
    ClearBarOnExit clearBar(context);
    const bool inPlace = source == target;
    if (std::string problem = TargetProblem(target); !problem.empty()) return Failure(22, problem, source);
    if (std::string problem = InPlaceLinkProblem(source, inPlace); !problem.empty())
        return Failure(22, problem, source);
    try {
        SourceFile src;
        std::string error;
        if (!src.Open(source, error)) return Failure(22, error, source);
        const uint64_t fileSize = src.Size();
        const size_t v = FileVersion.size();
        if (fileSize <= v) return Failure(22, "the file ends before its encrypted part", source);
        const uint64_t streamSize = fileSize - v;

        Cipher cipher;
        KeyCipherWithTexts(cipher, key, pcc);
        std::unique_ptr<SafeFileWriter> writer = NewWriter(makeWriter);
        DecipheredStream stream(streamSize, target, fileSize, *writer, src.Stat().st_mode & 0777,
                                src.Stat());

        // The length byte first, here: a prefix of length 0 has the reader
        // decipher that byte once more as the first byte of the name part.
        uint64_t offset = 1;  // within the stream
        std::optional<DecipheredStream::Verdict> verdict;
        try {
            uint8_t first = 0;
            if (src.ReadAt(&first, 1, v) != 1) return Failure(22, "the file shrank while it was being decrypted", source);
            const uint8_t n = cipher.DecryptByte(first);
            stream.Take(&n, 1);
            if (n == 0) {
                const uint8_t again = cipher.DecryptByte(first);
                stream.Take(&again, 1);
            }
        } catch (DecipheredStream::Verdict& early) {
            return Failure(early.number, early.detail, source);
        }
        PipelineStages stages;
        stages.produce = [&](Chunk& chunk) {
            if (offset == streamSize) return false;
            chunk.bytes.resize(static_cast<size_t>(std::min<uint64_t>(kPieceSize, streamSize - offset)));
            const size_t got = src.ReadAt(chunk.bytes.data(), chunk.bytes.size(), v + offset);
            if (got < chunk.bytes.size())
                throw std::runtime_error("the file shrank while it was being decrypted");
            offset += got;
            chunk.sourceDone = offset;
            return true;
        };
        stages.transform = [&](Chunk& chunk) { cipher.DecryptBuffer(chunk.bytes.data(), chunk.bytes.size()); };
        stages.consume = [&](Chunk& chunk) {
            try {
                stream.Take(chunk.bytes.data(), chunk.bytes.size());
            } catch (DecipheredStream::Verdict& early) {
                verdict = std::move(early);
                throw std::runtime_error("stopped");
            }
            SecureWipe(chunk.bytes.data(), chunk.bytes.size());
        };
        stages.poll = [&] {
            return PollBand(context, bands::kFileDecrypting, stream.position(), streamSize);
        };
        const PipelineResult result = RunPipeline(stages, error);
        if (verdict) return Failure(verdict->number, verdict->detail, source);
        switch (result) {
            case PipelineResult::kCancelled: return Failure(21, {}, source);
            case PipelineResult::kFailed: return Failure(22, error, source);
            case PipelineResult::kDone: break;
        }
        Outcome judged = stream.Judge(source);
        if (!judged.ok()) return judged;
        if (PollBand(context, bands::kFileDecrypting, streamSize, streamSize)) return Failure(21, {}, source);
        const std::string& output = stream.output();
        if (std::string problem = CommitOutput(*writer, output, source, inPlace, context); !problem.empty())
            return Failure(22, problem, source);
        Outcome done;
        done.output = output;
        done.outputSize = writer->Written();
        done.cancelTooLate = context.Cancelled();
        return done;
    } catch (const std::bad_alloc&) {
        return Failure(22, "not enough memory to decrypt " + source, source);
    } catch (const std::exception& e) {
        return Failure(22, e.what(), source);
    }
}

bool LooksDamaged(const Outcome& outcome) {
    if (outcome.number == 5) return true;
    if (outcome.number != 22) return false;
    for (const char* part : {"the stored file name extension", "the file ends before its encrypted part",
                             "the file is too short", "the compressed data is damaged"})
        if (outcome.detail.rfind(part, 0) == 0) return true;
    return false;
}

Outcome CryptFile(const std::string& source, const std::string& target, const std::string& key,
                  const std::string& pcc, OperationContext& context, const WriterFactory& makeWriter) {
    struct stat st {};
    if (!KeyAcceptable(key)) return Failure(3, {}, source);
    if (source.empty() || ::stat(source.c_str(), &st) != 0) return Failure(4, {}, source);
    // A folder, a FIFO or a device has no content to encrypt; opening some of
    // them would wait forever.
    if (!S_ISREG(st.st_mode)) return Failure(12, source + " is not a regular file", source);
    if (st.st_size == 0) return Failure(6, {}, source);
    switch (ClassifyFile(source)) {
        case 0: return EncryptFile(source, target, key, pcc, context, makeWriter);
        case 1: return DecryptFile(source, target, key, pcc, context, makeWriter);
        default: return Failure(20, {}, source);
    }
}

}  // namespace cryptor
