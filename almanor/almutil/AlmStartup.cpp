#include <cstring>
#include <string>

#include "almanor/almutil/AlmUtil.h"
#include "platform/paths/Paths.h"

namespace almutil {

int startupText(int /*reserved1*/, int /*reserved2*/, char* buffer, int size) {
    const std::string text =
        "ALMBACK 1.0; data folder " + (zoq::platform::paths::dataRoot() / "Almanor").string();
    if (buffer == nullptr || size <= static_cast<int>(text.size())) {
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace almutil
