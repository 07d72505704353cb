#pragma once

#include <string>
#include <string_view>

#include "platform/ui/framework/CommandLineInfo.h"

// Clipslate's command line: a file to open, or "/ref" followed by up to three
// numbers (pad index in the archive, page index, time). "/up" sets the file
// mode again and changes nothing else.
class CMyCmdLine : public zoq::platform::ui::CommandLineInfo {
public:
    enum Mode { FileMode = 0, ArchiveMode = 1 };

    void parseParam(std::string_view param, bool isSwitch, bool isLast) override;

    // Reads a number as atoi does: blanks, a sign, digits up to the first
    // other character; text that is no number gives 0. Beyond the range of an
    // int it saturates instead of overflowing.
    static int toNumber(std::string_view text);

    int mode = FileMode;
    int padIndex = -1;
    int pageIndex = -1;
    int time = 0;  // seconds since 1970
    // The pad file of an archive reference, or the file named on the command line.
    std::string path;
};
