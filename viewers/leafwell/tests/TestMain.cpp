#include <gtest/gtest.h>

#include "platform/ui/framework/GuiApplication.h"
#include "platform/ui/gdi/SystemLook.h"

// GUI tests need one QApplication for the whole run (offscreen, set by ctest),
// with the fixed system colours.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    zoq::platform::ui::fixSystemLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
