#include <gtest/gtest.h>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/notebook/PageLocator.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

using Lumora::Handle;

using fakes::Notebook;

Handle<DataModelItem> notebook(const char* location) {
    return Lumora::makeHandle<Notebook>(location);
}

TEST(DataModelItemTest, UnsavedChangesFollowTheCounts) {
    const auto item = notebook("Work");

    // Change, save, take back: taking back is itself an unsaved change.
    item->addChange();
    EXPECT_TRUE(item->save());
    item->removeChange();
    EXPECT_TRUE(item->hasUnsavedChanges());
    EXPECT_TRUE(item->save());

    // Change and take back without saving: nothing to write.
    item->addChange();
    item->removeChange();
    EXPECT_FALSE(item->hasUnsavedChanges());
    EXPECT_FALSE(item->save());
    EXPECT_EQ(static_cast<Notebook&>(*item).writes, 2);
    EXPECT_EQ(item->getHistory(), nullptr);
}

class EmptyType : public DataModelType {
public:
    Lumora::PageSet getPageSet() const override { return {}; }
    PageLocator getPageLocator() const override { return {}; }
    Lumora::ScribbleAttributeIndex getIndex() const override { return {}; }
    std::int32_t getCurrentPage() const override { return -1; }
    void setCurrentPage(std::int32_t) override {}
};

TEST(DataModelTypeTest, BaseAnswersNoItemAndNoHistory) {
    const EmptyType type;
    EXPECT_TRUE(type.getActiveItem().isNull());
    EXPECT_EQ(type.getHistory(), nullptr);
    EXPECT_EQ(type.getIndex().size(), 0);
}

TEST(PageLocatorTest, OverANotebookAnswersEveryPosition) {
    const auto item = notebook("Work");
    const PageLocator locator(item);
    for (const int position : {-1, 0, 7, 1000}) {
        EXPECT_EQ(locator.getItem(position), item);
        EXPECT_EQ(locator.getPageNumber(position), position);
        EXPECT_EQ(locator.getLocation(position), "Work");
    }
}

TEST(PageLocatorTest, DefaultAnswersNothingButThePosition) {
    const PageLocator locator;
    EXPECT_TRUE(locator.getItem(2).isNull());
    EXPECT_EQ(locator.getPageNumber(2), 2);
    EXPECT_EQ(locator.getLocation(2), "");
}

TEST(PageLocatorTest, OverAPageMapAnswersPerEntry) {
    const auto work = notebook("Work");
    const auto home = notebook("Home");
    const auto map = Lumora::makeHandle<PageLocator::PageMap>();
    map->insert(0, work, 4);
    map->insert(1, Handle<DataModelItem>(), 9);
    map->insert(0, home, 2);  // shifts the others up
    EXPECT_THROW(map->insert(4, home, 0), std::out_of_range);

    const PageLocator locator(map);
    EXPECT_EQ(locator.getItem(0), home);
    EXPECT_EQ(locator.getPageNumber(0), 2);
    EXPECT_EQ(locator.getItem(1), work);
    EXPECT_EQ(locator.getPageNumber(1), 4);
    EXPECT_EQ(locator.getLocation(1), "Work");
    EXPECT_EQ(locator.getLocation(2), "");  // an entry without a notebook
    EXPECT_EQ(locator.getPageNumber(2), 9);
    for (const int outside : {-1, 3}) {
        EXPECT_TRUE(locator.getItem(outside).isNull());
        EXPECT_EQ(locator.getPageNumber(outside), -1);
        EXPECT_EQ(locator.getLocation(outside), "");
    }

    // A copy shares the map, so a later entry shows through both.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the point
    const PageLocator copy = locator;
    map->insert(3, work, 0);
    EXPECT_EQ(copy.getPageNumber(3), 0);
}

}  // namespace
