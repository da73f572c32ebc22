// What the file flow promises about the disk: the source and any earlier
// output survive every failure, existing files are replaced only when the
// user agrees, and odd targets are refused instead of guessed at.

#include <sys/mount.h>
#include <sys/stat.h>

#include "core/file_paths.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::Exists;
using testing::kKey;
using testing::kPcc;
using testing::MixedBytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::StatusHooks;
using testing::WriteFault;
using FileSafetyTest = testing::FileFlowTest;

TEST_F(FileSafetyTest, AFailingWriteKeepsSourceAndEarlierOutput) {
    const std::string plain = MixedBytes(50000, 11);
    WriteBytes(Path("doc.txt"), plain);
    // Made before any fault is set, this encrypted copy is the source for each decrypting run
    // below. CryptFile returns the output path on success and the source path on failure, and the
    // checks compare against both.
    const std::string encrypted = CryptFile(Path("doc.txt"), Path("sealed.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    const std::string sealed = ReadBytes(encrypted);
    // Every replacement is agreed to, so each failure below comes from the injected fault alone
    // and not from a refused question.
    SetReplaceConfirmation([](const std::string&) { return true; });

    struct Case {
        const char* what;
        WriteFault fault;
    };
    // Going by the labels, the first member is the byte count at which writing fails (UINT64_MAX
    // lets every write through), the second is the errno reported, and the last flag makes the
    // final rename fail instead.
    const Case cases[] = {
        {"disk full before the first byte", {0, ENOSPC, false}},
        {"disk full after 1000 bytes", {1000, ENOSPC, false}},
        {"I/O error late in the file", {25000, EIO, false}},
        {"rename refused", {UINT64_MAX, EACCES, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Encrypting in place over an earlier encrypted copy of the same name.
        WriteBytes(Path("doc.exe"), "earlier encrypted copy");
        // The snapshot is taken after doc.exe is rewritten, so equality below means the failed run
        // left no temporary file and no new name.
        const auto before = Names();
        SetWriteFaultForTesting(c.fault);
        // In place, the output name is doc.exe, so this run would replace the earlier copy written
        // just above.
        EXPECT_EQ(CryptFile(Path("doc.txt"), Path("doc.txt"), kKey, kPcc), Path("doc.txt"));
        EXPECT_EQ(ErrorNumber, 12);
        EXPECT_NE(ErrorDetail.find(std::strerror(c.fault.error)), std::string::npos) << ErrorDetail;
        EXPECT_EQ(ErrorMessage, "File error: " + ErrorDetail + " (Error 12)");
        // Comparing with == keeps a failure from printing both 50000-byte buffers.
        EXPECT_TRUE(ReadBytes(Path("doc.txt")) == plain);
        EXPECT_EQ(ReadBytes(Path("doc.exe")), "earlier encrypted copy");
        EXPECT_EQ(Names(), before);

        // Decrypting in place over an earlier plain file of the output name.
        WriteBytes(Path("sealed.txt"), "earlier plain copy");
        // The fault is still installed, so the decrypting run meets the same failure. Its output
        // name, sealed.txt, holds the earlier plain copy written just above.
        EXPECT_EQ(CryptFile(encrypted, encrypted, kKey, kPcc), encrypted);
        EXPECT_EQ(ErrorNumber, 22);
        EXPECT_EQ(ErrorMessage, "File error: " + ErrorDetail + " (Error 22)");
        EXPECT_TRUE(ReadBytes(encrypted) == sealed);
        EXPECT_EQ(ReadBytes(Path("sealed.txt")), "earlier plain copy");
        // The fault is cleared after both runs of a case, so the next case starts with only its
        // own fault.
        ClearWriteFaultForTesting();
    }
}

TEST_F(FileSafetyTest, ARealFullDiskKeepsEverything) {
    // A 64 KiB file system: the encrypted copy of a 200 KB noise file cannot fit.
    const std::string mnt = Path("small");
    std::filesystem::create_directory(mnt);
    // Mounting needs privileges the test may lack. Without them the test is skipped, and the
    // message points to the injected-fault test above.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                     << "); the fault seam covers this path";
    // The destructor unmounts on every way out of the body, so the mount does not outlive the test
    // whichever check fails.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{mnt};
    const std::string plain = MixedBytes(40000, 12).substr(0, 40000);
    std::string noise(200000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteBytes(mnt + "/small.txt", plain);
    // The source lives outside, the output must go inside.
    WriteBytes(Path("big.bin"), noise);
    // The output name inside the mount is big.exe. This earlier file must come through the ENOSPC
    // failure unchanged.
    WriteBytes(mnt + "/big.exe", "earlier");
    SetReplaceConfirmation([](const std::string&) { return true; });
    const auto before = Names(mnt);
    // The source is outside the mount and the target inside, so the failure happens while writing
    // into the mount. The returned source path marks the failure.
    EXPECT_EQ(CryptFile(Path("big.bin"), mnt + "/big.bin", kKey, kPcc), Path("big.bin"));
    EXPECT_EQ(ErrorNumber, 12);
    EXPECT_NE(ErrorDetail.find(std::strerror(ENOSPC)), std::string::npos) << ErrorDetail;
    EXPECT_EQ(Names(mnt), before);
    EXPECT_EQ(ReadBytes(mnt + "/big.exe"), "earlier");
    EXPECT_TRUE(ReadBytes(Path("big.bin")) == noise);
    // In place on the full disk: the source must survive too.
    WriteBytes(mnt + "/filler", std::string(60000 - plain.size(), 'f'));
    EXPECT_EQ(CryptFile(mnt + "/small.txt", mnt + "/small.txt", kKey, kPcc), mnt + "/small.txt");
    EXPECT_EQ(ErrorNumber, 12);
    // After the failed in-place run, the source must still hold its original bytes.
    EXPECT_TRUE(ReadBytes(mnt + "/small.txt") == plain);
}

TEST_F(FileSafetyTest, ExistingFilesAreReplacedOnlyWhenConfirmed) {
    WriteBytes(Path("a.txt"), "new content");
    struct Case {
        const char* what;
        bool hook;
        bool answer;
        bool replaced;
    };
    const Case cases[] = {
        {"no hook: never replaced", false, false, false},
        {"the user says no", true, false, false},
        {"the user says yes", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // b.exe is rewritten in each case, so a replace in an earlier case does not carry over.
        WriteBytes(Path("b.exe"), "someone else's file");
        std::vector<std::string> asked;
        if (c.hook)
            SetReplaceConfirmation([&](const std::string& path) {
                asked.push_back(path);
                return c.answer;
            });
        else
            SetReplaceConfirmation(nullptr);
        const std::string result = CryptFile(Path("a.txt"), Path("b.txt"), kKey, kPcc);
        // The question names the output path b.exe (the target b.txt with .exe for its extension).
        // It is asked exactly once when a hook is set, and never without one.
        EXPECT_EQ(asked, c.hook ? std::vector<std::string>{Path("b.exe")} : std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(Path("a.txt")), "new content");
        // The run is not in place, so the source a.txt stays beside the output, and no temporary
        // name remains in any case.
        EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.exe"}));
        if (c.replaced) {
            EXPECT_EQ(ErrorNumber, 0) << ErrorMessage;
            EXPECT_EQ(result, Path("b.exe"));
            EXPECT_EQ(ClassifyFile(Path("b.exe")), 1);
        } else {
            EXPECT_EQ(ErrorNumber, 12);
            EXPECT_NE(ErrorDetail.find("already exists"), std::string::npos) << ErrorDetail;
            // On refusal, CryptFile returns the source path and reports the existing file in
            // ErrorDetail.
            EXPECT_EQ(result, Path("a.txt"));
            EXPECT_EQ(ReadBytes(Path("b.exe")), "someone else's file");
        }
    }
}

TEST_F(FileSafetyTest, DecryptingInPlaceAsksBeforeReplacingAnotherFile) {
    WriteBytes(Path("plan.txt"), "the plan");
    // Encrypting in place replaces plan.txt with the returned encrypted file. plan.txt is then
    // written anew, so it sits at the decrypted output's name.
    const std::string encrypted = CryptFile(Path("plan.txt"), Path("plan.txt"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    WriteBytes(Path("plan.txt"), "a newer plan");  // written meanwhile
    int asked = 0;
    SetReplaceConfirmation([&](const std::string&) {
        ++asked;
        return false;
    });
    // Decrypting in place would produce plan.txt again, so the hook is asked. Its refusal leaves
    // both files as they were.
    CryptFile(encrypted, encrypted, kKey, kPcc);
    EXPECT_EQ(ErrorNumber, 22);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(Path("plan.txt")), "a newer plan");
    EXPECT_TRUE(Exists(encrypted));
    // Nothing in the way: no question.
    std::filesystem::remove(Path("plan.txt"));
    // With plan.txt gone, the run completes without asking (the count stays 1). Being in place, it
    // removes the encrypted source.
    EXPECT_EQ(CryptFile(encrypted, encrypted, kKey, kPcc), Path("plan.txt"));
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(Exists(encrypted));
}

TEST_F(FileSafetyTest, UnusableTargetsAreRefusedClearly) {
    WriteBytes(Path("a.txt"), "x");
    const std::string sealedOne = Path("s.txt");
    WriteBytes(sealedOne, "y");
    // Having an encrypted source lets each kind of bad target be tried on both encrypting and
    // decrypting runs.
    const std::string encrypted = CryptFile(sealedOne, sealedOne, kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0);
    struct Case {
        std::string source;
        std::string target;
        int number;
        const char* detail;
    };
    // The cases are an empty target, a path ending in a slash, a path under a missing folder and a
    // path under a regular file. The last two carry the system's own error text in ErrorDetail.
    const Case cases[] = {
        {Path("a.txt"), "", 12, "no target file name"},
        {encrypted, "", 22, "no target file name"},
        {Path("a.txt"), dir_ + "/", 12, "names a folder"},
        {Path("a.txt"), Path("missing/x.txt"), 12, "No such file or directory"},
        {encrypted, Path("a.txt/x"), 22, "Not a directory"},
    };
    // One snapshot before the loop: no case may add or remove a name in the test folder.
    const auto before = Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(CryptFile(c.source, c.target, kKey, kPcc), c.source);
        EXPECT_EQ(ErrorNumber, c.number);
        EXPECT_NE(ErrorDetail.find(c.detail), std::string::npos) << ErrorDetail;
        EXPECT_EQ(Names(), before);
    }
}

TEST_F(FileSafetyTest, OutputsKeepTheSourcesPermissionBitsButNoSetId) {
    WriteBytes(Path("tool.sh"), "#!/bin/sh\necho hi\n");
    // 04750 sets the set-user-ID bit on top of 0750.
    ASSERT_EQ(::chmod(Path("tool.sh").c_str(), 04750), 0);
    const std::string encrypted = CryptFile(Path("tool.sh"), Path("tool.sh"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0);
    struct stat st {};
    ASSERT_EQ(::stat(encrypted.c_str(), &st), 0);
    // The permission bits survive encryption, but the set-user-ID bit is dropped.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // Changing the encrypted file's mode before decrypting shows that the decrypted output takes
    // the mode of its own source (0600), not that of the first plain file.
    ASSERT_EQ(::chmod(encrypted.c_str(), 0600), 0);
    const std::string decrypted = CryptFile(encrypted, encrypted, kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_EQ(::stat(decrypted.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace cryptor
