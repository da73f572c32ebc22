// The operation status: the error table, the poll point and the window hooks.
#include <gtest/gtest.h>

#include <vector>

#include "core/operation_status.h"

using namespace cryptor;

namespace {

class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearStatusHooks();
        ErrorNumber = 0;
        ErrorMessage.clear();
        ErrorDetail.clear();
        CancelRequested = 0;
        LastProgress = 0;
    }
    void TearDown() override { ClearStatusHooks(); }
};

TEST_F(StatusTest, ErrorTable) {
    struct Row {
        int16_t number;
        const char* message;
    };
    const Row rows[] = {
        {0, ""},
        {1, "Cannot continue without text (Error 1)"},
        {2, "Cannot continue without key (Error 2)"},
        {3, "Key too small/is repeating (Error 3)"},
        {4, "Source file not found (Error 4)"},
        {5, "Compression checksum error (Error 5)"},
        {6, "Cannot process empty file (Error 6)"},
        {10, "Crypto version unknown/contains errors (Error 10)"},
        {11, "Encoding has been aborted by user"},
        {12, "File error: disk full (Error 12)"},
        {20, "Crypto file version unknown/contains errors (Error 20)"},
        {21, "Decoding has been aborted by user"},
        {22, "File error: disk full (Error 22)"},
        {23, "Failed decoding the file (Error 23)"},
        {30, "Crypto header or footer format incomplete/contains errors (Error 30)"},
        {33, "Failed decoding the text (Error 33)"},
    };
    ErrorDetail = "disk full";
    for (const auto& row : rows) {
        ErrorMessage = "stale";
        ErrorNumber = row.number;
        ErrorText();
        EXPECT_EQ(ErrorMessage, row.message) << row.number;
    }
}

TEST_F(StatusTest, NumbersOutsideTheTableKeepTheMessage) {
    for (const int16_t number : {7, 9, 13, 24, 31, 34, -1}) {
        ErrorMessage = "earlier message";
        ErrorNumber = number;
        ErrorText();
        EXPECT_EQ(ErrorMessage, "earlier message") << number;
    }
}

TEST_F(StatusTest, WithoutHooksNothingHappens) {
    DrawProgress(50);
    ShowBusyPointer(true);
    EXPECT_FALSE(PollProgress(12.0));
    EXPECT_EQ(LastProgress, 12);
}

TEST_F(StatusTest, PollRoundsHalvesToEvenAndRedrawsOnChange) {
    std::vector<float> draws;
    int events = 0;
    StatusHooks hooks;
    hooks.processEvents = [&] { ++events; };
    hooks.drawProgress = [&](float p) { draws.push_back(p); };
    SetStatusHooks(hooks);

    const double polls[] = {0.0, 0.4, 0.5, 1.5, 2.49, 2.5, 3.5, 44.5, 45.5, 100.0, 99.5};
    for (double p : polls)
        EXPECT_FALSE(PollProgress(p));
    // 0 -> 0 (already LastProgress), 0.4 -> 0, 0.5 -> 0, 1.5 -> 2, 2.49 -> 2,
    // 2.5 -> 2, 3.5 -> 4, 44.5 -> 44, 45.5 -> 46, 100, 99.5 -> 100.
    EXPECT_EQ(draws, std::vector<float>({2, 4, 44, 46, 100}));
    EXPECT_EQ(events, static_cast<int>(std::size(polls)));
    EXPECT_EQ(LastProgress, 100);
}

TEST_F(StatusTest, CancelIsSeenAfterEventsRunAndDrawsNothing) {
    std::vector<float> draws;
    StatusHooks hooks;
    hooks.processEvents = [] { CancelRequested = -1; };  // the Cancel click arrives here
    hooks.drawProgress = [&](float p) { draws.push_back(p); };
    SetStatusHooks(hooks);
    EXPECT_TRUE(PollProgress(70));
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(LastProgress, 0);
}

TEST_F(StatusTest, HooksReachTheWindow) {
    std::vector<float> draws;
    std::vector<bool> busy;
    StatusHooks hooks;
    hooks.drawProgress = [&](float p) { draws.push_back(p); };
    hooks.setBusy = [&](bool b) { busy.push_back(b); };
    SetStatusHooks(hooks);
    DrawProgress(150);
    DrawProgress(0);
    ShowBusyPointer(true);
    ShowBusyPointer(false);
    EXPECT_EQ(draws, std::vector<float>({150, 0}));
    EXPECT_EQ(busy, std::vector<bool>({true, false}));
    ClearStatusHooks();
    DrawProgress(10);
    EXPECT_EQ(draws.size(), 2u);
}

}  // namespace
