#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/GuiApplication.h"

namespace shelltest {
// MainWindowTest.cpp: the program started as a process of its own.
int runProgramStart(std::string_view role);
}  // namespace shelltest

// GUI tests need one QApplication for the whole run (offscreen, set by ctest),
// and the shell reads its strings and pictures from a resource library.
int main(int argc, char** argv) {
    zoq::platform::ui::GuiApplication app(argc, argv);
    // The two-process tests start this program again as a start of the program.
    if (const char* role = std::getenv("SCRIVO_TEST_START")) {
        return shelltest::runProgramStart(role);
    }
    ::testing::InitGoogleTest(&argc, argv);
    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("ScrivoShellTestRes")));
    return RUN_ALL_TESTS();
}
