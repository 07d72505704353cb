#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almback/AlmBackend.h"

using almtest::PlannerTest;

namespace {

// The options records of the standard file are keyed by the unique id of the
// section's catalogue record.
class OptionsTest : public PlannerTest {
protected:
    std::vector<char> catalogueId(const char* name) {
        const almback::Handle file = almapi::fromApi(file_);
        const almback::Handle catalogue = almback::AlmSections::open(file, "__SECTIONS");
        const almback::Handle record = almback::AlmRecords::find(catalogue, 3, name, -1);
        std::vector<char> id(8);
        std::memcpy(id.data(), almback::AlmFields::read(record, 0, 0), 8);
        almback::AlmSections::close(catalogue);
        return id;
    }
    void removeOptions(const char* section) {
        const almback::Handle s = almback::AlmSections::open(almapi::fromApi(file_), section);
        const almback::Handle r = almback::AlmRecords::byPosition(s, 0, almback::kFirst);
        almback::AlmRecords::beginEdit(r);
        almback::AlmRecords::remove(r);
        almback::AlmSections::close(s);
    }
};

std::string texts(const char* list) {
    std::string joined;
    for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
        joined += std::string(p) + "|";
    }
    return joined;
}

TEST_F(OptionsTest, NoPlannerOptionsGivesTheDefaultBlock) {
    removeOptions("PlannerOptions");
    const std::vector<char> key = catalogueId("Planner");
    HALMOPTIONS options = AlmAPIOptionsOpen(file_, 512, key.data());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(*static_cast<const int16_t*>(AlmAPIOptionsFieldGet(options, 5)), 0);
    EXPECT_EQ(*static_cast<const int16_t*>(AlmAPIOptionsFieldGet(options, 7)), 8);
    // Only the low 16 bits of the field number count.
    EXPECT_EQ(*static_cast<const int32_t*>(AlmAPIOptionsFieldGet(options, 0x10008)), 18);
    const auto* list = static_cast<const char*>(AlmAPIOptionsFieldGet(options, 9));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(list),
              "Red|Green|Blue|Yellow|Magenta|Cyan|Orange|Purple|Brown|Grey|Pink|Olive|Navy|Teal|"
              "Maroon|");
    EXPECT_EQ(AlmAPIOptionsFieldGet(options, 9), list);
    EXPECT_EQ(AlmAPIOptionsFieldGet(options, 10), nullptr);
    EXPECT_EQ(AlmAPIOptionsClose(options), 1);
}

TEST_F(OptionsTest, NoOptionsValuesByType) {
    struct Case {
        uint32_t type;
        const char* section;
        const char* catalogue;
        intptr_t none;
    };
    const Case cases[] = {{256, "CalendarOptions", "CALENDAR", -1},
                          {768, "TodoOptions", "To Do", -3},
                          {1536, "AnniversaryOptions", "Anniversary", -5},
                          {1792, "PhoneLogOptions", "Phone log", -6},
                          {1296, "NotepadOptions", "Notepad", -7}};
    for (const Case& c : cases) {
        removeOptions(c.section);
        HALMOPTIONS options = AlmAPIOptionsOpen(file_, c.type, catalogueId(c.catalogue).data());
        EXPECT_EQ(reinterpret_cast<intptr_t>(options), c.none) << c.type;
        EXPECT_EQ(AlmAPIOptionsFieldGet(options, 5), nullptr);
        EXPECT_EQ(AlmAPIOptionsClose(options), 1);
    }
    // The Calendar's no-options value.
    const auto* calendar = static_cast<const int16_t*>(AlmAPIOptionsFieldGet(almapi::toApi(-1), 6));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(*calendar, 1);
    EXPECT_EQ(AlmAPIOptionsOpen(file_, 2304, "x"), nullptr);
}

TEST_F(OptionsTest, StoredOptionsAreReadBack) {
    const std::vector<char> key = catalogueId("To Do");
    {
        const almback::Handle s = almback::AlmSections::open(almapi::fromApi(file_), "TodoOptions");
        const almback::Handle r = almback::AlmRecords::byPosition(s, 0, almback::kFirst);
        almback::AlmRecords::beginEdit(r);
        almback::AlmFields::write(r, 5, "sorted by date", -1);  // API field 4
        almback::AlmRecords::save(r);
        almback::AlmSections::close(s);
    }
    HALMOPTIONS options = AlmAPIOptionsOpen(file_, 768, key.data());
    ASSERT_NE(options, nullptr);
    ASSERT_NE(AlmAPIOptionsFieldGet(options, 4), nullptr);
    EXPECT_STREQ(static_cast<const char*>(AlmAPIOptionsFieldGet(options, 4)), "sorted by date");
    EXPECT_EQ(AlmAPIOptionsClose(options), 1);
    // A key that matches no record is a file without options.
    const char unknown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reinterpret_cast<intptr_t>(AlmAPIOptionsOpen(file_, 768, unknown)), -3);
}

// The checksum against a bit-at-a-time reference.
uint32_t referenceCrc(uint32_t crc, const std::vector<unsigned char>& bytes) {
    for (unsigned char b : bytes) {
        crc ^= static_cast<uint32_t>(b) << 24;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

TEST(Checksum, CheckValueEmptyInputAndReference) {
    EXPECT_EQ(AlmAPIUpdateCrc(0xFFFFFFFFu, "123456789", 9), 0x0376E6E7u);
    EXPECT_EQ(AlmAPIUpdateCrc(0x12345678u, "abc", 0), 0x12345678u);
    std::mt19937 random(58);
    std::vector<unsigned char> bytes(4099);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    const uint32_t start = random();
    // In two pieces: the register carries over.
    const uint32_t half = AlmAPIUpdateCrc(start, bytes.data(), 1000);
    EXPECT_EQ(AlmAPIUpdateCrc(half, bytes.data() + 1000, 3099), referenceCrc(start, bytes));
}

struct Converted {
    std::string text;
    int32_t cutoff;
};

Converted convert(std::string_view rtf, uint32_t size = 256) {
    std::vector<char> out(size + 1, '@');
    int32_t cutoff = -1;
    EXPECT_EQ(
        AlmAPIRTF2Plain(out.data(), size, rtf.data(), static_cast<uint32_t>(rtf.size()), &cutoff),
        1);
    EXPECT_EQ(out[size], '@') << "wrote past the buffer";
    return {size == 0 ? std::string() : std::string(out.data()), cutoff};
}

TEST(RtfToPlain, Examples) {
    const struct {
        const char* rtf;
        const char* plain;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Hello\\par World}", "Hello\r\nWorld"},
        {"a\\'e9b",
         "a\xe9"
         "b"},
        {"\\sectd x", "x"},
        {"\\sect x", "\r\nx"},
        {"a\\tab b\\~c\\_d\\-e", "a\tb c-d-e"},
        {"\\{\\}\\\\", "{}\\"},
        {"{\\*\\generator x}{\\colortbl;\\red0;}kept", "kept"},
        {"\\b0\\fs-24 bold\\:", "bold:"},
        {"\\'4", ""},  // an escape cut short ends the text
        {"x\\'4a\\'4Ay", "xJJy"},
        {"tab\tand\nline", "tabandline"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.rtf).text, c.plain) << c.rtf;
    }
}

TEST(RtfToPlain, RoomAndCutOff) {
    // "ab" leaves one character of room: the tab does not go in.
    const Converted tab = convert("ab\\tab c", 4);
    EXPECT_EQ(tab.text, "ab");
    EXPECT_EQ(tab.cutoff, 1);
    EXPECT_EQ(convert("ab\\tab c", 5).text, "ab\tc");
    EXPECT_EQ(convert("abc", 4).cutoff, 0);
    EXPECT_EQ(convert("abcd", 4).cutoff, 1);
    const Converted one = convert("anything", 1);
    EXPECT_EQ(one.text, "");
    EXPECT_EQ(one.cutoff, 1);
    EXPECT_EQ(convert("", 1).cutoff, 0);
    convert("abc", 0);  // writes nothing at all
}

TEST(RtfToPlain, CutOffLeavesNoStaleBytes) {
    // A buffer full of old content; a line break that does not fit ends the text.
    std::vector<char> out(16, 'Z');
    const std::string rtf = "0123456789abc\\par more";
    int32_t cutoff = 0;
    AlmAPIRTF2Plain(out.data(), 16, rtf.data(), static_cast<uint32_t>(rtf.size()), &cutoff);
    EXPECT_EQ(cutoff, 1);
    EXPECT_EQ(std::string(out.data()), "0123456789abc");
    for (std::size_t i = 0; i < std::strlen(out.data()); ++i) {
        EXPECT_NE(out[i], 'Z') << i;
    }
}

}  // namespace
