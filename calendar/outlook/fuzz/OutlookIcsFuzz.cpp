// The calendar stand-in's readers over arbitrary bytes: the filter parser,
// and the loading of a calendar file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calendar/outlook/Outlook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    outlook::LocalDateTime from;
    outlook::LocalDateTime to;
    outlook::parseFilter(text, &from, &to);
    outlook::isCalendarText(text);
    return 0;
}
