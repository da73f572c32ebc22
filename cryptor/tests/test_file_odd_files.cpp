// Odd things on disk, tried as a user would: FIFOs, devices, folders and
// symbolic links as sources or at the output name, hostile stored names,
// owners, and a cancel that comes too late.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>

#include "core/file_paths.h"
#include "core/huffman.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::CheckPairOf;
using testing::CraftEncryptedFile;
using testing::kKey;
using testing::kPcc;
using testing::MakePrefix;
using testing::MixedBytes;
using testing::ReadBytes;
using testing::WriteBytes;
using OddFileTest = testing::FileFlowTest;

// Uses lstat, so a symbolic link reports itself rather than its target. A missing path gives 0.
mode_t KindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_F(OddFileTest, SourcesThatAreNoRegularFilesAreRefusedAtOnce) {
    // The three sources are a FIFO with no writer, a folder named like a text file, and a
    // character device.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder.txt"));
    const auto before = Names();
    for (const std::string& source : {Path("pipe"), Path("folder.txt"), std::string("/dev/null")}) {
        SCOPED_TRACE(source);
        const auto start = std::chrono::steady_clock::now();
        // Nobody writes to the FIFO: opening it to read would wait forever.
        EXPECT_EQ(CryptFile(source, Path("out"), kKey, kPcc), source);
        // The five-second bound catches a run that is stuck opening the FIFO.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(ErrorNumber, 12);
        // The refusal names the source before any output is made, so the folder listing stays as
        // it was.
        EXPECT_EQ(ErrorDetail, source + " is not a regular file");
        EXPECT_EQ(Names(), before);
    }
}

TEST_F(OddFileTest, AFolderAsTargetIsRefusedWithoutAWriteBesideIt) {
    WriteBytes(Path("a.txt"), "some text");
    std::filesystem::create_directory(Path("dir"));
    const auto before = Names();
    // The target dir names a folder. The refusal comes before any temporary file is made beside it
    // or inside it.
    EXPECT_EQ(CryptFile(Path("a.txt"), Path("dir"), kKey, kPcc), Path("a.txt"));
    EXPECT_EQ(ErrorNumber, 12);
    EXPECT_EQ(ErrorDetail, "the target " + Path("dir") + " names a folder, not a file");
    EXPECT_EQ(Names(), before);
    // Nothing was written inside the folder either.
    EXPECT_TRUE(std::filesystem::is_empty(Path("dir")));
}

TEST_F(OddFileTest, OnlyARegularFileIsEverReplacedEvenWhenTheUserSaysYes) {
    // Each output name below is taken by something other than a regular file: a FIFO, a symbolic
    // link to real, a folder and, where allowed, a character device.
    SetReplaceConfirmation([](const std::string&) { return true; });  // as --force does
    WriteBytes(Path("real"), "the real file");
    ASSERT_EQ(::mkfifo(Path("a.exe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(Path("real").c_str(), Path("b.exe").c_str()), 0);
    std::filesystem::create_directory(Path("c.exe"));
    // Making a device node needs privileges. Without them the d case is skipped.
    const bool haveDevice = ::mknod(Path("d.exe").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    for (const char* name : {"a", "b", "c", "d"}) {
        if (*name == 'd' && !haveDevice) continue;  // no rights to make a device node here
        SCOPED_TRACE(name);
        const std::string source = Path(std::string(name) + ".txt");
        const std::string output = Path(std::string(name) + ".exe");
        WriteBytes(source, "plain");
        // The kind is read with lstat before the run, so the check below sees whether the link or
        // node itself was replaced.
        const mode_t kind = KindOf(output);
        const auto before = Names();
        // Encrypting x.txt in place targets x.exe, the odd object set up for that letter.
        EXPECT_EQ(CryptFile(source, source, kKey, kPcc), source);
        EXPECT_EQ(ErrorNumber, 12);
        EXPECT_EQ(ErrorDetail, output + " is not a regular file and was not replaced");
        EXPECT_EQ(KindOf(output), kind);
        EXPECT_EQ(Names(), before) << "the source stays, and no temporary file is left";
    }
    // The link b.exe was not followed: its target keeps its content.
    EXPECT_EQ(ReadBytes(Path("real")), "the real file");
}

TEST_F(OddFileTest, DecryptingOntoDevNullLeavesTheDevice) {
    // Without root, the rename could not replace /dev/null anyway, so the refusal would not be
    // shown to come from the regular-file check.
    if (::geteuid() != 0) GTEST_SKIP() << "only root could replace /dev/null";
    SetReplaceConfirmation([](const std::string&) { return true; });
    WriteBytes(Path("noext"), "bytes for nowhere");
    const std::string encrypted = CryptFile(Path("noext"), Path("noext"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    // The source had no extension, so the decrypted output name is /dev/null itself. The hook's
    // yes still does not let it through.
    EXPECT_EQ(CryptFile(encrypted, "/dev/null", kKey, kPcc), encrypted);
    EXPECT_EQ(ErrorNumber, 22);
    EXPECT_EQ(ErrorDetail, "/dev/null is not a regular file and was not replaced");
    EXPECT_EQ(KindOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    // The encrypted source stays after the refused run.
    EXPECT_TRUE(testing::Exists(encrypted));
}

TEST_F(OddFileTest, ASymbolicLinkIsNeverEncryptedInPlace) {
    std::filesystem::create_directory(Path("elsewhere"));
    const std::string real = Path("elsewhere/secret.txt");
    WriteBytes(real, "keep me encrypted or not at all");
    ASSERT_EQ(::symlink(real.c_str(), Path("link.txt").c_str()), 0);
    const auto before = Names();
    // In place, the output would replace the link rather than its file, so the run refuses and
    // names the link's target in the message.
    EXPECT_EQ(CryptFile(Path("link.txt"), Path("link.txt"), kKey, kPcc), Path("link.txt"));
    EXPECT_EQ(ErrorNumber, 12);
    EXPECT_NE(ErrorDetail.find("is a symbolic link to " + real), std::string::npos) << ErrorDetail;
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(KindOf(Path("link.txt")), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(ReadBytes(real), "keep me encrypted or not at all");

    // With a target of its own the link is read like its file.
    const std::string encrypted = CryptFile(Path("link.txt"), Path("copy.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    EXPECT_EQ(encrypted, Path("copy.exe"));
    EXPECT_EQ(KindOf(Path("link.txt")), static_cast<mode_t>(S_IFLNK));
}

TEST_F(OddFileTest, StoredExtensionsWithControlCharactersAreRefused) {
    // The prefix is valid and the check pair matches it, so only the stored extension can cause
    // the refusal.
    const std::string prefix = MakePrefix(40);
    const std::string payload = HuffmanEncodeString("content");
    // Each extension holds at least one control character.
    for (const std::string& extension : {std::string("txt\nrm"), std::string("a\tb"),
                                         std::string("\x1B[31m"), std::string("x\x7F")}) {
        SCOPED_TRACE(extension);
        // The extension is written with its terminating zero byte, the way the stored name field
        // ends.
        WriteBytes(Path("in.exe"),
                   CraftEncryptedFile(prefix, extension + '\0', payload, CheckPairOf(prefix)));
        const auto before = Names();
        EXPECT_EQ(CryptFile(Path("in.exe"), Path("out"), kKey, kPcc), Path("in.exe"));
        EXPECT_EQ(ErrorNumber, 22);
        EXPECT_EQ(ErrorDetail, "the stored file name extension is not a valid name");
        // The run stops before any output is created.
        EXPECT_EQ(Names(), before);
    }
}

TEST_F(OddFileTest, OutputsKeepTheSourcesOwnerAndGroup) {
    // Giving a file to another owner needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
    WriteBytes(Path("a.txt"), MixedBytes(30000, 3));
    ASSERT_EQ(::chown(Path("a.txt").c_str(), 1234, 5678), 0);
    const std::string encrypted = CryptFile(Path("a.txt"), Path("a.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    // Decrypting to the separate target b checks the owner on a decrypted output as well as on the
    // in-place encrypted one.
    const std::string decrypted = CryptFile(encrypted, Path("b"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    for (const std::string& path : {encrypted, decrypted}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u) << path;
        EXPECT_EQ(st.st_gid, 5678u) << path;
    }
}

TEST_F(OddFileTest, ACancelDuringTheFinalStepsComesTooLate) {
    // The replace question is asked while the output is being put in place;
    // a cancel there finds the work done.
    WriteBytes(Path("a.txt"), "plain");
    WriteBytes(Path("b.exe"), "an earlier output");
    OperationContext& context = Begin();
    // The hook runs while the output is being put in place. Requesting a cancel there and
    // answering yes lets the work finish anyway.
    context.confirmReplace = [&context](const std::string&) {
        context.cancel.Request();
        return true;
    };
    const Outcome outcome = cryptor::CryptFile(Path("a.txt"), Path("b.txt"), kKey, kPcc, context);
    EXPECT_EQ(outcome.number, 0) << outcome.message;
    // Success and cancelTooLate are reported together, and the replaced b.exe is not undone.
    EXPECT_TRUE(outcome.cancelTooLate);
    EXPECT_EQ(outcome.output, Path("b.exe"));
    // outputSize matches the size of the file actually at b.exe.
    EXPECT_EQ(outcome.outputSize, ReadBytes(Path("b.exe")).size());
    EXPECT_EQ(ClassifyFile(Path("b.exe")), 1);
}

// A prefix whose length byte is 0 is no prefix at all: the reader takes the
// name part from that same byte, deciphering it a second time. Our writer never
// makes such files; readers of the format must still agree on them.
TEST_F(OddFileTest, APrefixOfLengthZeroIsReadAsTheFormatSays) {
    const std::string payload = HuffmanEncodeString("no prefix at all");
    // Tries up to 64 keys, looking for one whose second reading of the first byte is a lowercase
    // letter, so the resulting extension is a valid name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string key = "zero prefix key " + std::to_string(attempt);
        Cipher cipher;
        cipher.CipherInit(ToByteText(key), ToByteText(kPcc));
        std::string file(FileVersion);
        // Enciphering 0 gives the length byte. Deciphering that same byte on the same cipher gives
        // the name character the reader sees, and keeps this cipher in step with the reader's two
        // uses of the byte.
        const uint8_t first = cipher.EncryptByte(0);  // deciphers to 0 ...
        const uint8_t again = cipher.DecryptByte(first);  // ... and then to this
        if (again < 'a' || again > 'z') continue;
        file.push_back(static_cast<char>(first));
        // A zero ends the one-letter name. The payload and two zero bytes follow, enciphered from
        // the state reached after those two steps.
        for (char c : std::string(1, '\0') + payload + std::string(2, '\0'))
            file.push_back(static_cast<char>(cipher.EncryptByte(static_cast<uint8_t>(c))));
        WriteBytes(Path("in.exe"), file);
        // The decrypted name is the target out with the deciphered letter as its extension.
        EXPECT_EQ(CryptFile(Path("in.exe"), Path("out"), key, kPcc), Path("out.") + static_cast<char>(again));
        ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
        EXPECT_EQ(ReadBytes(Path("out.") + static_cast<char>(again)), "no prefix at all");
        // One working key is enough.
        return;
    }
    // Reached only when none of the 64 keys gave a letter.
    FAIL() << "no key gave a letter";
}

}  // namespace
}  // namespace cryptor
