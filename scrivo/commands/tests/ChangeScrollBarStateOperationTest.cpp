/*
 * Checks the order and redraw flags of the scroll bar calls, using a window that writes them down
 * as text.
 */
#include "scrivo/commands/ChangeScrollBarStateOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class RecordingWindow : public ScrollBarWindow {
public:
    void setScrollRange(int bar, int minimum, int maximum, bool redraw) override {
        log.push_back("range " + std::to_string(bar) + " " + std::to_string(minimum) + " " +
                      std::to_string(maximum) + (redraw ? " redraw" : ""));
    }
    void setScrollPos(int bar, int position, bool redraw) override {
        log.push_back("pos " + std::to_string(bar) + " " + std::to_string(position) +
                      (redraw ? " redraw" : ""));
    }
    Log log;
};

// The states read position, minimum, maximum: {5, 2, 20} gives range 2 to 20, then position 5. The
// clone undoes without having been applied, so it must carry the earlier state {1, 0, 10} itself.
TEST(ChangeScrollBarStateOperationTest, SetsRangeQuietlyThenPositionWithRedraw) {
    RecordingWindow window;
    ChangeScrollBarStateOperation operation({1, 0, 10}, {5, 2, 20}, 1, window);
    operation.apply();
    operation.clone()->undo();
    EXPECT_EQ(window.log,
              (Log{"range 1 2 20", "pos 1 5 redraw", "range 1 0 10", "pos 1 1 redraw"}));
}

}  // namespace
