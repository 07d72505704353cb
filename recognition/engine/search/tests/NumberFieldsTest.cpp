// Readings of digit patterns whose fields no date or time holds.

#include <gtest/gtest.h>

#include <string_view>

#include "recognition/engine/search/NumberFields.h"

namespace {

struct NumberFieldsCase {
    std::string_view text;
    bool plausible;
};

TEST(NumberFieldsTest, DatesAndTimesHoldTheirFieldsValues) {
    static constexpr NumberFieldsCase kCases[] = {
        // times
        {"0:57", true},
        {"23:59", true},
        {"24:00", true},
        {"8:22:07", true},
        {"30:16:52", false},
        {"8:62:07", false},
        {"12:5", false},
        {"123:45", false},
        // dates, day or month first, with each separator
        {"12/7/2029", true},
        {"31.12.99", true},
        {"7-13-1961", true},
        {"14/75/3417", false},
        {"63/19/80", false},
        {"14/21/79", false},
        {"0.5.2011", false},
        {"2026-12-20", true},
        {"2026-13-01", false},
        {"2026-02-00", false},
        // not a date's or time's shape: left alone
        {"14/21", true},
        {"350-693-1912", true},
        {"823-1539", true},
        {"2.45.1", true},
        {"447.60", true},
        {"1,234.56", true},
        {"-45", true},
        {"(319)", true},
        {"2232532956", true},
        {"xix", true},
        {"", true},
        {"1::2", true},
    };
    for (const NumberFieldsCase& c : kCases) {
        EXPECT_EQ(BSNumberFieldsPlausible(c.text), c.plausible) << c.text;
    }
}

}  // namespace
