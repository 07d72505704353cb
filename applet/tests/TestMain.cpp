#include <gtest/gtest.h>

#include <memory>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"

// One QApplication (offscreen, set by ctest) and the program's own resource
// library for the whole run.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("SlatewiseResources")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
