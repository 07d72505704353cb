// The preferences dialog over fake items and over the real preference-page
// plug-in, driven by a script offscreen.
#include "scrivo/uimodel/CPrefsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/ScrivoPrefs.h"
#include "profile/prefpages/IPrefItem.h"

namespace {

namespace ui = zoq::platform::ui;

// An item whose page is a plain widget and whose data check can be made to
// fail; every check is logged with the item's title.
class FakeItem final : public IPrefItem {
public:
    FakeItem(std::string title, std::vector<std::string>& log)
        : title_(std::move(title)), log_(log) {}
    // The page also has a Qt parent that may have deleted it already; the QPointer is null then
    // and the delete does nothing.
    ~FakeItem() { delete page_.data(); }

    QWidget* CreatePage(QWidget* parent) override {
        // The page is made on the first request only, so page() stays null for an item that was
        // never shown.
        if (page_ == nullptr) {
            page_ = new QWidget(parent);
        }
        return page_.data();
    }
    bool DestroyPage() override { return false; }
    std::string GetTitle() override { return title_; }
    bool UpdateData(bool save) override {
        // "A+" records a save check of item A, "A-" a load; the entry is written before the
        // answer, so refusals are logged too.
        log_.push_back(title_ + (save ? "+" : "-"));
        return !refuse;
    }
    int GetChildCount() override { return static_cast<int>(children.size()); }
    // There is no range check: the index must lie between 0 and GetChildCount() - 1.
    IPrefItem* GetChild(int index) override { return children[static_cast<std::size_t>(index)]; }
    void OnCommandHelp() override { log_.push_back(title_ + "?"); }

    QWidget* page() const { return page_.data(); }
    bool refuse = false;
    // Borrowed pointers; in these tests the fixture's `items_` owns the children as well as their
    // parents.
    std::vector<IPrefItem*> children;

private:
    std::string title_;
    // Shared by the items of one test, so the log shows the order of calls across pages.
    std::vector<std::string>& log_;
    QPointer<QWidget> page_;
};

class CPrefsDlgTest : public ::testing::Test {
protected:
    // Three items, two children under the second.
    void SetUp() override {
        for (const char* title : {"A", "B", "B1", "B2", "C"}) {
            items_.push_back(std::make_unique<FakeItem>(title, log_));
        }
        // The list is in tree order A, B, B1, B2, C, so indices 2 and 3 are the children of B, and
        // 0, 1 and 4 the top level.
        items_[1]->children = {items_[2].get(), items_[3].get()};
    }

    // Runs the dialog with `actions`; the writes are counted.
    int run(CPrefsDlg& dialog, std::function<void(CPrefsDlg&)> actions) {
        dialog.setPreferenceWriter([this] {
            ++writes_;
            return true;
        });
        ui::UiScript script;
        // The script calls `actions` while the dialog is up inside doModal(), so the references
        // captured here are still valid. The cast relies on the template id belonging to
        // CPrefsDlg.
        script.answerDialog(CPrefsDlg::templateId,
                            [&](ui::Dialog& d) { actions(static_cast<CPrefsDlg&>(d)); });
        return dialog.doModal();
    }
    void addAll(CPrefsDlg& dialog) {
        // Only top-level items are added; the dialog finds B1 and B2 through GetChild().
        for (int i : {0, 1, 4}) {
            dialog.AddPrefItem(items_[static_cast<std::size_t>(i)].get());
        }
    }
    static QTreeWidgetItem* treeItem(CPrefsDlg& dialog, int row) {
        return dialog.tree()->topLevelItem(row);
    }

    // Declared before `items_` and so destroyed after them, because the items hold a reference to
    // it.
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<FakeItem>> items_;
    int writes_ = 0;
};

TEST_F(CPrefsDlgTest, TreeIdsInPreOrder) {
    CPrefsDlg dialog;
    addAll(dialog);
    run(dialog, [&](CPrefsDlg& d) {
        // Numbering goes down into children before the next sibling: A 987, B 988, B1 989, B2 990,
        // C 991.
        EXPECT_EQ(d.treeIds(), (std::vector<int>{987, 988, 989, 990, 991}));
        EXPECT_EQ(d.GetPrefItem(treeItem(d, 1)->child(1)), items_[3].get());
        EXPECT_EQ(d.GetPrefItem(nullptr), nullptr);
        // Nothing is selected or changed yet, so both controls are still disabled.
        EXPECT_FALSE(d.control(CPrefsDlg::IDC_APPLY)->isEnabled());
        EXPECT_FALSE(d.control(CPrefsDlg::IDC_PAGE_FRAME)->isEnabled());
    });
}

TEST_F(CPrefsDlgTest, PageGoesOnTheFrameUnderItsTitle) {
    CPrefsDlg dialog;
    addAll(dialog);
    run(dialog, [&](CPrefsDlg& d) {
        d.tree()->setCurrentItem(treeItem(d, 0));
        QWidget* page = items_[0]->page();
        ASSERT_NE(page, nullptr);
        const QWidget* frame = d.control(CPrefsDlg::IDC_PAGE_FRAME);
        // The frame's corner is converted to dialog coordinates, the system the page's geometry is
        // compared in.
        EXPECT_EQ(page->geometry(), QRect(frame->mapTo(&d, QPoint(0, 0)), frame->size()));
        EXPECT_FALSE(page->isHidden());
        EXPECT_EQ(d.caption()->text(), "A");
        // Leaving a page hides it after it checked its data.
        d.tree()->setCurrentItem(treeItem(d, 2));
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(d.caption()->text(), "C");
        // The single entry shows that selecting a page runs no data check; only leaving A did, and
        // C has not been asked.
        EXPECT_EQ(log_, std::vector<std::string>{"A+"});
    });
}

TEST_F(CPrefsDlgTest, RefusingPageKeepsTheSelection) {
    CPrefsDlg dialog;
    addAll(dialog);
    run(dialog, [&](CPrefsDlg& d) {
        d.tree()->setCurrentItem(treeItem(d, 0));
        // Set after A is shown, so the refusal affects only the attempt to leave it.
        items_[0]->refuse = true;
        d.tree()->setCurrentItem(treeItem(d, 2));
        EXPECT_EQ(d.tree()->currentItem(), treeItem(d, 0));
        EXPECT_FALSE(items_[0]->page()->isHidden());
        // C has no page, which shows that the old page is asked before a new one is created.
        EXPECT_EQ(items_[4]->page(), nullptr);
        // OK asks the pages in id order and stops at the refusal: the dialog stays.
        log_.clear();
        d.clickButton(ui::IDOK);
        EXPECT_FALSE(d.isEnded());
        EXPECT_EQ(log_, std::vector<std::string>{"A+"});
        items_[0]->refuse = false;
        log_.clear();
        d.clickButton(ui::IDOK);
    });
    // All five items are asked although only A ever got a page, so OK does not depend on what was
    // visited.
    EXPECT_EQ(log_, (std::vector<std::string>{"A+", "B+", "B1+", "B2+", "C+"}));
    // One write for two clicks on OK: the refused click wrote nothing.
    EXPECT_EQ(writes_, 1);
}

TEST_F(CPrefsDlgTest, NoItemsStillWritesOnOK) {
    CPrefsDlg dialog;
    const int result = run(dialog, [&](CPrefsDlg& d) {
        EXPECT_EQ(d.tree()->topLevelItemCount(), 0);
        // Unlike a dialog with items and no selection, an empty one leaves the frame enabled.
        EXPECT_TRUE(d.control(CPrefsDlg::IDC_PAGE_FRAME)->isEnabled());
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(writes_, 1);
}

TEST_F(CPrefsDlgTest, HelpGoesToTheSelectedPageAndAltYToTheTree) {
    CPrefsDlg dialog;
    addAll(dialog);
    run(dialog, [&](CPrefsDlg& d) {
        d.tree()->setCurrentItem(treeItem(d, 2));
        ui::sendCommand(&d, CPrefsDlg::ID_PAGE_HELP);
        EXPECT_EQ(log_.back(), "C?");
        // Y without Alt must be left alone, or it could not be typed into a page's text field.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
        EXPECT_FALSE(d.preTranslateKey(plain));
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Y, Qt::AltModifier);
        EXPECT_TRUE(d.preTranslateKey(alt));
    });
}

// The real plug-in's pages inside the dialog, rendered offscreen.
TEST(CPrefsDlgPluginTest, RendersThePluginsPages) {
    zoq::test::TempHome home;
    // The colour value keeps red in its lowest byte, so 0x000000FF is the pure red expected from
    // the swatch below.
    CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().SetDefaultInkColor(0x000000FF);
    CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().SetDefaultInkWidth(5);
    auto plugin = zoq::platform::SharedLibrary::load("QVPrefPages.dll");
    const auto count = plugin.function<GetPrefItemCountFunction>("GetPrefItemCount");
    const auto create = plugin.function<CreatePrefItemFunction>("CreatePrefItem");
    {
        // The dialog holds raw pointers to the plug-in's items, so this block ends its life before
        // DeleteAllPrefItems() runs.
        CPrefsDlg dialog;
        for (int i = 0; i < count(); ++i) {
            dialog.AddPrefItem(create(i));
        }
        dialog.setPreferenceWriter([] { return true; });
        ui::UiScript script;
        script.answerDialog(CPrefsDlg::templateId, [&](ui::Dialog& d) {
            auto& prefs = static_cast<CPrefsDlg&>(d);
            prefs.resize(560, 340);
            prefs.tree()->setCurrentItem(prefs.tree()->topLevelItem(1));
            // Handles pending layout and paint events first, so that the grab shows the finished
            // page.
            QApplication::processEvents();
            const QImage shot = prefs.grab().toImage();
            // Looks the button up by its Qt object name, at any depth below the dialog.
            const QWidget* color = prefs.findChild<QWidget*>("3163");
            ASSERT_NE(color, nullptr);
            // The colour button's swatch shows the default ink colour, on the
            // page frame right of the tree.
            const QPoint swatch =
                color->mapTo(&prefs, QPoint(color->width() / 2, color->height() / 2));
            EXPECT_EQ(shot.pixel(swatch), qRgb(255, 0, 0));
            EXPECT_GT(color->mapTo(&prefs, QPoint(0, 0)).x(), prefs.tree()->width());
            // The caption carries the page's title over its gradient.
            EXPECT_EQ(prefs.caption()->text(), "Notebook Ink");
            // Both points lie two pixels in from their end of the caption and two from its top, so
            // they compare the gradient's ends.
            const QPoint left = prefs.caption()->mapTo(&prefs, QPoint(2, 2));
            const QPoint right =
                prefs.caption()->mapTo(&prefs, QPoint(prefs.caption()->width() - 3, 2));
            EXPECT_NE(shot.pixel(left), shot.pixel(right));
            d.clickButton(ui::IDOK);
        });
        EXPECT_EQ(dialog.doModal(), ui::IDOK);
    }
    // Called through the plug-in, so the library must still be loaded here; `plugin` lives until
    // the end of the test.
    plugin.function<DeleteAllPrefItemsFunction>("DeleteAllPrefItems")();
    // The preferences are one shared object, so the ink colour and width set above would otherwise
    // reach later tests.
    CScrivoPrefs::GetPrefs() = CScrivoPrefs();
}

}  // namespace
