#include <gtest/gtest.h>

#include <memory>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"

// One QApplication for the whole run (offscreen, set by ctest) and the
// entities' strings as the current resource library.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load(SCRIVO_UI_TEST_RESOURCES)));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
