/*
 * Checks how outcomeOf judges an upload request from the status before it and the status after it,
 * and how percentReceived turns two counts into a percentage. One table drives the outcome cases;
 * the flags and the percentages are checked singly.
 */
#include "scrivo/shell/UploadFeedback.h"

#include <gtest/gtest.h>

namespace {

using uploadfeedback::Outcome;

// The transfer status before and after an upload request tells whether the
// notepad sent anything: the user hears "nothing new" only when it did not.
TEST(UploadFeedbackTest, TheStatusAroundTheRequestSaysWhatHappened) {
    const KxDataXfrStatus idle{0, 0, 0, 0, 0};
    const KxDataXfrStatus done{2, 100, 110, 500, 500};
    const KxDataXfrStatus running{1, 200, 0, 500, 100};
    // Has the same state and counts as done, so the done to doneAgain case passes only if
    // outcomeOf looks beyond those.
    const KxDataXfrStatus doneAgain{2, 200, 230, 500, 500};
    const KxDataXfrStatus failedAgain{3, 200, 230, 500, 20};
    struct Case {
        KxDataXfrStatus before;
        KxDataXfrStatus after;
        Outcome expected;
    };
    const Case cases[] = {
        {idle, idle, Outcome::nothingNew},       {done, done, Outcome::nothingNew},
        {done, running, Outcome::running},       {idle, running, Outcome::running},
        {done, doneAgain, Outcome::finished},    {done, failedAgain, Outcome::finished},
        {running, doneAgain, Outcome::finished},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uploadfeedback::outcomeOf(true, c.before, true, c.after), c.expected)
            << c.before.state << " " << c.before.startTime << " -> " << c.after.state << " "
            << c.after.startTime;
    }
    EXPECT_EQ(uploadfeedback::outcomeOf(false, idle, true, done), Outcome::unknown);
    EXPECT_EQ(uploadfeedback::outcomeOf(true, idle, false, done), Outcome::unknown);

    // 100 of 500 gives 20. A total of 0 must give 0 rather than divide, and 99 of 10 is capped at
    // 100.
    EXPECT_EQ(uploadfeedback::percentReceived(running), 20);
    EXPECT_EQ(uploadfeedback::percentReceived(idle), 0);
    EXPECT_EQ(uploadfeedback::percentReceived({1, 0, 0, 10, 99}), 100);
}

}  // namespace
