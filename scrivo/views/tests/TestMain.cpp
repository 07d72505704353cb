#include <gtest/gtest.h>

#include "platform/ui/framework/GuiApplication.h"

// The drawers paint through Qt, which wants one application for the run.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
