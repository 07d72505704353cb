/*
 * Checks how menu item names are cleaned, drawn into small bitmaps and sent to a notepad. The
 * first tests call the rendering, packing and string functions directly and compare bits or text.
 * The SendMenuTest cases then open a device over a link to a simulator and look at both ends: the
 * link records which verbs were sent and in what order, and the simulator holds the bitmaps and
 * menus it received.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedozException.h"
#include "device/testsupport/TestNotepad.h"
#include "platform/bytes/ByteOrder.h"

using namespace glyphon;

namespace {

// Also true for an empty vector, so a size check is needed where the length matters.
bool allZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Draws the text as one unsplit line of the item's size, as a reference for the halves that
// renderItemLines returns.
std::vector<std::uint8_t> bitsOf(const char* text) {
    return CW32Text2Raster(text, kItemLineWidth, kItemLineHeight).bits();
}

}  // namespace

TEST(MenuItemBitmapTest, ShortNamesTakeOneLineAndWideOnesSplitAtHalfTheirCharacters) {
    const auto [shortFirst, shortSecond] = renderItemLines("Mail");
    // One line is 64 by 16 dots at one bit each, which makes 128 bytes.
    EXPECT_EQ(shortFirst.size(), 128u);
    EXPECT_FALSE(allZero(shortFirst.bits()));
    EXPECT_TRUE(allZero(shortSecond.bits()));
    EXPECT_TRUE(fitsInItemBitmap("Mail"));

    // Guards the premise: if seven W fitted on one line, the split below would not be tested.
    ASSERT_FALSE(CW32Text2Raster("WWWWWWW", 64, 16).fitsHorizontally());
    const auto [first, second] = renderItemLines("WWWWWWW");
    // Seven characters split at 7 / 2 = 3, so the odd one goes to the second line.
    EXPECT_EQ(first.bits(), bitsOf("WWW"));
    EXPECT_EQ(second.bits(), bitsOf("WWWW"));

    // Characters are code points of the device text: "€" is one, "日" is "?".
    const auto [euroFirst, euroSecond] = renderItemLines("€€€€€€€€€€€日");
    // Twelve characters split six and six: six euro signs, then five and the replaced character.
    EXPECT_EQ(euroFirst.bits(), bitsOf("€€€€€€"));
    EXPECT_EQ(euroSecond.bits(), bitsOf("€€€€€?"));

    // The item bitmap is the two lines of 128 bytes one after the other, 256 in all.
    const Lumora::ByteArray<256> bitmap = renderItemBitmap("WWWWWWW");
    EXPECT_TRUE(std::equal(first.bits().begin(), first.bits().end(), bitmap.data()));
    EXPECT_TRUE(std::equal(second.bits().begin(), second.bits().end(), bitmap.data() + 128));

    EXPECT_TRUE(fitsInItemBitmap(""));
    EXPECT_EQ(renderItemBitmap(""), Lumora::ByteArray<256>());
}

TEST(MenuItemBitmapTest, BandsHoldRowsFromEightDownwardsTopRowInBitZero) {
    const int width = 64;
    const int height = 16;
    // The surface has eight rows more than the bitmap: 24 rows for a height of 16.
    std::vector<bool> surface(std::size_t{width} * (height + 8));
    const auto set = [&](std::size_t x, std::size_t y) { surface[y * width + x] = true; };
    set(0, 0);  // dropped
    set(5, 8);
    set(7, 23);
    set(9, 15);
    const std::vector<std::uint8_t> bits = packBands(surface, width, height);
    ASSERT_EQ(bits.size(), 128u);
    EXPECT_EQ(bits[0], 0);
    // Row 8 is the top row of the first band, so column 5 gets bit 0. Row 15 is the last of that
    // band and gives 0x80 at column 9.
    EXPECT_EQ(bits[5], 0x01);
    EXPECT_EQ(bits[9], 0x80);
    // Row 23 is row 15 of the bitmap, the last of the second band, whose bytes start at 64.
    EXPECT_EQ(bits[64 + 7], 0x80);
    // Three set bytes for four dots: the dot in row 0 must not turn up anywhere else.
    EXPECT_EQ(std::count_if(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; }), 3);
}

TEST(MenuItemBitmapTest, CleaningAndTheStringFunctions) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Leading spaces go but trailing spaces and tabs stay, and the nine refused characters are
    // dropped wherever they stand.
    const Case cleaned[] = {
        {"  :Word", "Word"},
        {"Name  ", "Name  "},
        {"\tTab", "\tTab"},
        {"a*b|c\\d:e\"f<g>h?i/j", "abcdefghij"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cleaned) {
        EXPECT_EQ(cleanMenuItemName(c.in), c.out) << c.in;
    }
    const std::string longName = "Quarterly planning meeting notes";
    const std::string shortened = cleanMenuItemName(longName);
    EXPECT_LT(shortened.size(), longName.size());
    EXPECT_TRUE(longName.starts_with(shortened));
    EXPECT_TRUE(fitsInItemBitmap(shortened));
    // One character more would not fit, so the name was cut to the longest prefix that does. The
    // name has no refused characters; otherwise the result would not be a plain prefix of it.
    EXPECT_FALSE(fitsInItemBitmap(longName.substr(0, shortened.size() + 1)));

    for (const char* blank : {"", "   "}) {
        EXPECT_EQ(stripLeadingSpaces(blank), "");
        EXPECT_EQ(stripTrailingSpaces(blank), "");
    }
    EXPECT_EQ(stripLeadingSpaces("  a b "), "a b ");
    EXPECT_EQ(stripTrailingSpaces("  a b "), "  a b");
    EXPECT_EQ(removeInvalidCharacters("C:/x?"), "Cx");
    EXPECT_TRUE(hasNoInvalidCharacters(""));
    EXPECT_FALSE(hasNoInvalidCharacters("a<b"));

    // Letter case is ignored in the comparison, but a trailing space makes a different name.
    EXPECT_FALSE(nameNotInList("Folder", {"Other", "FOLDER"}));
    EXPECT_TRUE(nameNotInList("Folder", {"Folder "}));
    EXPECT_TRUE(nameNotInList("Folder", {}));
}

namespace {

// A notepad that accepts the bitmap verbs.
class SendMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_.setFullVerbSet(true);
        auto link = std::make_unique<kxtest::SimulatorLink>(simulator_);
        // The raw pointer is taken before ownership moves to the device, and it is valid only as
        // long as device_ lives.
        link_ = link.get();
        device_ = std::make_unique<Lumora::DuvAdedoz>(50, std::move(link));
        ASSERT_EQ(device_->getStatus(), 0);
        // Drops whatever was sent while the device was opened, so that sentTypes shows only the
        // test's own traffic.
        link_->clearSent();
    }
    std::vector<std::uint32_t> sentTypes() const {
        std::vector<std::uint32_t> types;
        for (const auto& m : link_->sent()) {
            types.push_back(Lumora::message::readHeader(m.data(), m.size()).type);
        }
        return types;
    }
    static Lumora::DeviceMenu menuOf(std::initializer_list<const char*> names) {
        Lumora::DeviceMenu menu(static_cast<std::uint32_t>(names.size()));
        std::int8_t id = 1;
        for (const char* name : names) {
            // Ids count from 1 and positions from 0: the second name gets id 2 and goes to
            // position 1.
            menu.setItem(Lumora::DeviceMenuItem(name, "NBK", 0, 1, id),
                         static_cast<std::size_t>(id - 1));
            ++id;
        }
        return menu;
    }

    // Declaration order matters: simulator_ is built on played_, and device_ with its link must be
    // destroyed before the simulator it talks to.
    Lumora::DuvAdedozState played_;
    Lumora::Simulator simulator_{played_, 0, std::make_unique<kxtest::IdleLink>()};
    kxtest::SimulatorLink* link_ = nullptr;
    std::unique_ptr<Lumora::DuvAdedoz> device_;
};

constexpr std::uint32_t kBitmapVerb = Lumora::message::BITMAP_MENU_ITEM_VERB;
constexpr std::uint32_t kMenuVerb = Lumora::message::MENU_VERB;

}  // namespace

TEST_F(SendMenuTest, ItemBitmapsGoFirstThenTheMenu) {
    const auto menu = menuOf({"Inbox", "Ideas  ", "WWWWWWW"});
    EXPECT_TRUE(sendMenuWithBitmaps(*device_, menu, Lumora::DuvAdedozState::RIGHT_MENU));
    EXPECT_EQ(sentTypes(),
              (std::vector<std::uint32_t>{kBitmapVerb, kBitmapVerb, kBitmapVerb, kMenuVerb}));
    // The arguments select the menu, 1 for the right and 0 for the left, and the item by its id.
    const auto ideas = simulator_.menuBitmap(1, 2);
    ASSERT_TRUE(ideas);
    // The bitmap carries the name without its trailing spaces, while the menu that arrives equals
    // the one passed in.
    EXPECT_EQ(ideas->getName().getString(), "Ideas");
    EXPECT_EQ(ideas->getDeviceBitmap(), renderItemBitmap("Ideas"));
    EXPECT_EQ(simulator_.menuBitmap(1, 3)->getDeviceBitmap(), renderItemBitmap("WWWWWWW"));
    EXPECT_EQ(played_.getMenu(Lumora::DuvAdedozState::RIGHT_MENU), menu);

    link_->clearSent();
    sendBothMenusWithBitmaps(*device_, menuOf({"Task"}), menuOf({"F1", "F2"}));
    // One bitmap for the left item and two for the right ones all go out before either menu.
    EXPECT_EQ(sentTypes(), (std::vector<std::uint32_t>{kBitmapVerb, kBitmapVerb, kBitmapVerb,
                                                       kMenuVerb, kMenuVerb}));
    EXPECT_EQ(simulator_.menuBitmap(0, 1)->getDeviceBitmap(), renderItemBitmap("Task"));
}

TEST_F(SendMenuTest, AFailedItemBitmapSendsNoMenu) {
    int bitmaps = 0;
    link_->filter = [&](const Lumora::message::Header& verb, std::vector<std::uint8_t>& response) {
        // Only the second bitmap's response is altered, so the first item succeeds and the failure
        // comes in the middle of the menu.
        if (verb.type == kBitmapVerb && ++bitmaps == 2) {
            zoq::platform::putBe32(response.data() + 12, 4);
        }
        return true;
    };
    EXPECT_THROW(
        sendMenuWithBitmaps(*device_, menuOf({"A", "B", "C"}), Lumora::DuvAdedozState::LEFT_MENU),
        Lumora::DuvAdedozException);
    // The exception stops the sequence: neither the bitmap for "C" nor the menu is sent.
    EXPECT_EQ(sentTypes(), (std::vector<std::uint32_t>{kBitmapVerb, kBitmapVerb}));
}
