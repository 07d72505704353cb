#include "scrivo/commands/ChangeCountOperation.h"

#include <gtest/gtest.h>

#include <vector>

#include "scrivo/notebook/tests/NotebookFake.h"

namespace {

TEST(ChangeCountOperationTest, CountsUpOnApplyAndDownOnUndo) {
    const Lumora::Handle<DataModelItem> item = Lumora::makeHandle<fakes::Notebook>("Work");
    ChangeCountOperation operation(item);
    std::vector<int> counts{item->getChangeCount()};
    operation.apply();
    counts.push_back(item->getChangeCount());
    operation.undo();
    counts.push_back(item->getChangeCount());
    operation.clone()->apply();  // a clone shares the item
    counts.push_back(item->getChangeCount());
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 0, 1}));
}

}  // namespace
