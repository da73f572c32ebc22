// The writer behind every output file: all or nothing at the final name.

#include <sys/stat.h>

#include "core/safe_file_writer.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using SafeFileWriterTest = testing::FileFlowTest;

// Create takes the final path and the mode. Nothing appears at the final name until Commit puts
// the whole file there.
TEST_F(SafeFileWriterTest, CommitPutsTheWholeFileInPlaceWithItsMode) {
    const std::string target = Path("out.bin");
    SafeFileWriter writer;
    ASSERT_TRUE(writer.Create(target, 0640)) << writer.Error();
    ASSERT_TRUE(writer.Write("abc", 3));
    // A zero-length write succeeds and adds nothing.
    ASSERT_TRUE(writer.Write("", 0));
    ASSERT_TRUE(writer.Write("def", 3));
    // Nothing at the final name until the commit.
    EXPECT_FALSE(testing::Exists(target));
    // Commit is given no replace callback; the target does not exist here.
    ASSERT_TRUE(writer.Commit(nullptr)) << writer.Error();
    EXPECT_EQ(ReadBytes(target), "abcdef");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the final name remains; no temporary file is left in the folder.
    EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});
}

TEST_F(SafeFileWriterTest, AnExistingFileIsReplacedOnlyWhenAllowed) {
    const std::string target = Path("out.bin");
    for (const bool allow : {false, true}) {
        WriteBytes(target, "old");
        int asked = 0;
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Create(target, 0600));
        ASSERT_TRUE(writer.Write("new", 3));
        // The callback is asked once because out.bin already exists, and its answer decides
        // whether Commit replaces it.
        const bool committed = writer.Commit([&] {
            ++asked;
            return allow;
        });
        EXPECT_EQ(committed, allow);
        // NotReplaced is true after the refusal and false after the replace.
        EXPECT_EQ(writer.NotReplaced(), !allow);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ReadBytes(target), allow ? "new" : "old");
        // In both cases the temporary file is gone and only out.bin remains.
        EXPECT_EQ(Names(), std::set<std::string>{"out.bin"}) << "allow " << allow;
    }
}

TEST_F(SafeFileWriterTest, FailuresKeepTheEarlierFileAndLeaveNoTemporary) {
    const std::string target = Path("out.bin");
    const std::string payload(100000, 'n');
    struct Case {
        const char* what;
        testing::WriteFault fault;
        bool writeFails;
    };
    // The byte count is where writing fails. At payload.size() - 1, the single 100000-byte write
    // fails on its last byte. The rename case lets every write through and fails at Commit.
    const Case cases[] = {
        {"disk full at once", {0, ENOSPC, false}, true},
        {"disk full midway", {4096, ENOSPC, false}, true},
        {"I/O error one byte short", {payload.size() - 1, EIO, false}, true},
        {"rename refused", {UINT64_MAX, EACCES, true}, false},
    };
    for (const auto& c : cases) {
        WriteBytes(target, "earlier output");
        {
            testing::FaultyFileWriter writer(c.fault);
            ASSERT_TRUE(writer.Create(target, 0600));
            const bool wrote = writer.Write(payload.data(), payload.size());
            EXPECT_EQ(wrote, !c.writeFails) << c.what;
            if (wrote) {
                EXPECT_FALSE(writer.Commit([] { return true; })) << c.what;
            }
            // Write and rename failures alike leave the errno text in Error.
            EXPECT_NE(writer.Error().find(std::strerror(c.fault.error)), std::string::npos) << writer.Error();
        }
        EXPECT_EQ(ReadBytes(target), "earlier output") << c.what;
        EXPECT_EQ(Names(), std::set<std::string>{"out.bin"}) << c.what;
    }
}

TEST_F(SafeFileWriterTest, AMissingFolderIsAClearFailure) {
    SafeFileWriter writer;
    // Create itself fails when the folder is missing, before any byte is written.
    EXPECT_FALSE(writer.Create(Path("no/such/folder/out"), 0600));
    EXPECT_NE(writer.Error().find("No such file or directory"), std::string::npos) << writer.Error();
}

}  // namespace
}  // namespace cryptor
