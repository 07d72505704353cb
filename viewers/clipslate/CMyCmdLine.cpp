/*
 * Sorts command-line parameters into a file name or an archive reference. The framework calls
 * parseParam once per parameter, and the mode set by an earlier switch decides how later plain
 * parameters are read, so their order matters. Each path ends in the base class, which needs
 * isLast to see the end of the line.
 */
#include "viewers/clipslate/CMyCmdLine.h"

#include <climits>
#include <cstdint>

namespace ui = zoq::platform::ui;

int CMyCmdLine::toNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2147483648 after every digit, so a long run of digits cannot overflow the 64-bit
        // value, and INT_MIN can still be reached with a minus sign.
        if (value > std::int64_t{INT_MAX} + 1) {
            value = std::int64_t{INT_MAX} + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

void CMyCmdLine::parseParam(std::string_view param, bool isSwitch, bool isLast) {
    if (param.empty()) {
        // Nothing to read; the framework still sees the end of the line.
        CommandLineInfo::parseParam(param, true, isLast);
        return;
    }
    if (isSwitch) {
        // Prefix tests, and case-sensitive: "/upload" counts as "up", "/Upload" does not.
        if (param.starts_with("up")) {
            mode = FileMode;
            CommandLineInfo::parseParam({}, true, isLast);
        } else if (param.starts_with("ref")) {
            mode = ArchiveMode;
            CommandLineInfo::parseParam({}, true, isLast);
        } else {
            CommandLineInfo::parseParam(param, true, isLast);
        }
        return;
    }
    if (mode != ArchiveMode) {
        CommandLineInfo::parseParam(param, false, isLast);
        return;
    }
    const int number = toNumber(param);
    // Slots fill in order, with -1 meaning not yet given: "/ref 3 0 1000" sets pad 3, page 0 and
    // time 1000.
    if (padIndex == -1) {
        padIndex = number;
    } else if (pageIndex == -1) {
        pageIndex = number;
    } else {
        time = number;
    }
    // Passed on as an empty switch so that the base class does not take the number for a file
    // name.
    CommandLineInfo::parseParam({}, true, isLast);
}
