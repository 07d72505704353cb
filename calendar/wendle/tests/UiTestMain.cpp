#include <gtest/gtest.h>

#include "platform/ui/framework/GuiApplication.h"

// The program's tests need one QApplication for the whole run (offscreen).
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
