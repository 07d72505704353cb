#include <gtest/gtest.h>

#include <memory>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"

// GUI tests need one QApplication for the whole run (offscreen, set by ctest),
// and the shell reads its strings and pictures from a resource library.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("ScrivoShellTestRes")));
    return RUN_ALL_TESTS();
}
