#pragma once

#include <memory>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "platform/resources/ResourceLibrary.h"
#include "scrivo/shell/DeviceFolderMenu.h"

namespace shelltest {

// Makes the program's own resource library (its strings and dialog
// templates) the current one while it lives; loaded once per process.
class ProgramResources {
public:
    ProgramResources() : previous_(zoq::platform::currentResources()) {
        static const auto library = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QVResources"));
        zoq::platform::setCurrentResources(library);
    }
    ~ProgramResources() { zoq::platform::setCurrentResources(previous_); }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

private:
    std::shared_ptr<const zoq::platform::ResourceLibrary> previous_;
};

// A device automation server scripted by `script`; with `present` false the
// server is not installed.
inline GlyphonSource fakeGlyphon(const std::shared_ptr<glyphon::testing::FakeScript>& script,
                                 const bool* present = nullptr) {
    return [script, present]() -> std::shared_ptr<glyphon::IApplication> {
        if (present != nullptr && !*present) {
            return nullptr;
        }
        return std::make_shared<glyphon::testing::FakeApplication>(script);
    };
}

}  // namespace shelltest
