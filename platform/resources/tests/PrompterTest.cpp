#include "platform/resources/Prompter.h"

#include <gtest/gtest.h>

namespace zoq::platform {
namespace {

TEST(Prompt, WithNobodyToAskAnswersLikeAnUnattendedSessionAndLogs) {
    ASSERT_EQ(currentPrompter(), nullptr);
    const struct {
        PromptButtons buttons;
        PromptAnswer expected;
    } cases[] = {
        {PromptButtons::Ok, PromptAnswer::Ok},
        {PromptButtons::OkCancel, PromptAnswer::Cancel},
        {PromptButtons::YesNo, PromptAnswer::No},
        {PromptButtons::YesNoCancel, PromptAnswer::Cancel},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(prompt("Delete the page?", c.buttons, PromptIcon::Question, "Scrivo"),
                  c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Scrivo: Delete the page?\n");
    }
}

TEST(Prompt, ScriptedPrompterAnswersInOrderAndRecordsEveryRequest) {
    ScriptedPrompter script{PromptAnswer::Yes, PromptAnswer::Cancel};
    {
        const ScopedPrompter installed(script);
        EXPECT_EQ(currentPrompter(), &script);
        EXPECT_EQ(prompt("Save changes?", PromptButtons::YesNo), PromptAnswer::Yes);
        EXPECT_EQ(prompt(PromptRequest{"Overwrite?", "Export", PromptButtons::OkCancel,
                                       PromptIcon::Warning}),
                  PromptAnswer::Cancel);
        // Out of answers: the unattended answer, still recorded.
        EXPECT_EQ(prompt("Really?", PromptButtons::YesNo), PromptAnswer::No);
    }
    EXPECT_EQ(currentPrompter(), nullptr);

    const auto asked = script.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, "Save changes?");
    EXPECT_EQ(asked[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(asked[1].caption, "Export");
    EXPECT_EQ(asked[1].icon, PromptIcon::Warning);
    EXPECT_EQ(script.pendingAnswers(), 0u);
}

}  // namespace
}  // namespace zoq::platform
