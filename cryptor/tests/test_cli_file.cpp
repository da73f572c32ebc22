// `cryptor --file` end to end: the real program on real files, as a script would run it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::WriteBytes;

// The program sits beside the test executables in the build's bin folder.
std::string ProgramPath() {
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "cryptor";
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CliFileTest : public testing::FileFlowTest {
protected:
    void SetUp() override {
        FileFlowTest::SetUp();
        program_ = ProgramPath();
        if (::access(program_.c_str(), X_OK) != 0) GTEST_SKIP() << "the cryptor program is not built";
        WriteBytes(Path("key"), "a key for scripts\n");
        WriteBytes(Path("wrong"), "another key entirely\n");
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Runs `cryptor --file ARGS... --key-file KEY` inside the test folder.
    Run File(const std::vector<std::string>& args, const std::string& keyFile = "key") {
        std::string cmd = "cd " + Quote(dir_) + " && env -u CORVANE_KEY " + Quote(program_) + " --file";
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " --key-file " + Quote(keyFile) + " </dev/null >.out 2>.err";
        const int raw = std::system(cmd.c_str());
        Run r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(Path(".out")), ReadBytes(Path(".err"))};
        std::filesystem::remove(Path(".out"));
        std::filesystem::remove(Path(".err"));
        return r;
    }

    std::string program_;
};

TEST_F(CliFileTest, InPlaceByDefaultAndPrintsTheOutput) {
    WriteBytes(Path("Diary.TXT"), "dear diary\n");
    auto r = File({"Diary.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Diary.exe\n");
    EXPECT_FALSE(Exists(Path("Diary.TXT")));

    r = File({"Diary.exe", Path("copy")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("copy.txt") + "\n");
    EXPECT_EQ(ReadBytes(Path("copy.txt")), "dear diary\n");
    EXPECT_TRUE(Exists(Path("Diary.exe")));
}

TEST_F(CliFileTest, NeverReplacesAnotherFileWithoutForce) {
    WriteBytes(Path("a.txt"), "new");
    WriteBytes(Path("b.exe"), "keep me");
    auto r = File({"a.txt", "b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(Path("b.exe")), "keep me");
    EXPECT_TRUE(Exists(Path("a.txt")));

    r = File({"a.txt", "b.txt", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "b.exe\n");
    EXPECT_EQ(ClassifyFile(Path("b.exe")), 1);
}

TEST_F(CliFileTest, FailuresGoToStandardErrorWithStatusOne) {
    WriteBytes(Path("plan.md"), "the plan");
    ASSERT_EQ(File({"plan.md"}).status, 0);
    const std::string sealed = ReadBytes(Path("plan.exe"));
    struct Case {
        std::vector<std::string> args;
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        // The check pair decides, whatever the wrong key made of the name part.
        {{"plan.exe"}, "wrong", "Failed decoding the file (Error 23)\ncryptor: The key or the PCC is not the one"},
        {{"missing.txt"}, "key", "Source file not found (Error 4)"},
        {{"plan.exe", ""}, "key", "no target file name was given"},
    };
    for (const auto& c : cases) {
        const auto r = File(c.args, c.key);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ReadBytes(Path("plan.exe")) == sealed);
    EXPECT_FALSE(Exists(Path("plan.md")));
}

TEST_F(CliFileTest, DamagedEncryptedFilesAreCalledThat) {
    WriteBytes(Path("plan.md"), std::string(4000, 'x') + "the plan");
    ASSERT_EQ(File({"plan.md"}).status, 0);
    const std::string sealed = ReadBytes(Path("plan.exe"));
    // Cut short: the version line is there, the rest does not parse.
    WriteBytes(Path("short.exe"), sealed.substr(0, FileVersion.size()));
    auto r = File({"short.exe", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("short.exe looks like a damaged encrypted file"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("out")));
    // A plain file that fails for another reason is not called damaged.
    r = File({"missing.txt"});
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
}

// The bar goes to standard error only when that is a terminal, and not with --quiet.
TEST_F(CliFileTest, ProgressBarOnlyOnATerminal) {
    WriteBytes(Path("big.txt"), std::string(3 << 20, 'a') + "end");
    auto r = File({"big.txt", "piped"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the program a terminal";
    const auto onTerminal = [&](const std::string& extra) {
        const std::string inner = "env -u CORVANE_KEY " + Quote(program_) + " --file big.txt " + extra +
                                  " --key-file key 2>&1 >/dev/null";
        const std::string cmd = "cd " + Quote(dir_) + " && /usr/bin/script -qefc " + Quote(inner) +
                                " /dev/null </dev/null >.tty 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        const std::string shown = ReadBytes(Path(".tty"));
        std::filesystem::remove(Path(".tty"));
        return shown;
    };
    const std::string shown = onTerminal("terminal");
    EXPECT_NE(shown.find("] 100 %"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB of 3.1 MB"), std::string::npos) << shown;
    EXPECT_EQ(onTerminal("quiet --quiet").find('['), std::string::npos);
}

// Files are streamed: the program's peak memory stays far below the file's
// size, both ways (the limit the program promises is 64 MiB for any size).
// The test itself holds no more than a piece at a time, since a child starts
// out with its parent's memory counted.
TEST_F(CliFileTest, MemoryStaysBoundedWhateverTheFileSize) {
    constexpr int kPieces = 80;  // of 1 MiB
    {
        std::ofstream out(Path("big.bin"), std::ios::binary);
        for (int i = 0; i < kPieces; ++i) out << testing::MixedBytes(size_t{1} << 20, 100 + i);
        ASSERT_TRUE(out.good());
    }
    auto r = File({"big.bin", "sealed"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = File({"sealed.exe", "back"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream back(Path("back.bin"), std::ios::binary);
    std::string piece(size_t{1} << 20, '\0');
    for (int i = 0; i < kPieces; ++i) {
        back.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        ASSERT_TRUE(piece == testing::MixedBytes(size_t{1} << 20, 100 + i)) << "piece " << i;
    }
    EXPECT_EQ(back.peek(), std::char_traits<char>::eof());
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // ru_maxrss is in KiB: the largest of every program this test process ran.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at the peak";
}

}  // namespace
}  // namespace cryptor
