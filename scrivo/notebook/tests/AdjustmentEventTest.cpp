#include "scrivo/notebook/AdjustmentEvent.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Values : public AdjustmentListener {
public:
    void adjustmentValueChanged(const AdjustmentEvent& event) override {
        values.push_back(event.getValue());
        sources.push_back(event.getSource());
    }
    std::vector<int> values;
    std::vector<void*> sources;
};

}  // namespace

TEST(AdjustmentEventTest, EveryEventReachesTheListener) {
    int slider = 0;
    Values listener;
    AdjustmentListener& target = listener;
    for (int i = 0; i < 2; ++i) {
        const AdjustmentEvent event(&slider, 0, 7);
        target.adjustmentValueChanged(event);
    }
    target.adjustmentValueChanged(AdjustmentEvent(nullptr, 0, -3));
    EXPECT_EQ(listener.values, (std::vector<int>{7, 7, -3}));
    EXPECT_EQ(listener.sources, (std::vector<void*>{&slider, &slider, nullptr}));
    EXPECT_EQ(AdjustmentEvent(&slider, 2, 1).getKind(), 2);
}
