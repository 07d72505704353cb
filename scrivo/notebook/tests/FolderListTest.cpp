#include "scrivo/notebook/FolderList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "scrivo/undo/Command.h"
#include "scrivo/undo/CommandHistory.h"

namespace fs = std::filesystem;
using zoq::platform::PromptAnswer;

namespace {

// Records every notification as "event name", with the active item's name at
// the time of a removal.
class FolderRecorder : public FolderListListener {
public:
    explicit FolderRecorder(const FolderList& list) : list_(list) {}

    void folderAdded(const Lumora::Handle<ScrivelloFolder>& f) override {
        log("added " + f->getName());
    }
    void folderRemoved(const Lumora::Handle<ScrivelloFolder>& f) override {
        const auto active = list_.getActiveItem();
        log("removed " + f->getName() + " active=" + (active ? active->getName() : ""));
    }
    void folderRenamed(const Lumora::Handle<ScrivelloFolder>& f, const std::string& old) override {
        log("renamed " + old + "->" + f->getName());
    }
    void fileAdded(const Lumora::Handle<ScrivelloFolder>& f) override {
        log("fileAdded " + f->getName());
    }
    void fileRemoved(const Lumora::Handle<ScrivelloFolder>& f) override {
        log("fileRemoved " + f->getName());
    }
    void itemChanged(const Lumora::Handle<ScrivelloFolder>&, const std::string&) override {
        log("never");
    }
    void activeItemChanged(const Lumora::Handle<DataModelItem>& item) override {
        log("active " + item->getName());
    }

    std::vector<std::string> events;

private:
    void log(std::string event) { events.push_back(std::move(event)); }
    const FolderList& list_;
};

// Shows which string resource a prompt was made from.
class TestFolderList : public FolderList {
public:
    using FolderList::FolderList;

protected:
    std::string messageText(unsigned id, const std::string& name) const override {
        return std::to_string(id) + " " + name;
    }
};

void writeNotebook(const fs::path& path, int pages) {
    Lumora::CachedPageSet set;
    for (int i = 0; i < pages; ++i) {
        set.addPage(Lumora::Page());
    }
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

std::vector<std::string> namesOf(FolderList::Iterator it) {
    std::vector<std::string> names;
    for (; !it.atEnd(); it.next()) {
        names.push_back(it.get()->getName());
    }
    return names;
}

struct FolderFixture {
    zoq::test::TempDir dir;
    TestFolderList list{dir.path().string(), "General"};
    FolderRecorder recorder{list};
    FolderFixture() { list.addListener(&recorder); }
};

}  // namespace

TEST(FolderListTest, KeysIgnoreCaseButTheDefaultNameIsExact) {
    FolderList::KeyLess less;
    EXPECT_FALSE(less("Work", "WORK"));
    EXPECT_FALSE(less("WORK", "work"));
    EXPECT_TRUE(less("wor", "WORK"));
    EXPECT_TRUE(less("apple", "Banana"));

    FolderFixture f;
    EXPECT_TRUE(f.list.addFolder("Work"));
    EXPECT_FALSE(f.list.addFolder("WORK"));
    EXPECT_FALSE(f.list.addFolder("General"));  // lists the default folder instead
    EXPECT_TRUE(f.list.hasDefaultFolder());
    EXPECT_TRUE(fs::exists(f.dir / "General.nbk"));
    EXPECT_FALSE(f.list.removeFolder("General"));
    EXPECT_FALSE(f.list.renameFolder("General", "Other"));
    EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"added Work", "added General"}));
}

TEST(FolderListTest, IteratorsYieldTheDefaultFolderFirst) {
    FolderFixture f;
    f.list.addFolder("Zeta");
    f.list.addFolder("Archive");
    f.list.getDefaultFolder();
    f.list.addFile("/elsewhere/b.nbk");
    f.list.addFile("/elsewhere/A.nbk");

    EXPECT_EQ(namesOf(f.list.getFolderIterator()),
              (std::vector<std::string>{"General", "Archive", "Zeta"}));
    EXPECT_EQ(namesOf(f.list.find("archive")), (std::vector<std::string>{"Archive", "Zeta"}));
    EXPECT_EQ(namesOf(f.list.find("/ELSEWHERE/B.NBK")),
              (std::vector<std::string>{"/elsewhere/b.nbk"}));
    EXPECT_TRUE(f.list.find("nowhere").atEnd());
    EXPECT_EQ(namesOf(f.list.getFileIterator()),
              (std::vector<std::string>{"/elsewhere/A.nbk", "/elsewhere/b.nbk"}));
    EXPECT_TRUE(f.list.getActiveIterator().atEnd());
}

TEST(FolderListTest, ActiveItemAndCurrentPage) {
    FolderFixture f;
    writeNotebook(f.dir / "Work.nbk", 3);
    f.list.addFolder("Work");
    f.list.setCurrentPage(1);
    EXPECT_EQ(f.list.getCurrentPage(), -1);
    EXPECT_EQ(f.list.getHistory(), nullptr);

    ASSERT_TRUE(f.list.setActiveItem("work"));
    EXPECT_EQ(f.list.getCurrentPage(), 0);
    EXPECT_FALSE(f.list.setActiveItem("Work"));
    EXPECT_EQ(namesOf(f.list.getActiveIterator()), (std::vector<std::string>{"Work"}));
    EXPECT_EQ(f.list.getPageSet().pageCount(), 3);
    const struct { int asked, got; } pages[] = {{2, 2}, {3, 0}, {-1, 0}, {1, 1}};
    for (const auto& p : pages) {
        f.list.setCurrentPage(p.asked);
        EXPECT_EQ(f.list.getCurrentPage(), p.got) << p.asked;
    }

    ASSERT_TRUE(f.list.removeFolder("Work"));
    EXPECT_FALSE(f.list.getActiveItem());
    EXPECT_EQ(f.recorder.events,
              (std::vector<std::string>{"added Work", "active Work", "removed Work active="}));
    EXPECT_TRUE(fs::exists(f.dir / "Work.nbk"));
}

TEST(FolderListTest, UnreadableNotebooksAreOfferedForRecovery) {
    // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table of test cases
    const struct {
        const char* name;
        const char* content;  // null: no file
        PromptAnswer answer;
        const char* prompt;
        bool stillListed;
    } cases[] = {
        {"General", "not a notebook at all", PromptAnswer::Ok, "2600 General", true},
        {"General", nullptr, PromptAnswer::Ok, "2599 General", true},
        {"Work", "not a notebook at all", PromptAnswer::Ok, "2574 Work", false},
        {"Work", nullptr, PromptAnswer::Cancel, "2573 Work", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        FolderFixture f;
        const fs::path file = f.dir / (std::string(c.name) + ".nbk");
        if (std::string(c.name) == "General") {
            f.list.getDefaultFolder();
            fs::remove(file);
        } else {
            f.list.addFolder(c.name);
        }
        if (c.content) {
            std::ofstream(file, std::ios::binary) << c.content;
        }
        zoq::platform::ScriptedPrompter prompter{c.answer};
        zoq::platform::ScopedPrompter installed(prompter);

        EXPECT_FALSE(f.list.setActiveItem(c.name));
        ASSERT_EQ(prompter.requests().size(), 1u);
        EXPECT_EQ(prompter.requests()[0].text, c.prompt);
        EXPECT_EQ(prompter.requests()[0].buttons, zoq::platform::PromptButtons::OkCancel);
        EXPECT_FALSE(f.list.getActiveItem());
        EXPECT_EQ(!f.list.find(c.name).atEnd(), c.stillListed);
        if (std::string(c.name) == "General") {
            EXPECT_EQ(fs::file_size(file), 0u);  // emptied, so it opens next time
            EXPECT_TRUE(f.list.setActiveItem("General"));
        }
    }
}

TEST(FolderListTest, NamesThatLeaveTheFoldersDirectoryAreRefused) {
    FolderFixture f;
    writeNotebook(f.dir / "Work.nbk", 1);
    f.list.addFolder("Work");
    for (const std::string& name :
         std::vector<std::string>{"a/b", "..", ".", "../Work", std::string("a\0b", 3)}) {
        EXPECT_FALSE(f.list.addFolder(name)) << name;
        EXPECT_FALSE(f.list.renameFolder("Work", name)) << name;
    }
    EXPECT_TRUE(fs::exists(f.dir / "Work.nbk"));
    EXPECT_TRUE(f.list.addFolder("a.b"));

    ASSERT_TRUE(f.list.renameFolder("Work", "Home"));
    EXPECT_FALSE(f.list.find("Home").atEnd());
    EXPECT_TRUE(f.list.find("Work").atEnd());
    EXPECT_TRUE(fs::exists(f.dir / "Home.nbk"));
    EXPECT_EQ(f.recorder.events.back(), "renamed Work->Home");
}

// The file system tells Work.nbk and WORK.nbk apart, the list does not.
TEST(FolderListTest, RenamingOntoAnotherFoldersNameInAnyCaseIsRefused) {
    FolderFixture f;
    writeNotebook(f.dir / "Work.nbk", 1);
    writeNotebook(f.dir / "Play.nbk", 2);
    f.list.addFolder("Work");
    f.list.addFolder("Play");
    for (const char* name : {"WORK", "work", "Work"}) {
        EXPECT_FALSE(f.list.renameFolder("Play", name)) << name;
    }
    EXPECT_EQ(namesOf(f.list.getFolderIterator()), (std::vector<std::string>{"Play", "Work"}));
    EXPECT_TRUE(fs::exists(f.dir / "Play.nbk"));

    // A folder's own key is free for it: only the spelling changes.
    EXPECT_FALSE(f.list.renameFolder("Work", "Work"));
    ASSERT_TRUE(f.list.renameFolder("Work", "WORK"));
    EXPECT_EQ(namesOf(f.list.getFolderIterator()), (std::vector<std::string>{"Play", "WORK"}));
    EXPECT_TRUE(fs::exists(f.dir / "WORK.nbk"));
    EXPECT_FALSE(fs::exists(f.dir / "Work.nbk"));
}

TEST(FolderListTest, HistorySizeReachesEveryItem) {
    FolderFixture f;
    auto folder = f.list.addFolder("Work");
    auto file = f.list.addFile("/x/y.nbk");
    f.list.setHistorySize(3);
    EXPECT_EQ(folder->getHistory()->getList().capacity(), 3u);
    EXPECT_EQ(file->getHistory()->getList().capacity(), 3u);
    EXPECT_EQ(f.list.addFolder("New")->getHistory()->getList().capacity(), 3u);
}

// Holds its notebook, as every notebook command does, and changes it once.
class HoldingCommand : public SimpleCommand {
public:
    explicit HoldingCommand(Lumora::Handle<DataModelItem> item)
        : SimpleCommand("Hold"), item_(std::move(item)) {}
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<HoldingCommand>(*this);
    }

protected:
    void perform() override {
        item_->getPageSet();
        item_->addChange();
    }

private:
    Lumora::Handle<DataModelItem> item_;
};

// Commands hold their notebook: without emptying the histories, a folder and
// its history would keep each other alive past the list.
TEST(FolderListTest, DestructionLetsGoOfFoldersHeldByTheirCommands) {
    zoq::test::TempDir dir;
    writeNotebook(dir / "Work.nbk", 1);
    {
        FolderList list(dir.path().string(), "General");
        ASSERT_TRUE(list.addFolder("Work"));
        ASSERT_TRUE(list.setActiveItem("Work"));
        auto folder = list.find("Work").get();
        ASSERT_EQ(list.getHistory()->submit(
                      std::make_unique<HoldingCommand>(Lumora::Handle<DataModelItem>(folder))),
                  0);
        ASSERT_TRUE(folder->autoSave());
        ASSERT_TRUE(fs::exists(dir / "#Work#.BAK"));
    }
    EXPECT_FALSE(fs::exists(dir / "#Work#.BAK"));  // the folder was destroyed
    EXPECT_TRUE(fs::exists(dir / "Work.nbk"));
}
