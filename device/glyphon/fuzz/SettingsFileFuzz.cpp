// Settings files of arbitrary bytes: a record or one of the documented
// errors, never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "device/glyphon/settings/SettingsFile.h"
#include "device/lumora/DuvAdedozException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    glyphon::SettingsFile file("fuzz", glyphon::SettingsFile::Access::write);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        file.readFrom(in);
    } catch (const std::runtime_error&) {
        return 0;
    } catch (const Lumora::DuvAdedozException&) {
        return 0;
    }
    // What was read writes back into a file that reads the same.
    glyphon::SettingsFile again("fuzz", glyphon::SettingsFile::Access::write);
    std::istringstream text(file.text());
    again.readFrom(text);
    if (again.text() != file.text()) {
        std::abort();
    }
    return 0;
}
