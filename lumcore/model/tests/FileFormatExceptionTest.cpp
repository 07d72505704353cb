#include <gtest/gtest.h>

#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {
namespace {

TEST(FileFormatExceptionTest, CarriesThePagesReadSoFar) {
    const FileFormatException bare("damaged");
    EXPECT_EQ(bare.pageSet().pageCount(), 0);
    EXPECT_EQ(FileFormatException(std::string("damaged")).pageSet().pageCount(), 0);

    PageSet read;
    for (int i = 0; i < 3; ++i) {
        read.addPage(Page());
    }
    const FileFormatException withPages(std::string("truncated"), read);
    const FileFormatException copy = withPages;
    for (const auto* e : {&withPages, &copy}) {
        EXPECT_TRUE(e->pageSet() == read);
        EXPECT_EQ(e->pageSet().pageCount(), 3);
        EXPECT_STREQ(e->what(), "truncated");
    }
    FileFormatException assigned("other");
    assigned = withPages;
    EXPECT_TRUE(assigned.pageSet() == read);
    EXPECT_EQ(assigned.getMessage(), "truncated");
}

TEST(FileFormatExceptionTest, PointDataIsAFormatError) {
    try {
        throw PointDataException("Stroke point data too short");
    } catch (const FileFormatException& e) {
        EXPECT_EQ(e.getMessage(), "Stroke point data too short");
        EXPECT_STREQ(e.what(), e.getMessage().c_str());
        EXPECT_EQ(e.pageSet().pageCount(), 0);
        return;
    }
    ADD_FAILURE() << "not caught";
}

TEST(FileFormatExceptionTest, FormatErrorsAreLibraryExceptions) {
    EXPECT_THROW(throw FileFormatException("x", PageSet()), Exception);
    EXPECT_THROW(throw PointDataException(std::string("x")), Exception);
}

}  // namespace
}  // namespace Lumora
