/*
 * These tests check the value records that the device and its settings share: fixed-width text,
 * menus, times and the whole device state. Each record is taken to one outside form, wire bytes or
 * text, and usually back again, so both directions have to agree. Changing a field's offset,
 * width, padding or byte order breaks them. No device or connection is involved, and failures are
 * read as exception codes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "device/lumora/DuvAdedozState.h"
#include "platform/testing/TempDir.h"

using namespace Lumora;

namespace {

// Returns the code of the exception that f throws, or Code 0 if it throws none. The message is
// written only on a throw and otherwise keeps what it held.
template <typename F>
DuvAdedozException::Code codeOf(F&& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const DuvAdedozException& e) {
        if (message != nullptr) {
            *message = e.getMessage();
        }
        return e.getCode();
    }
    return DuvAdedozException::Code{0};
}

// One name has a space and the other is empty, the two cases that the text form has to write
// specially.
DeviceMenu twoItemMenu() {
    DeviceMenu menu(2);
    menu.setItem(DeviceMenuItem("New Page", "Kw", 0, 0, 1), 0);
    menu.setItem(DeviceMenuItem("", "Kw", 0, 0, 2), 1);
    return menu;
}

}  // namespace

// The constructor refuses text that is too long, while setContents cuts it. setContents also fills
// only a blank array: "x" stays as it is, and "a long text" becomes the 8 characters "a long t".
TEST(CharArrayTest, LengthPaddingAndSetContents) {
    std::string message;
    EXPECT_EQ(codeOf([] { CharArray<16>("abcdefghijklmnopq"); }, &message),
              DuvAdedozException::NAME_TOO_LONG);
    EXPECT_EQ(message, "Name length of 17 exceeds maximum of 16");

    const CharArray<16> ab("ab");
    EXPECT_EQ(std::string(ab.data(), 16), "ab              ");
    EXPECT_EQ(ab.getString(), "ab");
    EXPECT_EQ(ab.strlen(), 2u);

    CharArray<8> held("x");
    held.setContents("other");
    EXPECT_EQ(held.getString(), "x");
    CharArray<8> blank;
    blank.setContents("a long text");
    EXPECT_EQ(blank.getString(), "a long t");
}

// The width counts characters on the device, not UTF-8 bytes. A character with no Windows-1252
// form becomes '?', and that loss cannot be undone on reading.
TEST(CharArrayTest, TextIsWindows1252OnTheDeviceAndUtf8Outside) {
    const CharArray<8> name("é€漢");
    EXPECT_EQ(static_cast<unsigned char>(name.data()[0]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(name.data()[1]), 0x80);
    EXPECT_EQ(name.data()[2], '?');
    EXPECT_EQ(name.getString(), "é€?");
    // Eight characters fit though their UTF-8 takes more bytes.
    EXPECT_EQ(CharArray<8>("éééééééé").strlen(), 8u);
}

TEST(DeviceMenuTest, MarshallsToTheSettingsTextAndBack) {
    const DeviceMenu menu = twoItemMenu();
    const std::string text = menu.marshall();
    // Blanks separate the tokens, so a blank inside a name is written as '*', and an empty name as
    // eight of them.
    EXPECT_EQ(text, "2\n|New*Page Kw 0 0 1 |\n******** Kw 0 0 2 |\n");
    DeviceMenu back;
    back.demarshall(text);
    EXPECT_EQ(back, menu);
}

TEST(DeviceMenuTest, ReadingCountsAndBlankTypes) {
    EXPECT_EQ(codeOf([] { DeviceMenu().demarshall("21\n|"); }),
              DuvAdedozException::TOO_MANY_MENU_ITEMS);
    // This number does not fit in 64 bits, and must be refused like 21 instead of wrapping to a
    // small count.
    EXPECT_EQ(codeOf([] { DeviceMenu().demarshall("99999999999999999999\n|"); }),
              DuvAdedozException::TOO_MANY_MENU_ITEMS);

    DeviceMenu three;
    // The count says 3 but two items follow; the count is kept and the third slot stays a default
    // item.
    three.demarshall("3\n|New*Page Kw 0 0 1 |\n******** Kw 0 0 2 |\n");
    EXPECT_EQ(three.getNum(), 3u);
    EXPECT_EQ(three.getItem(2), DeviceMenuItem());

    const DeviceMenu blankType(DeviceMenuItem("Name", "", 3, 1, -4));
    DeviceMenu back;
    back.demarshall(blankType.marshall());
    EXPECT_EQ(back, blankType);
    // An item written with an empty type token has four tokens.
    DeviceMenu four;
    // With four tokens in place of five, the missing one is taken to be the type, and the three
    // numbers still land in their own fields.
    four.demarshall("1\n|Name 3 1 -4 |\n");
    EXPECT_EQ(four, blankType);
}

TEST(DeviceMenuTest, WireCountAbove20IsRefused) {
    std::uint8_t bytes[DeviceMenu::kWireSize];
    twoItemMenu().toWire(bytes);
    // Byte 3 is the low byte of the big-endian count, so writing 21 there makes the count 21.
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(DeviceMenu::fromWire(bytes), twoItemMenu());
    bytes[3] = 21;
    EXPECT_EQ(codeOf([&] { DeviceMenu::fromWire(bytes); }),
              DuvAdedozException::TOO_MANY_MENU_ITEMS);
}

TEST(DeviceTimeTest, SecondsAndMilliseconds) {
    struct Case {
        std::int64_t ms, sec, part;
    };
    // 1500 ms splits into 1 s and 500 ms. A negative time gives 0 for both parts, though getTime
    // still returns it unchanged.
    for (const Case c : {Case{1500, 1, 500}, Case{0, 0, 0}, Case{-1500, 0, 0},
                         Case{1700000000123, 1700000000, 123}}) {
        const DeviceTime t(c.ms);
        EXPECT_EQ(t.getSec(), c.sec) << c.ms;
        EXPECT_EQ(t.getMs(), c.part) << c.ms;
        EXPECT_EQ(t.getTime(), c.ms);
    }
    // Big-endian in memory too.
    EXPECT_EQ(DeviceTime(0x0102).data()[7], 0x02);
    EXPECT_EQ(DeviceTime(0x0102).data()[6], 0x01);
}

TEST(DuvAdedozStateTest, ModelEraseTimeAndEndian) {
    // The high bit of the model byte makes no difference here: 0x81 and 0x01 both give 15000, 0x02
    // and 0x82 both 30000.
    for (const auto& [model, erase] :
         {std::pair<std::uint8_t, int>{0x81, 15000}, {0x01, 15000}, {0x02, 30000}, {0x82, 30000}}) {
        std::uint8_t wire[DuvAdedozState::kWireSize];
        DuvAdedozState().toWire(wire);
        wire[11] = model;
        EXPECT_EQ(DuvAdedozState::fromWire(wire).getEraseTime(), erase) << int{model};
    }
    DuvAdedozState state;
    // The two bytes of 0x0409 differ, so a swap that was not undone would show.
    state.setLanguage(0x0409);
    DuvAdedozState twice = state;
    twice.endian();
    twice.endian();
    EXPECT_EQ(twice, state);
}

// Pins the byte layout of a state. Among the first 32 bytes, 0xC3 0x50 is 50000 pages and 0x9C
// 0x40 is current page 40000. The user name is at 48, and the right menu count ends at 608 + 3 =
// 611.
TEST(DuvAdedozStateTest, DefaultStateOnTheWire) {
    DuvAdedozState state;
    state.setMenu(DeviceMenu(DeviceMenuItem("Inbox", "Fd", 1, 0, 3)), DuvAdedozState::RIGHT_MENU);
    std::uint8_t wire[DuvAdedozState::kWireSize];
    state.toWire(wire);
    const std::uint8_t head[32] = {1, 128, 55,   64,   12,   1,    9,    1,    1,    1,   1,
                                   2, 0,   2,    0,    0,    0xC3, 0x50, 0x9C, 0x40, 0,   0,
                                   0, 200, 0x31, 0x2E, 0x40, 0x40, 0x31, 0x2E, 0x24, 0x24};
    EXPECT_EQ(0, std::memcmp(wire, head, sizeof head));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wire + 48), 16), "Odalind         ");
    EXPECT_EQ(wire[611], 1);  // right menu count, big-endian
    const DuvAdedozState back = DuvAdedozState::fromWire(wire);
    EXPECT_EQ(back, state);
    EXPECT_EQ(back.getNumberOfPages(), 50000);
    EXPECT_EQ(back.getMenu(DuvAdedozState::RIGHT_MENU).getItem(0).getName().getString(), "Inbox");
}

TEST(DuvAdedozStateTest, AMenuCountAbove20FromTheDeviceIsRefused) {
    std::uint8_t wire[DuvAdedozState::kWireSize];
    DuvAdedozState().toWire(wire);
    wire[64 + 3] = 21;
    EXPECT_EQ(codeOf([&] { DuvAdedozState::fromWire(wire); }),
              DuvAdedozException::TOO_MANY_MENU_ITEMS);
    wire[64 + 3] = 0;
    // Clearing the left count first makes the right menu the only bad one. 0xFF in the top byte
    // would be negative as a signed number and so pass a check for more than 20.
    wire[608] = 0xFF;
    EXPECT_EQ(codeOf([&] { DuvAdedozState::fromWire(wire); }),
              DuvAdedozException::TOO_MANY_MENU_ITEMS);
}

TEST(DuvAdedozStateTest, TextOutputListsTheFieldsInOrder) {
    zoq::test::ScopedEnv tz("TZ", "UTC");
    tzset();
    std::uint8_t wire[DuvAdedozState::kWireSize];
    DuvAdedozState().toWire(wire);
    const DeviceTime when(1500);
    // Both times, at 32 and 40, are set to 1500 ms, which prints as one and a half seconds past
    // the epoch in UTC.
    std::memcpy(wire + 32, when.data(), 8);
    std::memcpy(wire + 40, when.data(), 8);
    std::ostringstream out;
    out << DuvAdedozState::fromWire(wire);
    tzset();
    EXPECT_EQ(out.str(),
              "version = 1\nbaudRate = 128\nbatteryLevel = 55\nmemoryUsed = 64\nnotebookID = 12\n"
              "permitClock = 1\ncontrast = 9\nbeeper = 1\ntabletMode = 1\nlanguage = 0\n"
              "numberOfPages = 50000\ncurrentPage = 40000\ndeviceID = 200\n"
              "firmwareVersion = 1.@@\n"
              "currentTimestamp = Thu Jan 01, 1970  00:00:01.500\n"
              "uploadTimestamp = Thu Jan 01, 1970  00:00:01.500\n"
              "userName = Odalind         \nlanguage = 0\nuploadType = 2\n"
              "leftMenu =      0 items:\nrightMenu =      0 items:\n");
}
