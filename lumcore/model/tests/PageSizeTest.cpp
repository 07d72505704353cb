#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {
namespace {

TEST(PageSizeTest, ValidationAcceptsZeroAndRejectsNegativeOrNaN) {
    EXPECT_NO_THROW(PageSize(0, 0));
    const struct {
        float width, height;
        const char* tail;
    } bad[] = {
        {-1, 27.94f, "-1, 27.94"},
        {-0.5f, 1, "-0.5, 1"},
        {1, -2.5f, "1, -2.5"},
        {NAN, 1, "nan, 1"},
    };
    for (const auto& c : bad) {
        try {
            PageSize(c.width, c.height);
            ADD_FAILURE() << "accepted " << c.tail;
        } catch (const InkException& e) {
            EXPECT_EQ(e.getMessage(),
                      std::string("Attempt to create PageSize with negative dimension: ") + c.tail);
        }
    }
}

TEST(PageSizeTest, ConstantsDefaultAndIsWithin) {
    EXPECT_EQ(PageSize(), PageSize::_letterSize);
    EXPECT_EQ(PageSize::_letterSize.width(), 21.59f);
    EXPECT_EQ(PageSize::_letterSize.height(), 27.94f);
    EXPECT_EQ(PageSize::_letterLsSize, PageSize(27.94f, 21.59f));
    EXPECT_EQ(PageSize::_kwSize, PageSize(15.24f, 22.86f));
    EXPECT_EQ(PageSize::_kwLsSize, PageSize(22.86f, 15.24f));
    EXPECT_NE(PageSize::_letterSize, PageSize::_letterLsSize);

    EXPECT_TRUE(PageSize::_kwSize.isWithin(PageSize::_letterSize));
    EXPECT_FALSE(PageSize::_letterLsSize.isWithin(PageSize::_letterSize));
    EXPECT_TRUE(PageSize::_letterSize.isWithin(PageSize::_letterSize));
    EXPECT_TRUE(PageSize(0, 0).isWithin(PageSize::_kwSize));
}

}  // namespace
}  // namespace Lumora
