// The small rules behind the window: which settings Start accepts, where the
// log goes by default, and how the real message boxes look.

#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/log_path.h"
#include "core/setting_checks.h"
#include "window/message_box_seam.h"

namespace {

// The table sets accepted edge values (1, 65535, padding spaces) against refused forms: a sign, a
// decimal, trailing letters, empty text and an oversized number. 4294967377 is 2^32 + 81, so a
// parse that wrapped at 32 bits would wrongly accept it as port 81.
TEST(StartSettings, PortMustBeAWholeNumberFrom1To65535) {
    struct Case {
        const char* text;
        int port;  // 0: refused
    };
    const Case cases[] = {
        {"8080", 8080}, {" 1 ", 1}, {"65535", 65535}, {"0", 0},   {"65536", 0}, {"", 0},
        {"abc", 0},     {"80a", 0}, {"-80", 0},       {"+80", 0}, {"80.5", 0},  {"4294967377", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The port starts at -1, so each accepted case proves CheckPort wrote the parsed value.
        // Refused cases do not look at it.
        int port = -1;
        const QString problem = CheckPort(c.text, &port);
        if (c.port) {
            EXPECT_TRUE(problem.isEmpty());
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(problem, "The port must be a whole number from 1 to 65535.");
        }
    }
}

// Only plain digits, optionally padded with spaces, pass: "1e3" and "2.5" are refused even though
// they parse as numbers elsewhere. The range ends at 32768 inclusive.
TEST(StartSettings, MaxThreadsMustBeAWholeNumberFrom1To32768) {
    const std::pair<const char*, bool> cases[] = {
        {"255", true},   {"1", true},     {"2", true},    {" 40 ", true},
        {"32768", true}, {"0", false},    {"", false},    {"-3", false},
        {"2.5", false},  {"many", false}, {"1e3", false}, {"32769", false},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text);
        const QString problem = CheckMaxThreads(text);
        if (accepted)
            EXPECT_TRUE(problem.isEmpty());
        else
            EXPECT_EQ(problem, "Max Threads must be a whole number from 1 to 32768.");
    }
}

// A trailing slash is not doubled, so "/opt/corvane/" and "/opt/corvane" give the same path, and
// the root "/" gives "/Log.txt".
TEST(DefaultLogPath, OneSeparatorBeforeLogTxt) {
    EXPECT_EQ(DefaultLogPath("/opt/corvane"), "/opt/corvane/Log.txt");
    EXPECT_EQ(DefaultLogPath("/opt/corvane/"), "/opt/corvane/Log.txt");
    EXPECT_EQ(DefaultLogPath("/"), "/Log.txt");
}

// The boolean says whether the program folder is writable. When it is, the log stays beside the
// program; when it is not, it moves into the data folder given third.
TEST(DefaultLogPath, InstalledInAFolderTheUserCannotWriteItGoesToTheDataFolder) {
    EXPECT_EQ(ChooseDefaultLogPath("/home/u/build/bin", true, "/home/u/.local/share/Corvane/proxy"),
              "/home/u/build/bin/Log.txt");
    EXPECT_EQ(ChooseDefaultLogPath("/usr/bin", false, "/home/u/.local/share/Corvane/proxy"),
              "/home/u/.local/share/Corvane/proxy/Log.txt");
}

TEST(DefaultLogPath, OnlyTheDataFolderIsMadeAndOnlyForItsOwner) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath("share/Corvane/proxy");
    // For a log inside the data folder, PrepareLogFolder creates the whole missing chain and
    // leaves no read or write bit for group or others.
    ASSERT_TRUE(PrepareLogFolder(data + "/Log.txt", data));
    const QFileInfo made(data);
    EXPECT_TRUE(made.isDir());
    EXPECT_EQ(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A typed path in a missing folder stays missing, so the user is told.
    const QString typed = root.filePath("typed/elsewhere/Log.txt");
    // For a path outside the data folder, it still reports success but creates nothing, so the
    // failure comes later, when the file is opened.
    EXPECT_TRUE(PrepareLogFolder(typed, data));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("typed")));
}

// Run from the build folder, the window's icon is the drawing built into the
// program; it must be there and readable (the drawing needs Qt's SVG plugin).
TEST(WindowIcon, TheBuiltInDrawingRenders) {
    // The ":/" prefix names a Qt resource compiled into the program, so no file beside the binary
    // is needed.
    const QIcon icon(QStringLiteral(":/icons/corvane-proxy.svg"));
    const QImage small = icon.pixmap(16, 16).toImage();
    ASSERT_FALSE(small.isNull());
    // The summed alpha of two pixels, one at the centre and one lower down, is above zero only
    // when at least one of them was drawn.
    EXPECT_GT(small.pixelColor(8, 8).alpha() + small.pixelColor(8, 12).alpha(), 0);
}

TEST(MessageBoxSeam, BoxesCarryTheProgramsTitleAndTheirIcons) {
    auto error = MessageBoxSeam::build(MessageBoxSeam::Kind::Error, nullptr,
                                       "Invalid log file path.\r\nServer doesn't log.",
                                       "Log file: /x/Log.txt\nReason: It names a folder.");
    EXPECT_EQ(error->detailedText(), "Log file: /x/Log.txt\nReason: It names a folder.");
    EXPECT_EQ(error->windowTitle(), "Corvane - Ombrix");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    // The CR LF in the error text comes back as a single LF, while the detail text is kept exactly
    // as given.
    EXPECT_EQ(error->text(), "Invalid log file path.\nServer doesn't log.");

    auto question = MessageBoxSeam::build(MessageBoxSeam::Kind::Question, nullptr,
                                          "Are you sure you want to exit?");
    EXPECT_EQ(question->windowTitle(), "Corvane - Ombrix");
    EXPECT_EQ(question->icon(), QMessageBox::Question);
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question->text(), "Are you sure you want to exit?");
    // A short question still leaves the title bar room for the whole title.
    question->adjustSize();
    // MakeRoomForTitle adds 160 pixels to the title's width, so a margin of 100 shows that the
    // spacer took effect.
    EXPECT_GT(question->sizeHint().width(),
              question->fontMetrics().horizontalAdvance(question->windowTitle()) + 100);
}

}  // namespace
