// The two "..." buttons: the save-style picker with its title and the last
// folder; a cancelled picker changes nothing; a picked source is proposed as
// the target too.
#include "window_fixture.h"

namespace cryptor::testing {
namespace {

using WindowPickers = WindowTest;

TEST_F(WindowPickers, PickingSourceThenTargetFillsTheBoxesAndFollowsTheFolder) {
    prompts_->pickAnswers = {QString("/data/in/report.txt"), QString("/data/out/copy.bin")};

    Button("cmdSource")->click();
    EXPECT_EQ(Edit("txtSource")->text(), "/data/in/report.txt");
    // The target box shows what will be written: a plain source gets ".exe".
    EXPECT_EQ(Edit("txtTarget")->text(), "/data/in/report.exe");
    EXPECT_EQ(window_->LastFolder(), "/data/in");

    Button("cmdTarget")->click();
    EXPECT_EQ(Edit("txtSource")->text(), "/data/in/report.txt");
    EXPECT_EQ(Edit("txtTarget")->text(), "/data/out/copy.exe");
    EXPECT_EQ(window_->LastFolder(), "/data/out");

    // Titles with their leading space; each picker starts where the last ended.
    ASSERT_EQ(prompts_->picks.size(), 2u);
    EXPECT_EQ(prompts_->picks[0].title, " Select source name");
    EXPECT_EQ(prompts_->picks[0].folder, "");
    EXPECT_TRUE(prompts_->picks[0].existing);  // an Open dialog for the source
    EXPECT_EQ(prompts_->picks[1].title, " Select output name");
    EXPECT_EQ(prompts_->picks[1].folder, "/data/in");
    EXPECT_FALSE(prompts_->picks[1].existing);  // a Save dialog for the target
}

TEST_F(WindowPickers, CancellingEitherPickerChangesNothing) {
    prompts_->pickAnswers = {QString("/data/in/report.txt")};
    Button("cmdSource")->click();
    Edit("txtTarget")->setText("/elsewhere/target.exe");

    for (const char* picker : {"cmdSource", "cmdTarget"}) {
        SCOPED_TRACE(picker);
        prompts_->pickAnswers = {QString()};
        Button(picker)->click();
        EXPECT_EQ(Edit("txtSource")->text(), "/data/in/report.txt");
        EXPECT_EQ(Edit("txtTarget")->text(), "/elsewhere/target.exe");
        EXPECT_EQ(window_->LastFolder(), "/data/in");
        EXPECT_EQ(prompts_->picks.back().folder, "/data/in");
    }
}

}  // namespace
}  // namespace cryptor::testing
