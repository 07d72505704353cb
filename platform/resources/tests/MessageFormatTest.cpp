#include "platform/resources/MessageFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zoq::platform {
namespace {

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    std::string expected;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage(c.format, c.args), c.expected) << "format: " << c.format;
    }
}

TEST(FormatMessage, FormatsLikePrintf) {
    expectCases({
        {"%s has %d pages", {"Pad 1", 12}, "Pad 1 has 12 pages"},
        {"%i|%u|%ld|%lu", {-5, 7u, -9L, 10UL}, "-5|7|-9|10"},
        {"%x %X %08X %#x %o", {255, 255, 0xBEEF, 255, 8}, "ff FF 0000BEEF 0xff 10"},
        {"%+d|% d|%05d|%-4d|", {3, 3, -42, 7}, "+3| 3|-0042|7   |"},
        {"%-6s|%6s|%.3s", {"ab", "ab", "abcdef"}, "ab    |    ab|abc"},
        {"%.2s|%4s", {"\xC3\xA9\xC3\xA8\xC3\xA0", "\xC3\xA9"}, "\xC3\xA9\xC3\xA8|   \xC3\xA9"},
        {"%c%c%c", {'A', 0x263Au, "xyz"}, "A\xE2\x98\xBAx"},
        {"100%% done", {}, "100% done"},
        {"%5.1f|%e|%g|%G", {3.14159, 1e10, 0.5, 1e-10}, "  3.1|1.000000e+10|0.5|1E-10"},
        {"%*d|%-*d|%.*s", {4, 7, 3, 8, 2, "abc"}, "   7|8  |ab"},
        {"%S and %hs", {"wide", "short"}, "wide and short"},
        {"%s", {std::string("owned")}, "owned"},
    });
}

TEST(FormatMessage, WidthsOfTheStringsItWasWrittenFor) {
    expectCases({
        // A negative long shown in hex: its 32 bits, as an HRESULT is written.
        {"Error 0x%08lX", {-2147467259L}, "Error 0x80004005"},
        {"%u", {-1}, "4294967295"},
        {"%llu|%I64x", {-1LL, -1LL}, "18446744073709551615|ffffffffffffffff"},
        {"%hx|%hhx|%hd", {0x12345, 0x1FF, 65535}, "2345|ff|-1"},
        {"%I64d", {INT64_C(-9000000000)}, "-9000000000"},
        {"%d", {UINT64_MAX}, "18446744073709551615"},
    });
}

// A resource that does not fit its call gives a wrong text, never a crash.
TEST(FormatMessage, MismatchedFormatsGiveWrongTextNotACrash) {
    const char* nullText = nullptr;
    expectCases({
        {"%s and %s", {"one"}, "one and %s"},
        {"%d%%", {}, "%d%"},
        {"%s", {42}, "42"},
        {"%s|%s", {2.5, 7u}, "2.5|7"},
        {"%5d|", {"text"}, " text|"},
        {"%f", {"text"}, "text"},
        {"%f|%x", {3, 2.0}, "3.000000|2"},
        {"%d|%d", {2.9, 1e300}, "2|1e+300"},
        {"%q %n %p %1$s", {1, 2}, "%q %n %p %1$s"},  // unknown: copied, no argument used
        {"%n%d", {5}, "%n5"},
        {"50%", {}, "50%"},
        {"ends with %-08", {1}, "ends with %-08"},
        {"ends with %l", {1}, "ends with %l"},
        {"%d %d", {1, 2, 3}, "1 2"},
        {"%c|%c|%c", {0, 0x110000u, -3}, "|\xEF\xBF\xBD|\xEF\xBF\xBD"},
        {"%s", {nullText}, ""},
        {"%*d", {"x", 5}, "5"},
        {"%*d", {}, "%*d"},
        {"%.*s", {3}, "%.*s"},
        {"%.99999s", {"abc"}, "abc"},
        {"%#d %#s", {5, "x"}, "5 x"},
        {"", {1}, ""},
    });
}

TEST(FormatMessage, HugeWidthsAndPrecisionsAreCapped) {
    EXPECT_EQ(formatMessage("%99999999999999999999d", {1}).size(), 1024u);
    EXPECT_EQ(formatMessage("%*s", {INT64_MIN, "x"}).size(), 1024u);
    EXPECT_LE(formatMessage("%.99999999f", {1e308}).size(), 309u + 1 + 1024);
}

}  // namespace
}  // namespace zoq::platform
