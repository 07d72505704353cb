/*
 * Checks the menus that folder, view and pad entities build, and how those entities follow the
 * lists they show. Each test fills a real folder or pad list, wraps it in an entity and reads back
 * command ids, texts and check marks through menuOf(). Check marks depend on which entity is
 * active in UIModel, a single instance shared by the tests, so they set the active entity
 * themselves and replace it before the list behind it goes away. Pad tests first call serve(),
 * which describes and serves an archive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <filesystem>
#include <set>

#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Menu.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/uimodel/FolderUIEntity.h"
#include "scrivo/uimodel/PadUIEntity.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;

namespace {

// The smallest possible entity, used just to take the active place.
class Plain : public UIEntity {
public:
    Plain() : UIEntity(1, kFolderList) {}
};

// Makes some other entity active, so that the one under test is not.
void activateSomethingElse() {
    UIModel::instance().setActiveEntity(Handle<UIEntity>(new Plain));
}

// Builds a new menu on each call; a menu fetched earlier does not follow later changes of the
// entity.
ui::Menu menuOf(UIEntity& entity) {
    ui::Menu menu;
    entity.appendMenus(menu);
    return menu;
}

// The character each item's mnemonic marks ("&&" marks none).
std::string mnemonicOf(const std::string& text) {
    // Stops one short of the end, so a trailing "&" marks nothing. "R&&D &x" gives "x": the pair
    // is skipped as a whole, then the single "&" counts.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return text.substr(i + 1, 1);
            }
            ++i;
        }
    }
    return {};
}

// --- folders ----------------------------------------------------------------------

TEST(FolderUIEntityTest, PopupNumbersUpToTenItemsAndAddsMoreAboveTen) {
    activateSomethingElse();
    // Covers an empty list, the last count below ten, exactly ten, and the first count that needs
    // the extra entry.
    for (int n : {0, 9, 10, 11}) {
        SCOPED_TRACE(n);
        zoq::test::TempDir dir;
        FolderList folders(dir.path().string(), "General");
        // Folders first, then files: half and half.
        for (int i = 0; i < n; ++i) {
            // Integer halves: 9 items make 4 folders and 5 files, and a single item is a file
            // because 1 / 2 is 0.
            if (i < n / 2) {
                folders.addFolder("Folder " + std::string(1, char('a' + i)));
            } else {
                folders.addFile("/notes/file" + std::string(1, char('a' + i)) + ".nbk");
            }
        }
        Handle<UIEntity> entity(new FolderUIEntity(folders, 203, UIEntity::kFolderList));
        EXPECT_EQ(dynamic_cast<QVUIEntity&>(*entity).barInfo()->caption, "Folders");
        ui::Menu menu = menuOf(*entity);
        ASSERT_EQ(menu.itemCount(), 1);
        EXPECT_EQ(menu.itemText(0), "&Folders");
        // An empty list gives a plain entry with its own command id instead of a pop-up.
        if (n == 0) {
            EXPECT_EQ(menu.itemId(0), 32900u);
            continue;
        }
        const std::optional<ui::Menu> popup = menu.subMenu(0);
        ASSERT_TRUE(popup);
        // Eleven is the ceiling: ten items and the entry for the rest.
        ASSERT_EQ(popup->itemCount(), n > 10 ? 11 : n);
        std::set<std::string> marks;
        for (int k = 0; k < std::min(n, 10); ++k) {
            // The ids run on without gaps, from 32901 for the first item to 32910 for the tenth.
            EXPECT_EQ(popup->itemId(k), 32901u + unsigned(k));
            // insert() reports false for a mark already in the set, so two items with the same
            // mnemonic fail here.
            EXPECT_TRUE(marks.insert(mnemonicOf(popup->itemText(k))).second) << popup->itemText(k);
        }
        // The only item is a file here, so the folder text expected below does not apply.
        if (n == 1) {
            continue;
        }
        EXPECT_EQ(popup->itemText(0), "&1 Folder a");
        if (n >= 10) {
            // "1" is taken by the first item: the tenth marks its "0".
            EXPECT_EQ(popup->itemText(9), "1&0 /notes/filej.nbk");
        }
        if (n > 10) {
            // This id stands apart from the run of item ids.
            EXPECT_EQ(popup->itemId(10), 32919u);
            EXPECT_EQ(popup->itemText(10), "&More folders...");
        }
    }
}

// Writes a notebook of one empty page, so that a folder of that name has a file on disk.
void writeNotebook(const std::filesystem::path& path) {
    Lumora::CachedPageSet set;
    set.addPage(Lumora::Page());
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

TEST(FolderUIEntityTest, AmpersandsDoubleInFolderNamesOnlyAndTheActiveItemIsChecked) {
    zoq::test::TempDir dir;
    FolderList folders(dir.path().string(), "General");
    folders.addFolder("R&D & Co");
    folders.addFile("/notes/A&B.nbk");
    // Written before setActiveItem(), which must succeed for the check mark tested below.
    writeNotebook(dir.path() / "R&D & Co.nbk");
    ASSERT_TRUE(folders.setActiveItem("R&D & Co"));
    Handle<UIEntity> entity(new FolderUIEntity(folders, 203, UIEntity::kFolderList));

    activateSomethingElse();
    ui::Menu menu = menuOf(*entity);
    std::optional<ui::Menu> popup = menu.subMenu(0);
    ASSERT_TRUE(popup);
    // Only the first ampersand of the folder name is doubled; the one between spaces stays single,
    // and the file path below is unchanged.
    EXPECT_EQ(popup->itemText(0), "&1 R&&D & Co");
    EXPECT_EQ(popup->itemText(1), "&2 /notes/A&B.nbk");
    // The folder is already the list's active item, yet it is unchecked because another entity is
    // active.
    EXPECT_EQ(popup->itemState(32901), 0u);

    UIModel::instance().setActiveEntity(entity);
    // Check marks are set while a menu is built, so the menu has to be fetched again after
    // activation.
    menu = menuOf(*entity);
    popup = menu.subMenu(0);
    EXPECT_EQ(popup->itemState(32901), unsigned(ui::MF_CHECKED));
    EXPECT_EQ(popup->itemState(32902), 0u);
    // The model outlives this test, so the entity is taken out of it before the local folder list
    // is destroyed.
    activateSomethingElse();
}

// --- view by ----------------------------------------------------------------------

TEST(ViewByUIEntityTest, ThreeKindsThenTheFurtherChoicesAsCopies) {
    ViewByUIEntity viewBy(206);
    ui::Menu plain = menuOf(viewBy);
    ASSERT_EQ(plain.itemCount(), 2);
    // Id 0 is the separator in front of the pop-up.
    EXPECT_EQ(plain.itemId(0), 0u);
    EXPECT_EQ(plain.itemText(1), "View &by");
    std::optional<ui::Menu> kinds = plain.subMenu(1);
    ASSERT_TRUE(kinds);
    ASSERT_EQ(kinds->itemCount(), 3);
    EXPECT_EQ(kinds->itemId(0), 32770u);
    EXPECT_EQ(kinds->itemText(1), "&Thumbnails");
    EXPECT_EQ(kinds->itemId(2), 32772u);

    UIEntity::MenuInfo reverse("Reverse order", 33009, 0);
    UIEntity::MenuInfo byLabel("By label", 0, 0);
    // Slots must exist before setItem() can fill them.
    byLabel.setItemCount(1);
    UIEntity::MenuInfo toDo("To-do", 33010, ui::MF_CHECKED);
    byLabel.setItem(0, toDo);
    viewBy.addChoice(reverse);
    viewBy.addChoice(byLabel);
    // Built twice on purpose: if the first build moved the choices out of the entity, the second
    // would come out short.
    for (int build = 0; build < 2; ++build) {
        ui::Menu menu = menuOf(viewBy);
        kinds = menu.subMenu(1);
        ASSERT_TRUE(kinds);
        // Three kinds at 0 to 2, a separator at 3, then the two choices at 4 and 5.
        ASSERT_EQ(kinds->itemCount(), 6);
        EXPECT_EQ(kinds->itemId(3), 0u);
        EXPECT_EQ(kinds->itemId(4), 33009u);
        const std::optional<ui::Menu> labels = kinds->subMenu(5);
        ASSERT_TRUE(labels);
        EXPECT_EQ(labels->itemState(33010), unsigned(ui::MF_CHECKED));
    }
    EXPECT_EQ(viewBy.choices().at(1)->itemCount(), 1);  // the list keeps its own
    viewBy.clearChoices();
    // With no further choices the separator goes too.
    EXPECT_EQ(menuOf(viewBy).subMenu(1)->itemCount(), 3);
}

// --- pads -------------------------------------------------------------------------

// The main window: records the commands it is sent.
class FakeMain : public QWidget, public ui::Window {
public:
    FakeMain() {
        // Starts at 1, so command 0 is not recorded.
        onCommandRange(1, 0xFFFF, [this](unsigned id) { commands.push_back(id); });
    }
    QWidget* widget() override { return this; }
    std::vector<unsigned> commands;
};

// An archive of `count` pads served in this process, pad `live` being written.
class PadsTest : public quenby::test::ServedArchiveFixture {
protected:
    // The archive's keys and files are put in place before it is served, and the pad list is made
    // only after that. Pads are numbered from 1, and `live` must lie between 1 and `count`.
    void serve(int count, int live) {
        using namespace quenby::test;
        archiveKey("Archive").setDword("Pad Count", reg::DWORD(count));
        for (int n = 1; n <= count; ++n) {
            // No two pads share a number: pad 1 gets 10 and 15, pad 2 gets 20 and 25.
            seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), reg::DWORD(10 * n),
                    reg::DWORD(10 * n + 5));
        }
        notebook::test::writePad(archiveDir_ / ("p" + std::to_string(live) + ".pad"), 3);
        archiveKey("Archive").setDword("Active Pad", reg::DWORD(live));

        serveArchive();
        pads_ = std::make_unique<PadList>(PadCreator::defaultInstance());
        // A failure here leaves serve() only; the calling test still runs on.
        ASSERT_TRUE(pads_->getLivePad());
    }
    void TearDown() override {
        // Goes from user to used: the entity leaves the model first, then the list goes, then the
        // served archive.
        activateSomethingElse();
        pads_.reset();
        ServedArchiveFixture::TearDown();
    }
    // Positions count from 1 and include the live pad. A position past the end gives an empty
    // handle.
    Handle<ArchivePad> pad(int position) const {
        Handle<ArchivePad> at = pads_->getFirstPad();
        for (int i = 1; i < position && at; ++i) {
            at = at->getNext();
        }
        return at;
    }

    std::unique_ptr<PadList> pads_;
    zoq::platform::ScriptedPrompter prompter_;
    // Declared after `prompter_`, which it refers to, and so destroyed before it.
    zoq::platform::ScopedPrompter installed_{prompter_};
};

TEST_F(PadsTest, TheLivePadIsLeftOutButKeepsItsCommandId) {
    serve(2, 1);
    activateSomethingElse();
    Handle<UIEntity> entity(new PadUIEntity(*pads_, 202, UIEntity::kPadList));
    ui::Menu menu = menuOf(*entity);
    ASSERT_EQ(menu.itemCount(), 1);
    EXPECT_EQ(menu.itemText(0), "&Pads");
    const std::optional<ui::Menu> popup = menu.subMenu(0);
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->itemCount(), 1);
    // Ids follow the place in the archive, 32880 + 2 for the second pad, while the number in the
    // text follows the place in the menu.
    EXPECT_EQ(popup->itemId(0), 32882u);
    EXPECT_EQ(popup->itemText(0), "&1 " + pad(2)->getName());
}

TEST_F(PadsTest, TenPadsAtMostThenMore) {
    serve(12, 3);
    Handle<UIEntity> entity(new PadUIEntity(*pads_, 202, UIEntity::kPadList));
    UIModel::instance().setActiveEntity(entity);  // selects the first pad
    // Has to come after the activation, which would otherwise move the selection back to the first
    // pad.
    ASSERT_TRUE(pads_->selectPad(pad(4)->getName()));
    ui::Menu menu = menuOf(*entity);
    const std::optional<ui::Menu> popup = menu.subMenu(0);
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->itemCount(), 11);
    // The live third pad takes 32883 with it; the tenth entry is the eleventh pad.
    for (int k = 0; k < 10; ++k) {
        // For k = 2 this gives 32884, the fourth pad; for k = 9 it gives 32891, the eleventh.
        EXPECT_EQ(popup->itemId(k), 32881u + unsigned(k < 2 ? k : k + 1));
    }
    EXPECT_EQ(popup->itemText(2), "&3 " + pad(4)->getName());
    EXPECT_EQ(popup->itemId(10), 32899u);
    EXPECT_EQ(popup->itemText(10), "&More pads...");
    EXPECT_EQ(popup->itemState(32884), unsigned(ui::MF_CHECKED));
    EXPECT_EQ(popup->itemState(32881), 0u);
}

TEST_F(PadsTest, OnePadMakesAPlainEntry) {
    serve(1, 1);
    PadUIEntity entity(*pads_, 202, UIEntity::kPadList);
    ui::Menu menu = menuOf(entity);
    ASSERT_EQ(menu.itemCount(), 1);
    // The only pad is the live one, which is left out, so nothing remains for a pop-up.
    EXPECT_EQ(menu.itemId(0), 32980u);
}

TEST_F(PadsTest, TheLivePadShowsItsLastPageTellsTheMainWindowAndHighlights) {
    serve(2, 2);
    ui::App app;
    app.setMainWindow(std::make_unique<FakeMain>());
    // Borrowed: the application owns the window, so the pointer is good as long as `app` lives.
    auto* main = static_cast<FakeMain*>(app.mainWindow());
    // Starts from another pad, so that the activation below has to switch.
    ASSERT_TRUE(pads_->selectPad(pad(1)->getName()));

    Handle<UIEntity> entity(new ActivePadUIEntity(*pads_, 201, UIEntity::kPadList, QIcon()));
    auto& live = dynamic_cast<ActivePadUIEntity&>(*entity);
    EXPECT_EQ(menuOf(live).itemState(32880), 0u);
    ui::ShortcutBar outer;
    ASSERT_TRUE(entity->createWindows(&outer, nullptr, 10));
    ui::Bar* bar = live.bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->caption(), "Live pad");
    EXPECT_EQ(bar->barStyle(), ui::Bar::LabelOnly);
    EXPECT_EQ(bar->iconAlignment(), ui::Bar::IconAfterIndent);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(bar->backgroundColor(), palette.color(QPalette::Window));

    UIModel::instance().setActiveEntity(entity);
    EXPECT_EQ(pads_->getActivePad(), pads_->getLivePad());
    // Pages count from 0: the live pad was written with 3, which makes 2 the last page.
    EXPECT_EQ(pads_->getCurrentPage(), 2);
    // Exactly one command arrives, although the activation changes both pad and page.
    EXPECT_EQ(main->commands, (std::vector<unsigned>{33036}));
    EXPECT_TRUE(live.highlight());
    EXPECT_EQ(bar->labelColor(), palette.color(QPalette::HighlightedText));
    EXPECT_EQ(bar->backgroundColor(), palette.color(QPalette::Highlight));
    EXPECT_EQ(menuOf(live).itemState(32880), unsigned(ui::MF_CHECKED));

    // Losing the active place has to undo the highlight without any call on the entity itself.
    activateSomethingElse();
    EXPECT_FALSE(live.highlight());
    EXPECT_EQ(bar->labelColor(), palette.color(QPalette::ButtonText));
}

TEST_F(PadsTest, ThePadsEntityComesBackToThePadSeenLastAndLetsGoOfTheList) {
    serve(3, 1);
    // Held directly and never handed to the model, so that reset() below surely destroys it.
    auto entity = std::make_unique<PadUIEntity>(*pads_, 202, UIEntity::kPadList);
    // The first pad is live, so the memory starts at the next one.
    EXPECT_EQ(entity->rememberedPad(), pad(2)->getName());

    // Looking at the live pad: activation goes to the remembered pad.
    entity->activate();
    EXPECT_EQ(pads_->getActivePad(), pad(2));
    ASSERT_TRUE(pads_->selectPad(pad(3)->getName()));
    EXPECT_EQ(entity->rememberedPad(), pad(3)->getName());
    ASSERT_TRUE(pads_->selectPad(pad(1)->getName()));  // the live pad is not remembered
    EXPECT_EQ(entity->rememberedPad(), pad(3)->getName());
    entity->activate();
    EXPECT_EQ(pads_->getActivePad(), pad(3));
    // Looking at another pad already: activation leaves it.
    ASSERT_TRUE(pads_->selectPad(pad(2)->getName()));
    entity->activate();
    EXPECT_EQ(pads_->getActivePad(), pad(2));

    entity.reset();
    // addListener() returns the number of listeners. A null one is added just to read it: 1 means
    // that nobody else is registered.
    PadListListener* none = nullptr;
    EXPECT_EQ(pads_->addListener(none), 1u);  // the entity is gone from the list
    pads_->removeListener(none);
}

}  // namespace
