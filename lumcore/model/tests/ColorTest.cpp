#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Color.h"

namespace Lumora {
namespace {

using ByteList = std::vector<unsigned char>;

ByteList stored(const Color& c) {
    BytesStream sink;
    InkOutputStream out(sink);
    c.marshallColor(out);
    const Bytes bytes = sink.getBytes();
    return ByteList(bytes.data(), bytes.data() + bytes.length());
}

Color read(const ByteList& bytes) {
    InkInputStream in(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), 0);
    Color c(1, 2, 3);
    c.demarshallColor(in);
    return c;
}

TEST(ColorTest, ConstantsAndDefault) {
    EXPECT_EQ(Color(), Color::black);
    const struct {
        Color color;
        int r, g, b;
    } cases[] = {
        {Color::black, 0, 0, 0},      {Color::white, 255, 255, 255}, {Color::red, 255, 0, 0},
        {Color::yellow, 255, 255, 0}, {Color::green, 0, 255, 0},     {Color::cyan, 0, 255, 255},
        {Color::blue, 0, 0, 255},     {Color::magenta, 255, 0, 255}, {Color::grey, 128, 128, 128},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.getRedValue(), c.r);
        EXPECT_EQ(c.color.getGreenValue(), c.g);
        EXPECT_EQ(c.color.getBlueValue(), c.b);
    }
    Color c;
    c.setColor(1, 2, 3);
    EXPECT_EQ(c, Color(1, 2, 3));
}

TEST(ColorTest, StoredFormHoldsRedInTheLowByte) {
    EXPECT_EQ(stored(Color::red), (ByteList{0, 0, 0, 0xFF}));
    EXPECT_EQ(stored(Color::blue), (ByteList{0, 0xFF, 0, 0}));
    EXPECT_EQ(stored(Color(0x12, 0x34, 0x56)), (ByteList{0, 0x56, 0x34, 0x12}));

    EXPECT_EQ(read({0, 0, 0, 0xFF}), Color::red);
    EXPECT_EQ(read({0x00, 0xFF, 0xFF, 0xFF}), Color::white);
    EXPECT_EQ(read({0xAB, 0xFF, 0xFF, 0xFF}), Color::white);  // top byte ignored
    EXPECT_EQ(read(stored(Color(9, 8, 7))), Color(9, 8, 7));
}

TEST(ColorTest, PrintsHexAndReturnsToDecimal) {
    std::ostringstream os;
    os << Color::grey << ' ' << 255;
    EXPECT_EQ(os.str(), "80 80 80 255");
    std::ostringstream mixed;
    mixed << Color(255, 128, 0);
    EXPECT_EQ(mixed.str(), "ff 80 0");
}

}  // namespace
}  // namespace Lumora
