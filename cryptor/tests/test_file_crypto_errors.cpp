// Refusals and failures of the file flow: each has its number and message,
// and none of them changes anything on disk.

#include <sys/stat.h>

#include "core/file_paths.h"
#include "core/he3_block_layout.h"
#include "core/huffman.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::CheckPairOf;
using testing::CraftEncryptedFile;
using testing::DecipherLayout;
using testing::kKey;
using testing::kPcc;
using testing::MakePrefix;
using testing::MixedBytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::StatusHooks;
using FileErrorTest = testing::FileFlowTest;

TEST_F(FileErrorTest, RefusalsBeforeAnyFileIsRead) {
    // Each source triggers one refusal: a folder, an empty file, files named .exe in either letter
    // case whose head is not the file version, and a short plain file.
    std::filesystem::create_directory(Path("folder"));
    WriteBytes(Path("empty.txt"), "");
    WriteBytes(Path("fake.EXE"), "MZ not ours");
    // The file version head with its last byte cut off, under a .exe name.
    WriteBytes(Path("fake.exe"), std::string(FileVersion.substr(0, FileVersion.size() - 1)));
    WriteBytes(Path("plain.txt"), "hello");
    struct Case {
        const char* source;
        const char* key;
        int number;
        const char* message;
    };
    // Each case gives a source, a key, and the expected number and message. {} in a message stands
    // for the full source path.
    const Case cases[] = {
        {"plain.txt", "abcd", 3, "Key too small/is repeating (Error 3)"},
        {"missing.txt", "abcabc", 3, "Key too small/is repeating (Error 3)"},  // key first
        {"missing.txt", kKey, 4, "Source file not found (Error 4)"},
        {"folder", kKey, 12, "File error: {} is not a regular file (Error 12)"},
        {"empty.txt", kKey, 6, "Cannot process empty file (Error 6)"},
        {"fake.EXE", kKey, 20, "Crypto file version unknown/contains errors (Error 20)"},
        {"fake.exe", kKey, 20, "Crypto file version unknown/contains errors (Error 20)"},
    };
    // The folder's names are taken once and must be the same after every refusal, so no output,
    // temporary or deleted file is allowed.
    const auto before = Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string source = Path(c.source);
        // The target equals the source (in place), and a refusal returns the source path
        // unchanged.
        EXPECT_EQ(CryptFile(source, source, c.key, kPcc), source);
        EXPECT_EQ(ErrorNumber, c.number);
        std::string message = c.message;
        if (const size_t at = message.find("{}"); at != std::string::npos) message.replace(at, 2, source);
        EXPECT_EQ(ErrorMessage, message);
        EXPECT_EQ(Names(), before);
    }
    // The foreign .EXE file keeps its bytes after the refusal.
    EXPECT_EQ(ReadBytes(Path("fake.EXE")), "MZ not ours");
}

TEST_F(FileErrorTest, ClassifyLooksAtTheHeadThenTheName) {
    WriteBytes(Path("real.txt"), std::string(FileVersion) + "whatever");
    WriteBytes(Path("short.exe"), "C");
    WriteBytes(Path("prog.Exe"), "MZ");
    WriteBytes(Path("exe"), "plain");
    WriteBytes(Path("doc.txt"), "plain");
    // real.txt starts with the version head, so it is 1 whatever its name. The .exe names are 2 in
    // any letter case, even when short, foreign or missing. A name that is only "exe" has no
    // extension and gives 0.
    EXPECT_EQ(ClassifyFile(Path("real.txt")), 1);
    EXPECT_EQ(ClassifyFile(Path("short.exe")), 2);
    EXPECT_EQ(ClassifyFile(Path("prog.Exe")), 2);
    EXPECT_EQ(ClassifyFile(Path("exe")), 0);
    EXPECT_EQ(ClassifyFile(Path("doc.txt")), 0);
    EXPECT_EQ(ClassifyFile(Path("unreadable.exe")), 2);
}

// Decrypting damaged, foreign or wrongly keyed files writes nothing and keeps the source.
class DecryptFailureTest : public FileErrorTest {
protected:
    // Writes file as in.exe, decrypts it in place and checks that the number is one of numbers,
    // with a detail set for 22. Neither the folder's names nor in.exe's bytes may change.
    void ExpectFailure(const std::string& file, const std::string& key, const std::string& pcc,
                       std::initializer_list<int> numbers, const char* what) {
        SCOPED_TRACE(what);
        WriteBytes(Path("in.exe"), file);
        const auto before = Names();
        EXPECT_EQ(CryptFile(Path("in.exe"), Path("in.exe"), key, pcc), Path("in.exe"));
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), ErrorNumber), numbers.end())
            << "error " << ErrorNumber << ": " << ErrorMessage;
        if (ErrorNumber == 22) {
            EXPECT_NE(ErrorDetail, "");
        }
        EXPECT_NE(ErrorMessage, "");
        EXPECT_EQ(Names(), before);
        // EXPECT_TRUE keeps binary contents out of the failure message.
        EXPECT_TRUE(ReadBytes(Path("in.exe")) == file);
    }
};

TEST_F(DecryptFailureTest, WrongSecretsAndDamagedFiles) {
    WriteBytes(Path("secret.txt"), MixedBytes(20000, 9));
    // A real encrypted file of 20000 mixed bytes. It is removed, and only its bytes are used
    // below.
    const std::string encrypted = CryptFile(Path("secret.txt"), Path("secret.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    const std::string file = ReadBytes(encrypted);
    std::filesystem::remove(encrypted);

    // A wrong secret garbles everything: the check pair fails (23), and it is
    // asked first, even when the garbled extension runs to the end of the file.
    for (const char* key : {"correct horse 8", "correct horse 9", "another key 1", "another key 2", "another key 3"})
        ExpectFailure(file, key, kPcc, {23}, key);
    ExpectFailure(file, kKey, "pcc-2", {23}, "wrong PCC");
    ExpectFailure(file, kKey, "", {23}, "PCC missing");
    // One byte cut from the end and one bit flipped in the middle both fail the check pair with
    // Error 23.
    ExpectFailure(file.substr(0, file.size() - 1), kKey, kPcc, {23}, "one byte short");
    std::string flipped = file;
    flipped[flipped.size() / 2] ^= 0x01;
    ExpectFailure(flipped, kKey, kPcc, {23}, "one bit flipped");
    // The version head alone, with nothing after it, is damage (22), not a wrong key.
    ExpectFailure(std::string(FileVersion), kKey, kPcc, {22}, "nothing after the version");
}

TEST_F(DecryptFailureTest, HandMadeFilesTheEncoderNeverWrites) {
    // A 40-byte prefix and the check pair that belongs to it, so these files pass the key check
    // and reach the later checks.
    const std::string prefix = MakePrefix(40);
    const std::string check = CheckPairOf(prefix);
    const std::string content = "some text that compresses: aaaaaaaaaaaaaaaabbbbbbbcccd";
    // Three encoded blocks, each damaged in one field: a checksum byte XORed with 0x5A, the four
    // length bytes zeroed, and the two count bytes zeroed, which leaves the code table empty.
    std::string badChecksum = HuffmanEncodeString(content);
    // The offsets below only mean something in an HE3 block, hence this check.
    ASSERT_EQ(badChecksum.substr(0, 4), "HE3\r");
    badChecksum[he3::kChecksumOffset] ^= 0x5A;
    std::string zeroLength = HuffmanEncodeString(content);
    zeroLength.replace(he3::kLengthOffset, 4, std::string(4, '\0'));
    std::string noCodes = HuffmanEncodeString(content);  // data, but an empty code table
    noCodes.replace(he3::kCountOffset, 2, std::string(2, '\0'));

    struct Case {
        const char* what;
        std::string file;
        int number;
        const char* detail;  // part of ErrorDetail for 22
    };
    // Each payload begins with the zero byte that ends the extension, and the two "without its
    // end" cases leave it out after 300 characters. A wrong check pair gives 23 even with a
    // damaged extension. The cut prefix keeps the first 100 of 200 bytes, and its first byte holds
    // the full length, as the layout test checks.
    const Case cases[] = {
        {"checksum of the compressed data fails", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + badChecksum, check), 5, ""},
        {"unknown block kind", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + "HE7\r" + content, check), 22, "damaged"},
        {"block too short to hold anything", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + "HE", check), 22, "damaged"},
        {"empty payload", CraftEncryptedFile(prefix, "txt", std::string(1, '\0'), check), 22, "damaged"},
        {"block claiming zero bytes", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + zeroLength, check), 22, "no bytes"},
        {"extension leading into another folder", CraftEncryptedFile(prefix, "x/../../escape", std::string(1, '\0') + HuffmanEncodeString(content), check), 22, "extension"},
        {"damaged data", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + noCodes, check), 22, "damaged"},
        {"the name is judged before the data", CraftEncryptedFile(prefix, "x/y", std::string(1, '\0') + noCodes, check), 22, "extension"},
        // The stream still ends with the right check pair: the key was right, the name part is damaged.
        {"extension without its end", CraftEncryptedFile(prefix, std::string(300, 'e'), "", check), 22, "extension"},
        {"extension without its end, check pair wrong", CraftEncryptedFile(prefix, std::string(300, 'e'), "", "zz"), 23, ""},
        {"prefix longer than the file", CraftEncryptedFile(MakePrefix(200).substr(0, 100), "", "", ""), 23, ""},
        {"check pair does not match", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + HuffmanEncodeString(content), "zz"), 23, ""},
        {"nothing after the extension", CraftEncryptedFile(prefix, "txt", std::string(1, '\0') + "H", ""), 22, "too short"},
    };
    // For 22 the detail must contain the case's word, and the message must be that detail wrapped
    // as "File error: ... (Error 22)".
    for (const auto& c : cases) {
        ExpectFailure(c.file, kKey, kPcc, {c.number}, c.what);
        if (c.number == 22) {
            EXPECT_NE(ErrorDetail.find(c.detail), std::string::npos) << c.what << ": " << ErrorDetail;
            EXPECT_EQ(ErrorMessage, "File error: " + ErrorDetail + " (Error 22)");
        }
    }
    // The "x/../../escape" extension must not have created a file outside the test folder.
    EXPECT_FALSE(testing::Exists(dir_ + "/../escape"));
}

TEST_F(DecryptFailureTest, HandMadeFilesThatAreValid) {
    // Short prefixes and stored blocks are legal for a reader, even if our writer
    // makes neither.
    const std::string content = "stored as it is";
    // A 32-byte prefix, an empty extension and a stored HE0 block holding the text as it is.
    const std::string prefix = MakePrefix(32);
    WriteBytes(Path("in.exe"), CraftEncryptedFile(prefix, "", std::string(1, '\0') + "HE0\r" + content, CheckPairOf(prefix)));
    // The target out.exe loses its .exe, and the empty stored extension adds nothing, which gives
    // out.
    EXPECT_EQ(CryptFile(Path("in.exe"), Path("out.exe"), kKey, kPcc), Path("out"));
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    EXPECT_EQ(ReadBytes(Path("out")), content);
}

// Cancels arrive through the poll hook, as the window's Cancel button delivers them.
class FileCancelTest : public FileErrorTest {
protected:
    // Cancels at the first poll for which `when` says yes; counts the polls.
    void CancelWhen(std::function<bool(int poll)> when) {
        // The poll count restarts with every call. The hook captures this and a copy of when, and
        // sets CancelRequested at the first poll that when accepts.
        polls_ = 0;
        StatusHooks hooks;
        hooks.processEvents = [this, when] {
            if (when(++polls_)) CancelRequested = -1;
        };
        SetStatusHooks(hooks);
    }
    int polls_ = 0;
};

TEST_F(FileCancelTest, CancellingEncryptionWritesNothing) {
    const std::string content = MixedBytes(3000000, 5);
    WriteBytes(Path("a.txt"), content);
    // a.exe.keep sits beside the name a.exe that in-place output would take, and a cancel must
    // leave it alone as well.
    WriteBytes(Path("a.exe.keep"), "");  // an unrelated neighbour
    const auto before = Names();
    struct Case {
        const char* what;
        std::function<bool(int)> when;
    };
    // Three moments: the first poll, the first poll after progress passes the end of the counting
    // band, and the first poll at 100 percent.
    const Case cases[] = {
        {"while counting", [](int poll) { return poll == 1; }},
        {"while coding and enciphering",
         [this](int) { return LastProgress > bands::kFileCounting.to; }},
        // The whole output is written by then, but not yet in place.
        {"at the last poll point", [this](int) { return LastProgress >= 100; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CancelWhen(c.when);
        EXPECT_EQ(CryptFile(Path("a.txt"), Path("a.txt"), kKey, kPcc), Path("a.txt"));
        // Every moment gives Error 11 with the same message, and leaves the names and the source
        // bytes unchanged.
        EXPECT_EQ(ErrorNumber, 11);
        EXPECT_EQ(ErrorMessage, "Encoding has been aborted by user");
        EXPECT_EQ(Names(), before);
        EXPECT_TRUE(ReadBytes(Path("a.txt")) == content);
    }
}

TEST_F(FileCancelTest, CancellingDecryptionWritesNothing) {
    const std::string content = MixedBytes(3000000, 6);
    WriteBytes(Path("a.txt"), content);
    // Encrypted in place, and that file is then both source and target of every cancelled
    // decryption.
    const std::string encrypted = CryptFile(Path("a.txt"), Path("a.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    const std::string file = ReadBytes(encrypted);
    const auto before = Names();
    struct Case {
        const char* what;
        std::function<bool(int)> when;
    };
    const Case cases[] = {
        {"at the first poll point", [](int poll) { return poll == 1; }},
        {"half-way", [this](int) { return LastProgress >= 50; }},
        // Everything is decoded and written by then, but not yet in place.
        {"at the last poll point", [this](int) { return LastProgress >= 100; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CancelWhen(c.when);
        EXPECT_EQ(CryptFile(encrypted, encrypted, kKey, kPcc), encrypted);
        // A cancelled decryption reports 21, where a cancelled encryption reports 11.
        EXPECT_EQ(ErrorNumber, 21);
        EXPECT_EQ(ErrorMessage, "Decoding has been aborted by user");
        EXPECT_EQ(Names(), before);
        EXPECT_TRUE(ReadBytes(encrypted) == file);
    }
}

TEST_F(FileCancelTest, TheBarRisesSteadilyBothWaysAndEndsCleared) {
    std::vector<float> drawn;
    StatusHooks hooks;
    // Records every value handed to the bar, in order.
    hooks.drawProgress = [&](float p) { drawn.push_back(p); };
    SetStatusHooks(hooks);
    // Several pieces of the pipeline, so that the bar has steps to show.
    WriteBytes(Path("a.txt"), MixedBytes(6000000, 7));
    const std::string encrypted = CryptFile(Path("a.txt"), Path("b"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0);
    const std::vector<float> encrypting = drawn;
    drawn.clear();
    CryptFile(encrypted, Path("c"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0);
    // Each list must have at least four draws and end with 100 then 0, the bar cleared. Between
    // the first draw and the 100 it must never fall or rise by more than 30. The last drop to 0 is
    // outside the loop.
    for (const auto& bar : {encrypting, drawn}) {
        ASSERT_GE(bar.size(), 4u);
        EXPECT_EQ(bar.back(), 0.0f);
        EXPECT_EQ(bar[bar.size() - 2], 100.0f);
        // From start to end without a leap: every piece moves it a little.
        for (size_t i = 1; i + 1 < bar.size(); ++i) {
            EXPECT_GE(bar[i], bar[i - 1]);
            EXPECT_LE(bar[i] - bar[i - 1], 30.0f) << "step " << i;
        }
    }
}

}  // namespace
}  // namespace cryptor
