#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmPlannerWindows.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "platform/registry/Registry.h"

using almtest::PlannerTest;

namespace reg = zoq::platform::registry;

namespace {

class UtilitiesTest : public PlannerTest {
protected:
    std::string logText() {
        std::ifstream in(home_.path() / "ALMAPI.LOG", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

struct Post {
    void* window;
    unsigned message;
    uintptr_t key;
    uint32_t lParam;
};

class FakeWindows final : public almapi::TopLevelWindows {
public:
    std::vector<void*> windows() const override { return {planner(), other(), broken()}; }
    std::optional<std::string> className(void* window) const override {
        if (window == broken()) {
            return std::nullopt;
        }
        return window == planner() ? "Dovrane" : "Notepad";
    }
    void postMessage(void* window, unsigned message, uintptr_t key, uint32_t lParam) override {
        posts.push_back({window, message, key, lParam});
    }
    static void* planner() { return reinterpret_cast<void*>(0x10); }
    static void* other() { return reinterpret_cast<void*>(0x20); }
    static void* broken() { return reinterpret_cast<void*>(0x30); }

    std::vector<Post> posts;
};

}  // namespace

TEST_F(UtilitiesTest, LogStartsAndEndsAsReadersExpect) {
    ASSERT_EQ(AlmAPILogFileOpen(), 1);
    EXPECT_EQ(AlmAPILogIt("value %d of %s", 7, "seven"), 16);
    EXPECT_EQ(AlmAPILogFileClose(), 1);
    const std::string log = logText();
    EXPECT_EQ(log.rfind("Log Start at ", 0), 0u);
    EXPECT_NE(log.find(" Julian "), std::string::npos);
    EXPECT_NE(log.find("\r\nvalue 7 of seven\r\nLog End "), std::string::npos);
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log.substr(log.size() - 5), std::string(" \r\n\x1A\0", 5));

    // A new open starts the file again.
    ASSERT_EQ(AlmAPILogFileOpen(), 1);
    const std::string longLine(2000, 'x');
    EXPECT_EQ(AlmAPILogIt("%s", longLine.c_str()), 1021);
    AlmAPILogFileClose();
    const std::string again = logText();
    EXPECT_EQ(again.find("value 7"), std::string::npos);
    EXPECT_NE(again.find(std::string(1021, 'x') + "\r\n"), std::string::npos);
}

TEST_F(UtilitiesTest, HexDumpShowsChunksOfThreeHundredTwenty) {
    const std::string eight = "ABCDEFGH";
    ASSERT_EQ(AlmAPIHexDump(eight.data(), 8), 1);
    ASSERT_EQ(prompts().size(), 1u);
    const std::string one = prompts()[0].text;
    EXPECT_EQ(prompts()[0].caption, "Almanor API");
    EXPECT_NE(one.find(": 41 42 43 44 45 46 47 48 "), std::string::npos);
    EXPECT_EQ(one.find(':', one.find(": ") + 1), std::string::npos);  // no text column
    EXPECT_EQ(one.find("\r\n"), std::string::npos);

    // Nine unterminated bytes: the column shows only the first group's eight.
    const char nine[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    ASSERT_EQ(AlmAPIHexDump(nine, 9), 1);
    const std::string two = prompts()[1].text;
    EXPECT_NE(two.find("68  :abcdefgh \r\n"), std::string::npos);
    EXPECT_NE(two.find(": 69 "), std::string::npos);

    const std::vector<char> many(321, 'z');
    ASSERT_EQ(AlmAPIHexDump(many.data(), 321), 1);
    ASSERT_EQ(prompts().size(), 4u);
    EXPECT_EQ(prompts()[3].text.size(), 16u + 2 + 3);

    const std::string log = logText();
    EXPECT_NE(log.find("strlen 321 lMaxDisplay 321"), std::string::npos);
    EXPECT_NE(log.find("cbMax 320 lMaxDisplay 321"), std::string::npos);
    EXPECT_NE(log.find("cbMax 1 lMaxDisplay 1"), std::string::npos);

    EXPECT_EQ(AlmAPIHexDump(nullptr, 4), 0);
    EXPECT_EQ(AlmAPIHexDump("\0abc", 4), 0);
    EXPECT_EQ(AlmAPIHexDump("abc", -1), 0);
    EXPECT_EQ(prompts().size(), 4u);
}

TEST_F(UtilitiesTest, AlarmDefaultsComeFromTheUserSetup) {
    HALMSECTION calendar = AlmAPISectionOpen(file_, "CALENDAR");
    int32_t before = 7;
    int32_t offset = 11;
    int32_t units = 13;
    char tune[8] = "none";
    EXPECT_EQ(AlmAPIAlarmGetDefaultInfo(calendar, &before, &offset, &units, tune, sizeof tune), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(offset, 11);
    EXPECT_EQ(units, 13);
    EXPECT_STREQ(tune, "none");

    reg::RegKey product = reg::RegKey::create(reg::HKEY_CURRENT_USER, "Software\\Pellar\\Almanor");
    product.createSubKey("12.0");
    reg::RegKey setup = product.createSubKey("99.1\\UserSetup");
    setup.setDword("DefaultCalAlarms", 1);
    setup.setDword("CalBefore", 0);
    setup.setDword("CalOffset", 15);
    setup.setString("Favourite Alarm Tune", "Morning chimes");
    EXPECT_EQ(AlmAPIAlarmGetDefaultInfo(calendar, &before, &offset, &units, tune, sizeof tune), 1);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(offset, 15);
    EXPECT_EQ(units, 13);
    EXPECT_STREQ(tune, "Morning");

    HALMSECTION address = AlmAPISectionOpen(file_, "Address");
    EXPECT_EQ(AlmAPIAlarmGetDefaultInfo(address, &before, &offset, &units, tune, sizeof tune), 0);
    EXPECT_EQ(before, 1);
}

TEST_F(UtilitiesTest, RefreshPostsKeysOnlyToPlannerWindows) {
    AlmAPIFileRefreshAsk(0);  // nobody to ask
    FakeWindows fake;
    almapi::setTopLevelWindows(&fake);
    AlmAPIFileRefreshAsk(0);
    almapi::setTopLevelWindows(nullptr);
    ASSERT_EQ(fake.posts.size(), 2u);
    EXPECT_EQ(fake.posts[0].window, FakeWindows::planner());
    EXPECT_EQ(fake.posts[0].message, almapi::kKeyDown);
    EXPECT_EQ(fake.posts[0].key, almapi::kKeyF9);
    EXPECT_EQ(fake.posts[0].lParam, 0u);
    EXPECT_EQ(fake.posts[1].message, almapi::kKeyUp);
    EXPECT_EQ(fake.posts[1].lParam, 0xC0000001u);
}

TEST_F(UtilitiesTest, SmallPassThroughs) {
    EXPECT_EQ(AlmAPIGetCurrentBackendType(), 1);
    EXPECT_EQ(AlmAPIScriptAddr(-42), -42);
    char out[4] = "xyz";
    EXPECT_EQ(AlmAPImemcpy(out, "ab", 2), out);
    EXPECT_STREQ(out, "abz");
    EXPECT_EQ(AlmAPIProcByOrdinal(815), reinterpret_cast<void*>(&AlmAPIHexDump));
    AlmDateTime now{};
    EXPECT_EQ(almapi::fillCurrentDateTime(&now), 1);
    EXPECT_EQ(now.gmtOffset, 0);
    EXPECT_FALSE(almapi::loadResourceText(99999));
    EXPECT_EQ(AlmAPIGetErrorCode() & 0xFFFF, 41u);
}
