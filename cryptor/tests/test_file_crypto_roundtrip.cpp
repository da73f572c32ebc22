// Encrypting and decrypting real files: names, the stored extension, the
// in-place mode, the on-disk layout and a matrix of sizes.

#include <vector>

#include "core/file_paths.h"
#include "core/huffman.h"
#include "file_fixture.h"

namespace cryptor {
namespace {

using testing::DecipherLayout;
using testing::Exists;
using testing::kKey;
using testing::kPcc;
using testing::MixedBytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::StatusHooks;
using FileRoundTripTest = testing::FileFlowTest;

TEST_F(FileRoundTripTest, NamesOfOutputsAndTheInPlaceMode) {
    struct Case {
        const char* what;
        const char* folder;  // created below the test folder ("" for none)
        const char* source;
        const char* encryptTarget;   // "=" for the source itself (in-place)
        const char* encrypted;       // expected output
        const char* decryptTarget;   // "=" for the encrypted file itself
        const char* decrypted;       // expected output
    };
    // The table shows the naming rules. Encrypting replaces the target's extension with .exe, and
    // a leading dot as in .profile or a dot in a folder name is no extension. Decrypting gives the
    // target's stem with the stored extension in lower case.
    const Case cases[] = {
        {"in place, capital extension", "", "Report.TXT", "=", "Report.exe", "=", "Report.txt"},
        {"to new names", "", "a.txt", "b.dat", "b.exe", "c", "c.txt"},
        {"no extension, in place", "", "README", "=", "README.exe", "=", "README"},
        {"dot in a folder name", "v1.2", "v1.2/notes", "=", "v1.2/notes.exe", "=", "v1.2/notes"},
        {"hidden file keeps its name", "", ".profile", "=", ".profile.exe", "=", ".profile"},
        {"letter case makes another target", "", "x.bin", "X.bin", "X.exe", "y.BIN", "y.bin"},
        {"non-ASCII extension", "", "Bild.\xC3\x84PFEL", "=", "Bild.exe", "=", "Bild.\xC3\xA4pfel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.folder) std::filesystem::create_directory(Path(c.folder));
        const std::string content = MixedBytes(7000, 3) + c.what;
        const std::string source = Path(c.source);
        WriteBytes(source, content);

        const bool encryptInPlace = std::string(c.encryptTarget) == "=";
        const std::string encTarget = encryptInPlace ? source : Path(c.encryptTarget);
        const std::string encrypted = CryptFile(source, encTarget, kKey, kPcc);
        ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
        EXPECT_EQ(ErrorMessage, "");
        EXPECT_EQ(encrypted, Path(c.encrypted));
        // In-place encryption removes the source, while encrypting to another name keeps it.
        EXPECT_EQ(Exists(source), !encryptInPlace);
        // 1 means ClassifyFile sees the version head.
        EXPECT_EQ(ClassifyFile(encrypted), 1);

        const bool decryptInPlace = std::string(c.decryptTarget) == "=";
        const std::string decTarget = decryptInPlace ? encrypted : Path(c.decryptTarget);
        const std::string decrypted = CryptFile(encrypted, decTarget, kKey, kPcc);
        ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
        EXPECT_EQ(decrypted, Path(c.decrypted));
        EXPECT_EQ(Exists(encrypted), !decryptInPlace);
        EXPECT_TRUE(ReadBytes(decrypted) == content);
    }
}

TEST_F(FileRoundTripTest, OnlyTheVersionIsPlainAndTheFieldsFollowInOrder) {
    const std::string content = "Quarterly figures, quarterly figures, quarterly figures.\n";
    WriteBytes(Path("Figures.CSV"), content);
    const std::string encrypted = CryptFile(Path("Figures.CSV"), Path("out"), kKey, kPcc);
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    const std::string file = ReadBytes(encrypted);

    // The payload must match the encoder's output for the plain content byte for byte.
    std::vector<uint8_t> block(content.begin(), content.end());
    HuffmanEncode(block);
    const auto l = DecipherLayout(file);
    EXPECT_EQ(l.head, FileVersion);
    ASSERT_GE(l.prefix.size(), 32u);
    // The prefix's first byte holds the prefix's own length.
    EXPECT_EQ(static_cast<uint8_t>(l.prefix[0]), l.prefix.size());
    EXPECT_EQ(l.extension, "csv");
    EXPECT_EQ(l.payload, std::string(block.begin(), block.end()));
    EXPECT_EQ(l.checkPair, l.prefix.substr(l.prefix.size() - 2));
    // The file holds only the version, the prefix, the three letters of csv, one byte ending the
    // extension, the block and the two-byte check pair.
    EXPECT_EQ(file.size(), FileVersion.size() + l.prefix.size() + 3 + 1 + block.size() + 2);
    // No plain text leaks past the head.
    EXPECT_EQ(file.find("figures"), std::string::npos);
    EXPECT_EQ(file.find("csv"), std::string::npos);
}

TEST_F(FileRoundTripTest, EverySizeComesBackByteForByte) {
    // Around the 5000-byte poll step, a megabyte, and once a large file (the
    // whole-file path: one read, one write, no extra copies).
    const size_t sizes[] = {1, 2, 4999, 5000, 5001, size_t{1} << 20, size_t{100} << 20};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string content = MixedBytes(size, static_cast<uint32_t>(size));
        WriteBytes(Path("in.dat"), content);
        const std::string encrypted = CryptFile(Path("in.dat"), Path("enc"), kKey, kPcc);
        ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
        const std::string decrypted = CryptFile(encrypted, Path("out.dat"), kKey, kPcc);
        ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
        EXPECT_TRUE(ReadBytes(decrypted) == content);
        // Removing both files frees their names for the next size.
        std::filesystem::remove(encrypted);
        std::filesystem::remove(decrypted);
    }
}

TEST_F(FileRoundTripTest, AFileOfOneValueRoundTripsThroughAStoredBlock) {
    WriteBytes(Path("zeros.img"), std::string(12345, '\0'));
    // The PCC is empty both ways, and both steps work in place.
    const std::string encrypted = CryptFile(Path("zeros.img"), Path("zeros.img"), kKey, "");
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    // A file of one repeated byte is stored, not Huffman coded, so the deciphered payload starts
    // with HE0.
    EXPECT_EQ(DecipherLayout(ReadBytes(encrypted), kKey, "").payload.substr(0, 4), "HE0\r");
    const std::string decrypted = CryptFile(encrypted, encrypted, kKey, "");
    ASSERT_EQ(ErrorNumber, 0) << ErrorMessage;
    EXPECT_EQ(ReadBytes(decrypted), std::string(12345, '\0'));
}

}  // namespace
}  // namespace cryptor
