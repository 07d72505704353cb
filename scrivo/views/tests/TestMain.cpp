#include <gtest/gtest.h>

#include <memory>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"

// The drawers and views paint through Qt, which wants one application for the
// run (offscreen, set by ctest); the views take their strings and templates
// from the program's resource library.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("QVResources")));
    return RUN_ALL_TESTS();
}
