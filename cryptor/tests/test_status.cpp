// The operation status: the error table, the poll point and the context's hooks.
#include <gtest/gtest.h>

#include <vector>

#include "core/operation_status.h"

using namespace cryptor;

namespace {

TEST(StatusTest, ErrorTable) {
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
    for (const auto& row : rows) {
        // Starts false so the check below proves that ErrorText sets it for every listed number,
        // and the next test starts it true for the opposite reason. The detail "disk full" lets
        // rows 12 and 22 match whether their message is fixed or built from that detail.
        bool known = false;
        EXPECT_EQ(ErrorText(row.number, "disk full", &known), row.message) << row.number;
        EXPECT_TRUE(known) << row.number;
        Outcome o;
        o.Set(row.number, "disk full");
        EXPECT_EQ(o.message, row.message);
        EXPECT_EQ(o.ok(), row.number == 0);
    }
}

TEST(StatusTest, NumbersOutsideTheTableHaveNoMessage) {
    // These are gaps in the table, numbers past its end, and a negative number. Each gives an
    // empty message, so only the known flag tells them apart from number 0.
    for (const int16_t number : {7, 9, 13, 24, 31, 34, -1}) {
        bool known = true;
        EXPECT_EQ(ErrorText(number, "x", &known), "") << number;
        EXPECT_FALSE(known) << number;
    }
}

// With no hooks set, none of these calls reaches a window, yet Poll still records the rounded 12
// as lastPercent and reports no cancel.
TEST(StatusTest, WithoutHooksNothingHappens) {
    OperationContext context;
    context.Draw(50);
    context.ShowBusy(true);
    EXPECT_FALSE(context.Poll(12.0));
    EXPECT_EQ(context.lastPercent, 12);
}

TEST(StatusTest, PollRoundsHalvesToEvenAndRedrawsOnChange) {
    std::vector<Progress> draws;
    int events = 0;
    OperationContext context;
    context.processEvents = [&] { ++events; };
    context.progress = [&](const Progress& p) { draws.push_back(p); };

    // Poll runs processEvents on every call, so events ends at 11. It redraws only when the
    // half-to-even value differs from lastPercent, which starts at 0. So 0, 0.4 and 0.5 draw
    // nothing, and the final 99.5 rounds to the 100 already shown.
    const double polls[] = {0.0, 0.4, 0.5, 1.5, 2.49, 2.5, 3.5, 44.5, 45.5, 100.0, 99.5};
    for (double p : polls) EXPECT_FALSE(context.Poll(p, 7, 9));
    // 0 -> 0 (already drawn), 0.4 -> 0, 0.5 -> 0, 1.5 -> 2, 2.49 -> 2,
    // 2.5 -> 2, 3.5 -> 4, 44.5 -> 44, 45.5 -> 46, 100, 99.5 -> 100.
    std::vector<float> percents;
    for (const Progress& p : draws) {
        percents.push_back(p.percent);
        EXPECT_EQ(p.bytesDone, 7u);
        EXPECT_EQ(p.bytesTotal, 9u);
    }
    EXPECT_EQ(percents, std::vector<float>({2, 4, 44, 46, 100}));
    EXPECT_EQ(events, static_cast<int>(std::size(polls)));
    EXPECT_EQ(context.lastPercent, 100);
}

TEST(StatusTest, CancelIsSeenAfterEventsRunAndDrawsNothing) {
    std::vector<float> draws;
    OperationContext context;
    // The request made inside processEvents is seen by that same Poll. Poll returns true before
    // drawing, so lastPercent stays 0 rather than 70.
    context.processEvents = [&] { context.cancel.Request(); };  // the Cancel click arrives here
    context.progress = [&](const Progress& p) { draws.push_back(p.percent); };
    EXPECT_TRUE(context.Poll(70));
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(context.lastPercent, 0);
    context.cancel.Reset();
    EXPECT_FALSE(context.Cancelled());
}

TEST(StatusTest, HooksReachTheWindow) {
    std::vector<float> draws;
    std::vector<bool> busy;
    OperationContext context;
    context.progress = [&](const Progress& p) { draws.push_back(p.percent); };
    context.setBusy = [&](bool b) { busy.push_back(b); };
    // Draw forwards its value unclamped and unfiltered, so 150 and 0 both arrive. BusyPointer
    // sends true when built and false when its scope closes.
    context.Draw(150);
    context.Draw(0);
    {
        BusyPointer pointer(context);
    }
    EXPECT_EQ(draws, std::vector<float>({150, 0}));
    EXPECT_EQ(busy, std::vector<bool>({true, false}));
}

TEST(StatusTest, BandsMapTheirShareOfTheWork) {
    // At maps a fraction of a band's work to a percent. The encipher pass spans 56 to 100, and
    // counting ends exactly where encrypting begins.
    EXPECT_EQ(bands::kEncipherPass.At(0), 56);
    EXPECT_EQ(bands::kEncipherPass.At(1), 100);
    EXPECT_EQ(bands::kFileCounting.to, bands::kFileEncrypting.from);
    EXPECT_EQ(bands::kFileEncrypting.At(1), 100);
    EXPECT_EQ(bands::kFileDecrypting.At(0.5), 50);
}

}  // namespace
