#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Lumora {

class Bytes;
class FileFormatException;
class HuffmanDeviceCodec;
class InkInputStream;
class PageSet;
class PageSize;

// Framing shared by the readers of device event streams: a 5-byte header
// (4 prefix bytes, the code) and a body whose layout the code fixes.
namespace DeviceEvents {

constexpr std::uint32_t headerLength = 5;
constexpr std::uint32_t menuItemLength = 25;
constexpr std::uint32_t pageTableLength = 99;

enum Code : unsigned char {
    hiddenStroke = 1,
    stroke = 2,
    button = 3,
    page = 4,
    code5 = 5,
    code6 = 6,
    code10 = 10,
    code13 = 13,
    code14 = 14,
    start3 = 29,
    code53 = 53,
    code54 = 54,
    bookmark = 55,
    code56 = 56,
    code58 = 58,
    code59 = 59,
    code60 = 60,
    code62 = 62,
    code63 = 63,
    rightMenuItem = 75,
    leftMenuItem = 76,
    leftMenuList = 77,
    rightMenuList = 78,
    pageTable = 79,
    erasePage = 80,
    leftMenuItem2 = 82,
    code83 = 83,
    longPage = 84,
};

enum class Format {
    // The event pump of format 3 uploads and pad files.
    device20,
    // The pull reader of format 2 uploads.
    device20Pull,
    // The oldest device format.
    device0,
};

// The body length in the short time form of a code with a fixed layout;
// -1 for a code the format does not know or whose body has a variable length.
std::int32_t bodyLength(unsigned char code, Format format);

// Reads the next header. With `resync` it first skips to four consecutive
// zero bytes, which become the prefix. Throws IOException at the end.
Bytes readEventHeader(InkInputStream& input, bool resync);

// The event loop of a whole upload: hands each code to `handle`, which reads
// the body. A damaged event goes to `damaged` and the walk resumes at the
// next four zero bytes; the end of the input ends the walk. An I/O error
// inside an event ends it with a FileFormatException carrying `pages`.
void readUploadEvents(InkInputStream& input, const PageSet& pages,
                      const std::function<void(unsigned char)>& handle,
                      const std::function<void(const FileFormatException&)>& damaged);

// A page number from an event, checked: FileFormatException for one that is
// not positive or above PageNumber::max.
std::int32_t checkedPageNumber(std::int32_t number);

// Reads the short-form body of a page setup event (code 29): the codec takes
// the page extent, orientation and margins; answers the page size it gives.
// A size that is not positive is damage (FileFormatException).
PageSize readPageSetup(InkInputStream& input, HuffmanDeviceCodec& codec);

// Reads the short-form body of an orientation event (code 6) into the codec.
void readOrientation(InkInputStream& input, HuffmanDeviceCodec& codec);

// An n-byte text field: at most its first 16 bytes, trailing spaces
// dropped, embedded zero bytes kept.
std::string readMenuString(InkInputStream& input, std::uint32_t width);

struct MenuItem {
    std::uint8_t identifier = 0;
    std::string shortName;
    std::string longName;
    // Both names were there in full.
    bool whole = false;
};

// A menu list body (codes 77 and 78, uploaded or stored in a pad): the time,
// a signed item count, and per item an identifier byte and two space-padded
// names of 8 and 16 bytes.
struct MenuList {
    bool hasCount = false;
    std::int32_t count = 0;
    // The items whose identifier the body holds; the last may lack name bytes.
    std::vector<MenuItem> items;

    // Every counted item begins within the body.
    bool allBegun() const {
        return hasCount && count >= 0 && items.size() == static_cast<std::size_t>(count);
    }
};

// Reads what the body holds; a body that ends early or a negative count is
// for the caller to judge.
MenuList readMenuList(const Bytes& body, std::uint32_t timeLength);

}  // namespace DeviceEvents
}  // namespace Lumora
