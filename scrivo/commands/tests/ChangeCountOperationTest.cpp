/*
 * Checks that the change count follows apply and undo, and that commands in a notebook's own
 * history don't keep the notebook alive. The first test drives the operation directly on a fake
 * notebook. The second writes a real notebook file, opens it, submits a command and then drops the
 * handles to see that lock and back-up disappear.
 */
#include "scrivo/commands/ChangeCountOperation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "platform/testing/TempDir.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

namespace fs = std::filesystem;

// The expected counts 0, 1, 0, 1 are start, apply, undo and the clone's apply. The last 1 shows up
// on the original item, which a clone with an item of its own would leave at 0.
TEST(ChangeCountOperationTest, CountsUpOnApplyAndDownOnUndo) {
    const Lumora::Handle<DataModelItem> item = Lumora::makeHandle<fakes::Notebook>("Work");
    ChangeCountOperation operation(item->link());
    std::vector<int> counts{item->getChangeCount()};
    operation.apply();
    counts.push_back(item->getChangeCount());
    operation.undo();
    counts.push_back(item->getChangeCount());
    operation.clone()->apply();  // a clone shares the item
    counts.push_back(item->getChangeCount());
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 0, 1}));
}

// A notebook dropped without close() goes with its last handle, though its
// own history holds commands on it: its lock goes, and its back-up with it.
TEST(ChangeCountOperationTest, ANotebookItsHistoryHoldsGoesWithItsLastHandle) {
    const zoq::test::TempDir dir;
    const zoq::test::ScopedEnv session("XDG_RUNTIME_DIR", dir.path().string());
    const fs::path notebook = dir / "Work.nbk";
    {
        // The storage is destroyed at the end of this block, before the folder below opens the
        // same path.
        Lumora::CachedPageSet pages;
        pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1000));
        Lumora::FileStorage storage(notebook.string());
        pages.writeToStorage(storage, nullptr);
    }
    const std::string backup = ScrivelloFolder::makeAutoSaveFileName(notebook.string());
    {
        const auto folder = Lumora::makeHandle<ScrivelloFolder>("Work", notebook.string(), 10);
        const Lumora::Handle<DataModelItem> item(folder);
        // 32985 is PageCommandId::letterPage, and index 1 puts the page behind the one written
        // above. The folder owns the history and the history holds this command, so a handle
        // inside the command would close a ring and the folder would outlive the block.
        ASSERT_EQ(folder->getHistory()->submit(std::make_unique<NewPageCommand>(32985, item, 1)),
                  0);
        ASSERT_TRUE(folder->hasUnsavedChanges());
        ASSERT_TRUE(folder->autoSave());
        ASSERT_TRUE(fs::exists(backup));
        ASSERT_TRUE(ScrivelloFolder::isOpenForWriting(notebook.string()));
        // Undo and redo still reach the notebook through the link.
        ASSERT_TRUE(folder->getHistory()->undo());
        EXPECT_FALSE(folder->hasUnsavedChanges());
        ASSERT_TRUE(folder->getHistory()->redo());
        EXPECT_TRUE(folder->hasUnsavedChanges());
    }
    // Both handles went out of scope without close(), so the lock and the back-up can have gone
    // only through the folder's destruction.
    EXPECT_FALSE(ScrivelloFolder::isOpenForWriting(notebook.string())) << "the notebook lives on";
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
