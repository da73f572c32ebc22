// Splitting file names into base and extension, and what counts as an existing file.

#include <sys/stat.h>
#include <unistd.h>

#include "core/file_paths.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

struct SplitCase {
    const char* path;
    const char* extension;
    const char* withoutExtension;
};

TEST(FilePaths, ExtensionAndBaseLookAtTheFileNameOnly) {
    const SplitCase cases[] = {
        {"/home/u/report.txt", "txt", "/home/u/report"},
        {"/home/u/Report.TXT", "txt", "/home/u/Report"},
        {"notes.tar.gz", "gz", "notes.tar"},
        {"README", "", "README"},
        // A dot in a folder name is not an extension of a name without one.
        {"/data/v1.2/README", "", "/data/v1.2/README"},
        {"/data/v1.2/a.Md", "md", "/data/v1.2/a"},
        {"./file", "", "./file"},
        // A trailing dot: no extension, and the dot goes.
        {"/tmp/name.", "", "/tmp/name"},
        // Leading dots belong to the name, so hidden files keep their names.
        {"/home/u/.profile", "", "/home/u/.profile"},
        {"/home/u/.config.JSON", "json", "/home/u/.config"},
        {"/home/u/..", "", "/home/u/.."},
        {"/home/u/", "", "/home/u/"},
        {"", "", ""},
        // Capitals of every script are lowered: Windows-1252 ones, Cyrillic
        // (\u0416 \u0414), Greek (\u03A3 \u03A9), Armenian (\u0531), and a
        // letter outside the first 64K (Deseret \U00010400).
        {"/x/Photo.\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "/x/Photo"},
        {"/x/a.\xC5\x92\xC5\xA0\xC5\xB8", "\xC5\x93\xC5\xA1\xC3\xBF", "/x/a"},
        {"/x/a.\xD0\x96\xD0\x94", "\xD0\xB6\xD0\xB4", "/x/a"},
        {"/x/a.\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89", "/x/a"},
        {"/x/a.\xD4\xB1", "\xD5\xA1", "/x/a"},
        {"/x/a.\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "/x/a"},
        // Already small letters, digits and CJK stay as they are.
        {"/x/a.\xE4\xB8\xAD" "7\xCF\x89", "\xE4\xB8\xAD" "7\xCF\x89", "/x/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(PathWithoutExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(FilePaths, LowerCaseKeepsInvalidUtf8Bytes) {
    EXPECT_EQ(LowerCaseName("AB\xC3"), "ab\xC3");
    EXPECT_EQ(LowerCaseName("\xFF" "Q"), "\xFF" "q");
}

TEST(FilePaths, FolderAndNameParts) {
    EXPECT_EQ(PathFolder("/a/b.c"), "/a/");
    EXPECT_EQ(PathFolder("b.c"), "./");
    EXPECT_EQ(PathFileName("/a/b.c"), "b.c");
    EXPECT_EQ(PathFileName("/a/"), "");
}

using FileExistsTest = testing::FileFlowTest;

TEST_F(FileExistsTest, OnlyReadableRegularFilesExist) {
    testing::WriteBytes(Path("plain"), "x");
    testing::WriteBytes(Path("empty"), "");
    ASSERT_EQ(::symlink(Path("plain").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(::symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);

    EXPECT_TRUE(FileExists(Path("plain")));
    EXPECT_TRUE(FileExists(Path("empty")));
    EXPECT_TRUE(FileExists(Path("link")));
    EXPECT_FALSE(FileExists(Path("dangling")));
    EXPECT_FALSE(FileExists(Path("gone")));
    EXPECT_FALSE(FileExists(Path("folder")));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace cryptor
